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

#include "web/WebShare.h"

namespace varnel {

// The web server's threads: a fixed number, each serving one connection at a time, so at most
// that many connections are served at once and later ones wait their turn in the queue.
//
// httplib's own pool waits at the end for every connection to finish, and a browser's idle
// keep-alive connection finishes only when its keep-alive time runs out. This one waits a
// moment and then leaves the rest to end on their own, each still holding `keepAlive` (the
// server they serve), so the beacon's stop is not held up by a browser.
//
// It tells `share` how many connections wait for a thread, and each job when it was queued
// (for a connection, when it was accepted); `idle` is called now and then when no connection
// comes.
class TWebWorkers final : public httplib::TaskQueue {
 public:
  using TSteady = std::chrono::steady_clock::time_point;

  // `share` is kept alive by `keepAlive`.
  TWebWorkers(std::size_t count, std::shared_ptr<void> keepAlive, TWebShare& share,
              std::chrono::milliseconds stopWait, std::function<void()> idle);
  ~TWebWorkers() override;

  void enqueue(std::function<void()> job) override;
  // Takes no more jobs, runs the queued ones, and returns when all threads ended or the stop
  // wait has passed.
  void shutdown() override;
  void on_idle() override;

  // When the job running on this thread was queued.
  static TSteady QueuedAt();

 private:
  struct TJob {
    std::function<void()> Run;
    TSteady Queued;
  };
  struct TQueue {
    explicit TQueue(TWebShare& share) : Share(share) {}
    TWebShare& Share;
    std::mutex Lock;
    std::condition_variable Work;
    std::condition_variable Ended;
    std::deque<TJob> Jobs;
    bool Stopping = false;
    std::size_t Running = 0;
  };
  static void Serve(std::shared_ptr<TQueue> queue, std::shared_ptr<void> keepAlive);

  std::shared_ptr<TQueue> Queue;
  std::vector<std::thread> Threads;
  std::chrono::milliseconds StopWait;
  std::function<void()> Idle;
};

}  // namespace varnel
