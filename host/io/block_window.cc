/*
 * Keeps, in block-aligned memory, the most recent kWindowBytes of a file's appended blocks. Append
 * slides the window to end with each new write. Overlay patches whatever part of another write
 * falls inside the window. Covers and CopyOut let the owner read bytes back without going to disk,
 * and Assign copies one window into another.
 */
#include "host/io/block_window.h"

#include <algorithm>
#include <cstring>

#include "host/io/direct_file.h"

namespace qv::host {

bool BlockWindow::Allocate() {
  void* aligned = nullptr;
  if (posix_memalign(&aligned, kDirectBlock, kWindowBytes) != 0) return false;
  memory.reset(static_cast<unsigned char*>(aligned));
  size = 0;
  return true;
}

void BlockWindow::Append(const unsigned char* data, size_t bytes, uint64_t offset) {
  if (memory == nullptr) return;
  // The new bytes meet the window when they begin inside it or right at its end. Whatever the
  // window held from `offset` onward is replaced. For example, with from 0 and size 8192,
  // appending at 8192 keeps all 8192 bytes.
  const bool meets = size > 0 && offset >= from && offset <= from + size;
  const size_t kept = meets ? static_cast<size_t>(offset - from) : 0;
  if (!meets) from = offset;
  const size_t total = kept + bytes;
  // For example, 60 KiB kept plus 8 KiB appended makes 68 KiB, so the oldest 4 KiB slide out.
  const size_t dropped = total > kWindowBytes ? total - kWindowBytes : 0;
  unsigned char* window = memory.get();
  if (dropped < kept) {
    std::memmove(window, window + dropped, kept - dropped);
    std::memcpy(window + (kept - dropped), data, bytes);
  } else {
    // When `dropped` reaches `kept`, none of the old bytes remain, and only the last kWindowBytes
    // of `data` are copied.
    std::memcpy(window, data + (dropped - kept), total - dropped);
  }
  from += dropped;
  size = total - dropped;
}

void BlockWindow::Overlay(const unsigned char* data, size_t bytes, uint64_t offset) {
  // [a, b) is the overlap of the write and the window; when they do not overlap, nothing is
  // copied.
  const uint64_t a = std::max(offset, from);
  const uint64_t b = std::min(offset + bytes, from + size);
  if (a < b) std::memcpy(memory.get() + (a - from), data + (a - offset), b - a);
}

void BlockWindow::Assign(const BlockWindow& other) {
  from = other.from;
  // A window without memory stays empty but still takes over `from`.
  size = memory != nullptr ? other.size : 0;
  if (size > 0) std::memcpy(memory.get(), other.memory.get(), size);
}

void BlockWindow::CopyOut(unsigned char* out, size_t bytes, uint64_t offset) const {
  // There is no bounds check here; Covers must be true first.
  std::memcpy(out, memory.get() + (offset - from), bytes);
}

}  // namespace qv::host
