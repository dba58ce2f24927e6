// A file written front to back in large aligned blocks, with O_DIRECT where
// the file system takes it (buffered writes where it does not, e.g. tmpfs),
// so a long recording runs at the disk's rate instead of filling the page
// cache and stalling on its write-back. Built for libtiff's client I/O
// (tiff_writer.cc): read, write, seek and size at a logical position.
//
// What a caller may rely on:
// - Writes at or after the staged tail (the last partial block and what
//   follows) are staged in memory and go to disk a staging buffer at a time
//   and at Commit().
// - A write to what the last Commit() left, or to bytes already on disk
//   (libtiff linking a new directory into the previous one), is held back and applied at the next Commit(),
//   after everything staged is on disk. So after a kill, the file on disk is
//   whole up to the last Commit(): a reader that follows the links never
//   reaches bytes that were not written.
// - The first failed write fails the file: nothing more is written, and
//   failure() answers the system's errno (ENOSPC, EFBIG, EDQUOT: DiskFull()).
//   Rollback() then cuts the file back to what the last Commit() left, which
//   also frees the space the unfinished part took.
// - Close() commits and trims the padding of the last block.
// Reads see what was written, staged or not.
// Thread-safety: none; one thread uses a file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/io/disk_full.h"

namespace qv::host {

// Staged bytes go to disk in writes of this size (a multiple of kDirectBlock).
constexpr size_t kStagingBytes = 8 << 20;
// Offsets, sizes and memory of O_DIRECT writes are multiples of this.
constexpr size_t kDirectBlock = 4096;

class DirectFile {
 public:
  // Creates (or empties) the file; null with errno's text in *error.
  static std::unique_ptr<DirectFile> Create(const std::string& path, std::string* error);
  ~DirectFile();
  DirectFile(const DirectFile&) = delete;
  DirectFile& operator=(const DirectFile&) = delete;

  // At the position, which moves on; -1 after a failure.
  ssize_t Read(void* data, size_t bytes);
  ssize_t Write(const void* data, size_t bytes);
  // lseek's whence; the new position.
  uint64_t Seek(int64_t offset, int whence);
  uint64_t Size() const { return logicalSize; }

  // Everything written so far is on disk (staged bytes, then held-back
  // writes). False after a failure.
  bool Commit();
  // Cuts the file back to what the last successful Commit() left.
  void Rollback();
  // Commits, trims and closes; false when a write failed (now or before).
  bool Close();

  bool direct() const { return usesDirect; }
  int failure() const { return failedErrno; }
  bool DiskFull() const { return IsDiskFull(failedErrno); }

 private:
  struct Patch {
    uint64_t offset;
    std::vector<unsigned char> bytes;
  };
  DirectFile(int descriptor, bool direct);
  bool Fail(int error);
  bool FlushStaged(bool keepTail);
  bool WriteAt(const unsigned char* data, size_t bytes, uint64_t offset);
  bool ApplyPatch(const Patch& patch);
  bool ReadDisk(unsigned char* data, size_t bytes, uint64_t offset);
  void Stage(const unsigned char* data, size_t bytes, uint64_t offset);

  int fd;
  bool usesDirect;
  unsigned char* staging;  // kStagingBytes, aligned to kDirectBlock
  uint64_t stagedFrom = 0;  // file offset of staging[0], a block boundary
  size_t stagedBytes = 0;   // bytes of staging in use
  std::vector<Patch> held;  // writes to settled bytes, applied at Commit()
  uint64_t position = 0;
  uint64_t logicalSize = 0;
  uint64_t committedSize = 0;
  int failedErrno = 0;
  bool closed = false;
};

}  // namespace qv::host
