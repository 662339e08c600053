#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

// The web server's threads: a fixed number, each serving one connection at a time, so at most
// that many connections are served at once and later ones wait their turn in the queue.
//
// httplib's own pool waits at the end for every connection to finish, and a browser's idle
// keep-alive connection finishes only when its keep-alive time runs out. This one waits a
// moment and then leaves the rest to end on their own, each still holding `keepAlive` (the
// server they serve), so the beacon's stop is not held up by a browser.
class TWebWorkers final : public httplib::TaskQueue {
 public:
  TWebWorkers(std::size_t count, std::shared_ptr<void> keepAlive,
              std::chrono::milliseconds stopWait);
  ~TWebWorkers() override;

  void enqueue(std::function<void()> job) override;
  // Takes no more jobs, runs the queued ones, and returns when all threads ended or the stop
  // wait has passed.
  void shutdown() override;

 private:
  struct TQueue {
    std::mutex Lock;
    std::condition_variable Work;
    std::condition_variable Ended;
    std::deque<std::function<void()>> Jobs;
    bool Stopping = false;
    std::size_t Running = 0;
  };
  static void Serve(std::shared_ptr<TQueue> queue, std::shared_ptr<void> keepAlive);

  std::shared_ptr<TQueue> Queue;
  std::vector<std::thread> Threads;
  std::chrono::milliseconds StopWait;
};

}  // namespace varnel
