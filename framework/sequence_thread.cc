#include "framework/sequence_thread.h"

#include <utility>

#include "framework/device_error.h"

namespace qv {

BaseSequenceThread::BaseSequenceThread(SequenceOwner* camera) : camera(camera) {}

BaseSequenceThread::~BaseSequenceThread() {
  RequestStop();
  Join();
  // Only a run that destroys its own camera is left; it cannot wait for itself.
  MutexLock lock(threadMutex);
  if (thread.joinable()) thread.detach();
  for (std::thread& each : retired) {
    if (each.joinable()) each.detach();
  }
  retired.clear();
}

int BaseSequenceThread::StartThread() {
  MutexLock lock(threadMutex);
  // A finished run not yet reclaimed; joined by StartRun once stopLock is free.
  if (thread.joinable()) retired.push_back(std::move(thread));
  thread = std::thread([this] { Run(); });
  return 0;
}

int BaseSequenceThread::StartRun(long count, double interval) {
  if (!IsStopped()) return DeviceError::CameraBusy;
  Join();  // the previous run ended by itself: reclaim its thread
  {
    RecursiveMutexLock lock(stopLock);
    if (!stopped) return DeviceError::CameraBusy;
    length = count;
    stopped = false;
    imageCounter = 0;
    intervalMs = interval;
    StartThread();
  }
  ReclaimRetiredThreads();
  return DeviceError::Ok;
}

bool BaseSequenceThread::IsStopped() const {
  RecursiveMutexLock lock(stopLock);
  return stopped;
}

void BaseSequenceThread::RequestStop() {
  RecursiveMutexLock lock(stopLock);
  stopped = true;
}

void BaseSequenceThread::Join() {
  {
    MutexLock lock(threadMutex);
    if (thread.joinable()) retired.push_back(std::move(thread));
  }
  ReclaimRetiredThreads();
}

// A run that stops or restarts from inside its own step (a host reacting in
// PushImage or AcquisitionFinished) cannot wait for itself: its handle is
// kept for the next Join from another thread, or the destructor.
void BaseSequenceThread::ReclaimRetiredThreads() {
  std::vector<std::thread> finished;
  {
    MutexLock lock(threadMutex);
    finished.swap(retired);
  }
  for (std::thread& each : finished) {
    if (!each.joinable()) continue;
    if (each.get_id() == std::this_thread::get_id()) {
      MutexLock lock(threadMutex);
      retired.push_back(std::move(each));
    } else {
      each.join();
    }
  }
}

int BaseSequenceThread::Run() {
  try {
    RunLoop();
    if (IsStopped()) camera->LogSequenceText("SeqAcquisition interrupted by the user\n");
  } catch (...) {
    try {
      camera->LogSequenceText("Exception in the thread function.");
    } catch (...) {
    }
  }
  RequestStop();
  try {
    camera->OnSequenceEnd();
  } catch (...) {
    // Nothing may escape the thread's entry.
  }
  return 0;
}

void BaseSequenceThread::RunLoop() {
  for (;;) {
    if (camera->RunSequenceStep() != DeviceError::Ok) return;
    if (IsStopped()) return;
    const long n = imageCounter.load();
    imageCounter = n + 1;
    // n >= length - 1, written so that no length can overflow.
    if (n + 1 >= length.load()) return;
  }
}

}  // namespace qv
