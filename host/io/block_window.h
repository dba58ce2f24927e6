// A copy in memory of a window of a file's blocks, so bytes just handed to
// the disk can be read back, and a block patched, without a read from disk.
// The window holds at most kWindowBytes; its offset and size are multiples
// of kDirectBlock. Its owner keeps it equal to what the file will hold once
// every write handed over so far is done: Append() what goes to disk at the
// end, Overlay() every other write.
// Thread-safety: none; the thread that writes the file uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qv::host {

constexpr size_t kWindowBytes = 64 << 10;

class BlockWindow {
 public:
  // False when the memory could not be had (the window then stays empty).
  bool Allocate();

  // Bytes written at `offset` (a block boundary), whole blocks: the window
  // slides to end with them, keeping what it held before them when the two
  // meet, else starting anew.
  void Append(const unsigned char* data, size_t bytes, uint64_t offset);
  // Bytes written over the file: the part inside the window is replaced.
  void Overlay(const unsigned char* data, size_t bytes, uint64_t offset);
  bool Covers(uint64_t offset, size_t bytes) const {
    return offset >= from && offset + bytes <= from + size;
  }
  // Covers(offset, bytes) first.
  void CopyOut(unsigned char* out, size_t bytes, uint64_t offset) const;
  // Becomes a copy of `other`.
  void Assign(const BlockWindow& other);

 private:
  struct Free {
    void operator()(unsigned char* memory) const { std::free(memory); }
  };
  std::unique_ptr<unsigned char, Free> memory;  // kWindowBytes, block aligned
  uint64_t from = 0;
  size_t size = 0;
};

}  // namespace qv::host
