/*
 * Keeps the handles of started threads under one mutex; Join joins every handle except the calling
 * thread's own, and waits with the mutex released so that workers may call Start or Join.
 */
#include "base/worker_thread.h"

#include <utility>

namespace qv {

namespace {

bool IsCurrent(const std::thread& thread) { return thread.get_id() == std::this_thread::get_id(); }

}  // namespace

WorkerThread::~WorkerThread() {
  Join();
  MutexLock hold(mutex);
  // Only the worker that runs this destructor is left.
  for (std::thread& own : threads) own.detach();
  threads.clear();
}

void WorkerThread::Start(std::function<void()> body) {
  MutexLock hold(mutex);
  threads.emplace_back(std::move(body));
}

void WorkerThread::Join() {
  std::vector<std::thread> others;
  {
    MutexLock hold(mutex);
    std::vector<std::thread> kept;
    for (std::thread& each : threads) {
      (IsCurrent(each) ? kept : others).push_back(std::move(each));
    }
    threads.swap(kept);
  }
  for (std::thread& each : others) each.join();
}

bool WorkerThread::IsWorker() const {
  MutexLock hold(mutex);
  for (const std::thread& each : threads) {
    if (IsCurrent(each)) return true;
  }
  return false;
}

}  // namespace qv
