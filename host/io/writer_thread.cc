/*
 * Runs the frame-writing job on its own thread behind a bounded queue, with one mutex guarding the
 * queue, spare storage and counters. Hand() waits for room, trades the caller's frame for spare
 * storage and queues it. Run() takes items in order, calls the job outside the lock and returns
 * written storage to spare. Finish() sets ending and joins. The first failure stops Run() and is
 * reported by later Hand() and Finish() calls.
 */
#include "host/io/writer_thread.h"

#include <algorithm>
#include <utility>

namespace qv::host {

size_t WriterQueueFrames(size_t frameBytes) {
  // For example, 256 MiB of 8 MiB frames fits 32, a 200 MiB frame fits 1, raised to 2, and a
  // zero-byte frame takes the 64 maximum.
  const size_t fit = frameBytes > 0 ? kWriterQueueBytes / frameBytes : kWriterQueueFrames;
  return std::clamp(fit, kWriterQueueMinFrames, kWriterQueueFrames);
}

WriterThread::WriterThread(Job job) : write(std::move(job)), thread([this] { Run(); }) {}

WriterThread::~WriterThread() {
  std::string ignored;
  Finish(&ignored);
}

bool WriterThread::Hand(ImageFrame* frame, PageInfo page, std::string* error) {
  Item item;
  {
    qv::MutexLock lock(mu);
    // The bound comes from the first frame's size and is kept for the whole run.
    if (capacityFrames == 0) capacityFrames = WriterQueueFrames(frame->pixels.size());
    // Set before waiting, so everBehind records that some Hand had to wait.
    if (Full()) wasBehind = true;
    changed.Wait(mu, [this]() REQUIRES(mu) { return failed || !Full(); });
    if (failed) {
      *error = failure;
      return false;
    }
    if (!spare.empty()) {
      item.frame = std::move(spare.back());
      spare.pop_back();
    }
  }
  // The caller keeps the written storage; the queue gets the frame's.
  std::swap(item.frame, *frame);
  item.page = std::move(page);
  qv::MutexLock lock(mu);
  queue.push_back(std::move(item));
  changed.NotifyAll();
  return true;
}

void WriterThread::Run() {
  for (;;) {
    Item item;
    {
      qv::MutexLock lock(mu);
      changed.Wait(mu, [this]() REQUIRES(mu) { return ending || failed || !queue.empty(); });
      // Once ending is set the queue is still drained, and the loop stops only when it is empty. A
      // failure stops it at once, leaving queued frames unwritten.
      if (failed || queue.empty()) return;  // ending with nothing left, or a job failed
      item = std::move(queue.front());
      queue.pop_front();
      writing = true;
    }
    const auto began = std::chrono::steady_clock::now();
    std::string error;
    // The job runs without the lock, so Hand() can queue more frames and State() can answer while
    // the file is written.
    const bool ok = write(item.frame, item.page, &error);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    qv::MutexLock lock(mu);
    writing = false;
    secondsWriting += seconds;
    if (ok) {
      ++written;
      bytesWritten += static_cast<double>(item.frame.pixels.size());
      // Only storage from a successful write is recycled; a failed item's frame is dropped with
      // it.
      spare.push_back(std::move(item.frame));
    } else {
      failed = true;
      failure = error;
    }
    changed.NotifyAll();
  }
}

bool WriterThread::Finish(std::string* error) {
  {
    qv::MutexLock lock(mu);
    ending = true;
    changed.NotifyAll();
  }
  // After one join the thread is no longer joinable, so the destructor's call after an explicit
  // Finish does not join twice.
  if (thread.joinable()) thread.join();
  qv::MutexLock lock(mu);
  if (failed) *error = failure;
  return !failed;
}

WriterState WriterThread::State() const {
  qv::MutexLock lock(mu);
  WriterState state;
  // The item being written has already left the queue, so it is counted back into the backlog.
  state.backlogFrames = queue.size() + (writing ? 1 : 0);
  state.capacity = capacityFrames;
  state.behind = Full();
  state.everBehind = wasBehind;
  state.written = written;
  state.mbPerSecond = secondsWriting > 0 ? bytesWritten / 1e6 / secondsWriting : 0.0;
  return state;
}

}  // namespace qv::host
