/*
 * Keeps a bounded first-in-first-out queue of copied frames between a producer calling Push and a
 * consumer calling Pop, under one mutex with a condition variable that wakes Pop on a new frame or
 * the end of an acquisition. Queued frames sit in a growable ring addressed by head and count.
 * Storage from recycled frames goes to a short spare list that Push reuses. queuedBytes counts the
 * pixel sizes of queued frames and spareBytes the capacity of spares; the byte limit is checked
 * against both.
 */
#include "host/core/image_buffer.h"

#include "interface/host_core.h"

namespace qv::host {

namespace {
// Spare storage kept for reuse; more than this would only hold memory that a
// burst once needed.
constexpr size_t kMaxSpare = 8;
}  // namespace

ImageBuffer::ImageBuffer(ImageBufferLimits limits) : bufferLimits(limits) {}

bool ImageBuffer::Fits(size_t bytes) const {
  // A count at the frame limit refuses: with maxFrames 4 and 4 frames queued the push fails. With
  // maxBytes 100 and 60 queued, a 50-byte frame makes 110 and is refused; spare storage is not
  // counted here.
  if (bufferLimits.maxFrames != 0 && count >= bufferLimits.maxFrames) return false;
  if (bufferLimits.maxBytes != 0 && queuedBytes + bytes > bufferLimits.maxBytes) return false;
  return true;
}

ImageFrame ImageBuffer::TakeSpare() {
  // With no spare, an empty frame is returned and Push allocates fresh storage.
  if (spare.empty()) return {};
  ImageFrame frame = std::move(spare.back());
  spare.pop_back();
  // spareBytes tracks capacity rather than size, because capacity is what a spare holds.
  spareBytes -= frame.pixels.capacity();
  return frame;
}

void ImageBuffer::Recycle(ImageFrame&& frame) {
  const size_t held = frame.pixels.capacity();
  // Storage is kept only while the spare list has room and queued plus spare storage, with this
  // frame, stays within the byte limit; otherwise the frame is destroyed with its storage.
  if (held == 0 || spare.size() >= kMaxSpare) return;
  if (bufferLimits.maxBytes != 0 && queuedBytes + spareBytes + held > bufferLimits.maxBytes) return;
  if (spare.capacity() < kMaxSpare) spare.reserve(kMaxSpare);
  spare.push_back(std::move(frame));
  spareBytes += held;
}

void ImageBuffer::TrimSpares(size_t incoming) {
  if (bufferLimits.maxBytes == 0) return;
  // Drops the most recently added spares first until queued bytes, spare capacity and the growth
  // fit. It stops when no spares are left, even if they still do not fit.
  while (!spare.empty() && queuedBytes + spareBytes + incoming > bufferLimits.maxBytes) {
    spareBytes -= spare.back().pixels.capacity();
    spare.pop_back();
  }
}

void ImageBuffer::Enqueue(ImageFrame&& frame) {
  if (count == ring.size()) {
    // Full ring: unroll it into a larger one, oldest first.
    std::vector<ImageFrame> larger(ring.empty() ? 8 : 2 * ring.size());
    // Copies oldest first into the new ring: with 8 slots, head 6 and count 8, slots 6, 7, 0..5
    // land at 0..7, which is why head resets to 0.
    for (size_t i = 0; i < count; ++i) larger[i] = std::move(ring[(head + i) % ring.size()]);
    ring = std::move(larger);
    head = 0;
  }
  ring[(head + count) % ring.size()] = std::move(frame);
  ++count;
}

void ImageBuffer::DequeueOldest() {
  // The oldest slot is left for a later Enqueue to overwrite; callers move its frame out first.
  head = (head + 1) % ring.size();
  --count;
}

int ImageBuffer::Push(const unsigned char* pixels, unsigned width, unsigned height,
                      unsigned bytesPerPixel, const char* metadata) {
  // Widened to size_t before multiplying, so the unsigned operands are not multiplied in 32 bits.
  const size_t bytes = size_t{width} * height * bytesPerPixel;
  qv::MutexLock lock(mu);
  if (!Fits(bytes)) {
    ++refused;
    // Counted as lost until a Clear right after shows that the same frame will be pushed again.
    ++refusedLost;
    lastPushRefused = true;
    return HostBufferFull;
  }
  lastPushRefused = false;
  ImageFrame frame = TakeSpare();
  // Storage that must grow counts as new: the spares left make room for it.
  if (frame.pixels.capacity() < bytes) TrimSpares(bytes - frame.pixels.capacity());
  frame.width = width;
  frame.height = height;
  frame.bytesPerPixel = bytesPerPixel;
  if (pixels != nullptr) {
    // A null source gives a zero-filled frame of the same size.
    frame.pixels.assign(pixels, pixels + bytes);
  } else {
    frame.pixels.assign(bytes, 0);
  }
  frame.metadata.assign(metadata != nullptr ? metadata : "");
  frame.index = nextIndex++;
  // Records the lost count so far, so a consumer can tell how many were refused between two frames
  // it took.
  frame.refusedBefore = refusedLost;
  queuedBytes += bytes;
  Enqueue(std::move(frame));
  changed.NotifyAll();
  return 0;
}

void ImageBuffer::DropQueued() {
  dropped += count;
  while (count > 0) {
    // queuedBytes still holds the old total while this runs, so Recycle's limit check also counts
    // the frames being dropped.
    Recycle(std::move(Oldest()));
    DequeueOldest();
  }
  queuedBytes = 0;
}

void ImageBuffer::Clear() {
  qv::MutexLock lock(mu);
  // A refusal just before Clear means that frame will be pushed again, so it is taken back from
  // the lost count.
  if (lastPushRefused) --refusedLost;
  lastPushRefused = false;
  DropQueued();
}

PopResult ImageBuffer::Pop(ImageFrame* frame, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  qv::MutexLock lock(mu);
  const bool ready =
      changed.WaitUntil(mu, deadline, [this]() REQUIRES(mu) { return count > 0 || ended; });
  if (!ready) return PopResult::TimedOut;
  if (count == 0) return PopResult::Ended;
  // The caller's previous frame is recycled before being overwritten, which is how popped storage
  // comes back for reuse.
  Recycle(std::move(*frame));
  *frame = std::move(Oldest());
  DequeueOldest();
  // Subtracts the size, matching what Push added, not the capacity.
  queuedBytes -= frame->pixels.size();
  return PopResult::Frame;
}

void ImageBuffer::BeginAcquisition() {
  qv::MutexLock lock(mu);
  DropQueued();
  nextIndex = 0;
  refused = 0;
  refusedLost = 0;
  lastPushRefused = false;
  dropped = 0;
  ended = false;
}

void ImageBuffer::EndAcquisition() {
  qv::MutexLock lock(mu);
  ended = true;
  changed.NotifyAll();
}

bool ImageBuffer::AcquisitionEnded() const {
  qv::MutexLock lock(mu);
  return ended;
}

ImageBufferStats ImageBuffer::Stats() const {
  qv::MutexLock lock(mu);
  ImageBufferStats stats;
  stats.queuedFrames = count;
  stats.queuedBytes = queuedBytes;
  stats.accepted = nextIndex;
  stats.refused = refused;
  stats.refusedLost = refusedLost;
  stats.dropped = dropped;
  stats.heldBytes = queuedBytes + spareBytes;
  return stats;
}

}  // namespace qv::host
