// A background thread owned by one object (a camera's status monitor, its
// event dispatcher), which any thread may stop and reclaim: the host's
// thread, another module thread, or the worker itself.
//
// Contract. Start runs `body` on a new thread. Join waits until every thread
// started so far has ended. Called on a worker itself (a host that shuts the
// device down from inside a notification that worker delivered), Join does
// not wait for that worker: it keeps its handle, so a later Join from any
// other thread, or the destructor, reclaims it. The body is expected to see
// its owner's stop request and return; Join never asks it to.
// The destructor joins; only when it runs on a worker itself does it detach
// that worker, which then must not touch its owner again.
//
// Thread safety: the handles are guarded by `mutex`; Join never holds it
// while it waits, so a worker may call Join or Start itself.
#pragma once

#include <functional>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace qv {

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void Start(std::function<void()> body) EXCLUDES(mutex);
  void Join() EXCLUDES(mutex);
  // True on a thread this object started.
  bool IsWorker() const EXCLUDES(mutex);

 private:
  mutable Mutex mutex;
  std::vector<std::thread> threads GUARDED_BY(mutex);
};

}  // namespace qv
