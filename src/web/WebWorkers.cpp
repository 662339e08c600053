/*
 * Runs httplib's connection jobs on a fixed set of threads that share one locked queue. A job goes
 * in through enqueue with its time, and Serve takes the oldest, notes that time for its own thread
 * and runs it. Ending goes the other way: shutdown raises Stopping, and the last thread out
 * signals Ended.
 */
#include "web/WebWorkers.h"

namespace varnel {

namespace {

thread_local TWebWorkers::TSteady JobQueued{};

}  // namespace

TWebWorkers::TWebWorkers(std::size_t count, std::shared_ptr<void> keepAlive, TWebShare& share,
                         std::chrono::milliseconds stopWait, std::function<void()> idle)
    : Queue(std::make_shared<TQueue>(share)), StopWait(stopWait), Idle(std::move(idle)) {
  // Set before the first thread starts, as each one counts itself out of it.
  Queue->Running = count;
  for (std::size_t i = 0; i < count; ++i) Threads.emplace_back(Serve, Queue, keepAlive);
}

TWebWorkers::~TWebWorkers() { shutdown(); }

void TWebWorkers::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(Queue->Lock);
    Queue->Share.Queued();  // before a thread can take it up
    Queue->Jobs.push_back({std::move(job), std::chrono::steady_clock::now()});
  }
  Queue->Work.notify_one();
}

void TWebWorkers::shutdown() {
  std::unique_lock lock(Queue->Lock);
  Queue->Stopping = true;
  Queue->Work.notify_all();
  const bool allEnded = Queue->Ended.wait_for(lock, StopWait, [&] { return Queue->Running == 0; });
  lock.unlock();
  for (auto& thread : Threads) {
    if (!thread.joinable()) continue;
    if (allEnded) {
      thread.join();
    } else {
      // The thread has its own shared hold on the queue and the server, so it can outlive this
      // object.
      thread.detach();
    }
  }
}

void TWebWorkers::on_idle() {
  if (Idle) Idle();
}

TWebWorkers::TSteady TWebWorkers::QueuedAt() { return JobQueued; }

void TWebWorkers::Serve(std::shared_ptr<TQueue> queue, std::shared_ptr<void> keepAlive) {
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(queue->Lock);
      queue->Work.wait(lock, [&] { return queue->Stopping || !queue->Jobs.empty(); });
      // Stopping alone does not end a thread; jobs still queued are run first.
      if (queue->Jobs.empty()) break;
      job = std::move(queue->Jobs.front());
      queue->Jobs.pop_front();
    }
    queue->Share.TakenUp();
    JobQueued = job.Queued;
    job.Run();
  }
  // Let go of the server before saying so: the last one out may end it.
  keepAlive.reset();
  std::lock_guard lock(queue->Lock);
  if (--queue->Running == 0) queue->Ended.notify_all();
}

}  // namespace varnel
