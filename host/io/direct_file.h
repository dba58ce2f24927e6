// A file written front to back in large aligned blocks, with O_DIRECT where
// the file system takes it (buffered writes where it does not, e.g. tmpfs),
// so a long recording runs at the disk's rate instead of filling the page
// cache and stalling on its write-back. Built for libtiff's client I/O
// (tiff_writer.cc): read, write, seek and size at a logical position.
//
// What a caller may rely on:
// - Writes at or after the staged tail (the last partial block and what
//   follows) are staged in memory and go to disk a staging buffer at a time
//   and at Commit(). The disk writes run on the file's own I/O thread, in
//   the order they were made, while the caller stages the next bytes: a
//   full staging buffer and Commit() hand their work over and return (the
//   caller waits only when all kStagingBuffers are still being written).
// - A write to what the last Commit() left, or to bytes already on disk
//   (libtiff linking a new directory into the previous one), is held back
//   and applied at the next Commit(), after everything staged is on disk.
//   So after a kill, the file on disk is whole up to the last Commit() that
//   reached the disk: a reader that follows the links never reaches bytes
//   that were not written.
// - The blocks at the end of the file at the last Commit() (kWindowBytes of
//   them) and the last ones handed to the disk are kept in memory: reading
//   them back, and linking into them, need no read from disk, so the caller
//   does not wait for the disk to read the previous directory, and a link is
//   a single write of its blocks.
// - A large write (kUnstagedMinimum or more) at the end of the file whose
//   memory lines up with the file's blocks (LineUpEnd() pads the file so it
//   does) skips the staging copy: the caller waits for the writes before it,
//   then its blocks go to disk from its own memory before Write() returns.
//   Copying 10 MB frames into the staging buffers on one core while the
//   other writes is what held a recording below the disk's rate.
// - The first failed write fails the file: nothing more is written, and
//   failure() answers the system's errno (ENOSPC, EFBIG, EDQUOT: DiskFull()).
//   Since writes run behind the caller, a failure shows at a later Write(),
//   Commit() or Close(), or at Settle(), which waits for the disk.
//   Rollback() then cuts the file back to what the last settled Commit()
//   left (settledCommits() of them), which also frees the space the
//   unfinished part took.
// - Close() commits, waits for the disk and trims the padding of the last
//   block.
// Reads see what was written, staged or not.
// Thread-safety: one thread uses a file (its I/O thread is internal).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/io/block_window.h"
#include "host/io/disk_full.h"

namespace qv::host {

// Staged bytes go to disk in writes of this size (a multiple of kDirectBlock).
constexpr size_t kStagingBytes = 8 << 20;
// Staging buffers per file: one being filled, the others being written.
constexpr size_t kStagingBuffers = 3;
// Offsets, sizes and memory of O_DIRECT writes are multiples of this.
constexpr size_t kDirectBlock = 4096;
// Writes this large go to disk from the caller's memory where it lines up.
constexpr size_t kUnstagedMinimum = 1 << 20;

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
  // Before a write of `bytes` from `data` at the end of the file: pads the
  // file with zeros (less than kDirectBlock) so that write goes to disk from
  // `data` without a copy. Nothing for small writes or without O_DIRECT.
  void LineUpEnd(const void* data, size_t bytes);

  // Everything written so far goes to disk (staged bytes, then held-back
  // writes), behind the caller. False after a failure.
  bool Commit();
  // Waits until everything handed to the disk is written; false after a
  // failure.
  bool Settle();
  // The Commit()s whose bytes all reached the disk (Settle() first to count
  // them all).
  uint64_t settledCommits() const;
  // Waits for the disk, then cuts the file back to what the last settled
  // Commit() left.
  void Rollback();
  // Commits, trims and closes; false when a write failed (now or before).
  bool Close();

  bool direct() const { return usesDirect; }
  int failure() const;
  bool DiskFull() const { return IsDiskFull(failure()); }

 private:
  struct Patch {
    uint64_t offset;
    std::vector<unsigned char> bytes;
  };
  struct FreeAligned {
    void operator()(unsigned char* memory) const { std::free(memory); }
  };
  // Work for the I/O thread, done in order.
  struct Job {
    enum Kind { kWrite, kPatch, kCommitted } kind;
    unsigned char* buffer = nullptr;  // kWrite: a staging buffer, returned when written
    size_t bytes = 0;
    uint64_t offset = 0;  // kCommitted: the file's size at that Commit()
    Patch patch;
    std::unique_ptr<unsigned char, FreeAligned> blocks;  // kWrite of patched blocks
  };
  DirectFile(int descriptor, bool direct);
  bool Fail(int error);
  bool Failed() const;
  bool FlushStaged();
  int WriteAt(const unsigned char* data, size_t bytes, uint64_t offset);
  int ApplyPatch(const Patch& patch);
  Job PatchJob(Patch patch);
  int ReadDisk(unsigned char* data, size_t bytes, uint64_t offset);
  void Stage(const unsigned char* data, size_t bytes, uint64_t offset);
  bool LinesUp(const unsigned char* data, size_t bytes, uint64_t offset) const;
  size_t WriteUnstaged(const unsigned char* data, size_t bytes, uint64_t offset);
  unsigned char* TakeBuffer();
  void Enqueue(Job job);
  int Run(const Job& job);
  void RunJobs();
  void StopJobs();

  int fd;
  std::atomic<bool> usesDirect;
  std::vector<unsigned char*> buffers;  // all kStagingBuffers, freed at the end
  unsigned char* staging = nullptr;     // the one being filled
  uint64_t stagedFrom = 0;  // file offset of staging[0], a block boundary
  size_t stagedBytes = 0;   // bytes of staging in use
  std::vector<Patch> held;  // writes to settled bytes, handed over at Commit()
  // What the file will hold once the handed-over writes are done: the last
  // blocks handed over, and those at the end of the file at the last Commit().
  BlockWindow recent, committedTail;
  uint64_t position = 0;
  uint64_t logicalSize = 0;
  uint64_t committedSize = 0;
  bool closed = false;

  mutable Mutex lock;
  CondVar changed;  // a job queued or done, or the thread asked to stop
  std::deque<Job> jobs GUARDED_BY(lock);  // the front one is running
  std::vector<unsigned char*> spare GUARDED_BY(lock);
  int failedErrno GUARDED_BY(lock) = 0;
  uint64_t settledSize GUARDED_BY(lock) = 0;
  uint64_t commitsSettled GUARDED_BY(lock) = 0;
  bool stopping GUARDED_BY(lock) = false;
  std::thread io;
};

}  // namespace qv::host
