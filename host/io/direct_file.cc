/*
 * Writes a file through O_DIRECT where the file system allows it, with commit and rollback on top.
 * Write copies bytes into block-aligned staging buffers. FlushStaged hands a padded buffer to a
 * single I/O thread, which runs queued jobs in order and returns each buffer to the spares.
 * Rewrites below the committed or handed-over data are held as patches until Commit. Commit queues
 * them behind the earlier writes, followed by a marker that records the settled size. Close
 * commits, or it rolls back to the last settled commit.
 */
#include "host/io/direct_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::host {
namespace {

// Rounds to whole blocks. If the block were 4096 bytes, AlignDown(5000) is 4096, AlignUp(5000) is
// 8192, and AlignUp(0) stays 0.
uint64_t AlignDown(uint64_t value) { return value / kDirectBlock * kDirectBlock; }
uint64_t AlignUp(uint64_t value) { return AlignDown(value + kDirectBlock - 1); }

// O_DIRECT needs memory aligned to the block. This returns null on failure.
unsigned char* AlignedBuffer(size_t bytes) {
  void* memory = nullptr;
  if (posix_memalign(&memory, kDirectBlock, bytes) != 0) return nullptr;
  return static_cast<unsigned char*>(memory);
}

struct AlignedDeleter {
  void operator()(unsigned char* memory) const { std::free(memory); }
};
using AlignedBytes = std::unique_ptr<unsigned char, AlignedDeleter>;

}  // namespace

std::unique_ptr<DirectFile> DirectFile::Create(const std::string& path, std::string* error) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
  bool direct = true;
  int fd = ::open(path.c_str(), kFlags | O_DIRECT, 0666);
  // Only EINVAL leads to the buffered retry. Any other open error is returned as its strerror
  // text.
  if (fd < 0 && errno == EINVAL) {  // the file system takes no O_DIRECT (tmpfs)
    direct = false;
    fd = ::open(path.c_str(), kFlags, 0666);
  }
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<DirectFile> file(new DirectFile(fd, direct));
  // The constructor stops at the first buffer it cannot allocate, so fewer than kStagingBuffers
  // means memory ran out.
  if (file->buffers.size() < kStagingBuffers || !file->recent.Allocate() ||
      !file->committedTail.Allocate()) {
    *error = std::strerror(ENOMEM);
    return nullptr;
  }
  return file;
}

DirectFile::DirectFile(int descriptor, bool direct) : fd(descriptor), usesDirect(direct) {
  // The first buffer becomes the staging buffer and the rest start as spares. The I/O thread
  // starts only after the buffers exist.
  for (size_t i = 0; i < kStagingBuffers; ++i) {
    unsigned char* buffer = AlignedBuffer(kStagingBytes);
    if (buffer == nullptr) break;
    buffers.push_back(buffer);
  }
  if (!buffers.empty()) {
    staging = buffers.front();
    MutexLock hold(lock);
    spare.assign(buffers.begin() + 1, buffers.end());
  }
  io = std::thread([this] { RunJobs(); });
}

DirectFile::~DirectFile() {
  Close();
  StopJobs();
  for (unsigned char* buffer : buffers) std::free(buffer);
}

bool DirectFile::Fail(int error) {
  MutexLock hold(lock);
  // Only the first error is kept; the result is always false so callers can return it.
  if (failedErrno == 0) failedErrno = error;
  return false;
}

int DirectFile::failure() const {
  MutexLock hold(lock);
  return failedErrno;
}

bool DirectFile::Failed() const { return failure() != 0; }

// One aligned write, repeated over short writes; 0 or the errno. A file
// system that opened with O_DIRECT but refuses the write gets buffered
// writes from then on.
int DirectFile::WriteAt(const unsigned char* data, size_t bytes, uint64_t offset) {
  while (bytes > 0) {
    const ssize_t written = ::pwrite(fd, data, bytes, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    // After this, usesDirect stays false, which also disables LinesUp and LineUpEnd. If fcntl
    // fails, its errno is returned below.
    if (written < 0 && errno == EINVAL && usesDirect) {
      usesDirect = false;
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT) == 0) continue;
    }
    if (written < 0) return errno;
    // A write of zero bytes would loop forever, so it is reported as ENOSPC.
    if (written == 0) return ENOSPC;
    data += written;
    bytes -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return 0;
}

// The staging buffer (its last block padded with zeros) goes to the I/O
// thread; a partial last block stays staged in the next buffer, so the next
// bytes complete it.
bool DirectFile::FlushStaged() {
  if (Failed()) return false;
  // If the block were 4096 bytes, 10000 staged bytes would pad to 12288 and be queued. The
  // 1808-byte tail would move to the next buffer and stagedFrom would grow by 8192, so the next
  // flush rewrites that block whole.
  const size_t padded = AlignUp(stagedBytes);
  if (padded == 0) return true;
  std::memset(staging + stagedBytes, 0, padded - stagedBytes);
  recent.Append(staging, padded, stagedFrom);
  committedTail.Overlay(staging, padded, stagedFrom);
  // This may wait until the I/O thread returns a written buffer, which limits how many writes are
  // in flight.
  unsigned char* next = TakeBuffer();
  const size_t tail = stagedBytes % kDirectBlock;
  const size_t done = stagedBytes - tail;
  std::memcpy(next, staging + done, tail);
  Enqueue({Job::kWrite, staging, padded, stagedFrom, {}, {}});
  staging = next;
  stagedFrom += done;
  stagedBytes = tail;
  return true;
}

// 0 or the errno.
int DirectFile::ReadDisk(unsigned char* data, size_t bytes, uint64_t offset) {
  // O_DIRECT reads must cover whole aligned blocks. The span is widened and read into an aligned
  // scratch buffer, and only the requested bytes are copied out.
  const uint64_t from = AlignDown(offset);
  const size_t span = AlignUp(offset + bytes) - from;
  AlignedBytes blocks(AlignedBuffer(span));
  if (blocks == nullptr) return ENOMEM;
  size_t got = 0;
  while (got < span) {
    const ssize_t read = ::pread(fd, blocks.get() + got, span - got, static_cast<off_t>(from + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return errno;
    if (read == 0) break;  // past the end on disk: zeros
    got += static_cast<size_t>(read);
  }
  std::memset(blocks.get() + got, 0, span - got);
  std::memcpy(data, blocks.get() + (offset - from), bytes);
  return 0;
}

// Runs on the I/O thread, after every write before it: the disk holds them.
int DirectFile::ApplyPatch(const Patch& patch) {
  // This is a read-modify-write of the whole blocks the patch touches, because a direct write
  // cannot start or end mid-block.
  const uint64_t from = AlignDown(patch.offset);
  const size_t span = AlignUp(patch.offset + patch.bytes.size()) - from;
  AlignedBytes blocks(AlignedBuffer(span));
  if (blocks == nullptr) return ENOMEM;
  if (const int error = ReadDisk(blocks.get(), span, from)) return error;
  std::memcpy(blocks.get() + (patch.offset - from), patch.bytes.data(), patch.bytes.size());
  return WriteAt(blocks.get(), span, from);
}

// The job that puts a held-back write in place. Blocks the windows hold are
// patched in memory and written as they are; others are read from disk
// first, on the I/O thread.
DirectFile::Job DirectFile::PatchJob(Patch patch) {
  // The windows take the patch first, so reads and later patches served from them see it.
  recent.Overlay(patch.bytes.data(), patch.bytes.size(), patch.offset);
  committedTail.Overlay(patch.bytes.data(), patch.bytes.size(), patch.offset);
  const uint64_t from = AlignDown(patch.offset);
  const size_t span = AlignUp(patch.offset + patch.bytes.size()) - from;
  // committedTail is preferred over recent. When either holds the span, a plain write with no disk
  // read is enough. If no aligned buffer is available, the job stays kPatch and reads the disk.
  const BlockWindow* window = committedTail.Covers(from, span) ? &committedTail
                              : recent.Covers(from, span)      ? &recent
                                                               : nullptr;
  Job job{Job::kPatch, nullptr, 0, 0, std::move(patch), {}};
  if (window == nullptr) return job;
  job.blocks.reset(AlignedBuffer(span));
  if (job.blocks == nullptr) return job;
  window->CopyOut(job.blocks.get(), span, from);
  job.kind = Job::kWrite;
  job.bytes = span;
  job.offset = from;
  job.patch = {};
  return job;
}

unsigned char* DirectFile::TakeBuffer() {
  MutexLock hold(lock);
  changed.Wait(lock, [this]() REQUIRES(lock) { return !spare.empty(); });
  unsigned char* buffer = spare.back();
  spare.pop_back();
  return buffer;
}

void DirectFile::Enqueue(Job job) {
  MutexLock hold(lock);
  jobs.push_back(std::move(job));
  changed.NotifyAll();
}

int DirectFile::Run(const Job& job) {
  switch (job.kind) {
    case Job::kWrite:
      // Staging writes use the buffer; a patched window uses the job's own blocks.
      return WriteAt(job.buffer != nullptr ? job.buffer : job.blocks.get(), job.bytes, job.offset);
    case Job::kPatch:
      return ApplyPatch(job.patch);
    // A kCommitted job writes nothing; RunJobs records it.
    case Job::kCommitted:
      return 0;
  }
  return 0;
}

// The I/O thread: the jobs in order, each done outside the lock. After the
// first failure the rest are dropped (their buffers come back all the same).
void DirectFile::RunJobs() {
  lock.Lock();
  for (;;) {
    changed.Wait(lock, [this]() REQUIRES(lock) { return stopping || !jobs.empty(); });
    // This is reached only when stopping is set and nothing is queued, so StopJobs lets queued
    // jobs finish first.
    if (jobs.empty()) break;
    const Job& job = jobs.front();
    // The front job stays queued while it runs, so an empty queue means every job is done. After a
    // failure, jobs are skipped but still popped.
    const bool skip = failedErrno != 0;
    lock.Unlock();
    const int error = skip ? 0 : Run(job);
    lock.Lock();
    if (error != 0 && failedErrno == 0) failedErrno = error;
    // settledSize is the size carried by the latest commit marker reached with no failure.
    // Rollback truncates the file to it.
    if (job.kind == Job::kCommitted && failedErrno == 0) {
      settledSize = job.offset;
      ++commitsSettled;
    }
    // Only staging writes carry a buffer, and it goes back to the spares here.
    if (job.buffer != nullptr) spare.push_back(job.buffer);
    jobs.pop_front();
    changed.NotifyAll();
  }
  lock.Unlock();
}

void DirectFile::StopJobs() {
  {
    MutexLock hold(lock);
    stopping = true;
    changed.NotifyAll();
  }
  // A second call finds the thread already joined.
  if (io.joinable()) io.join();
}

bool DirectFile::Settle() {
  MutexLock hold(lock);
  changed.Wait(lock, [this]() REQUIRES(lock) { return jobs.empty(); });
  return failedErrno == 0;
}

uint64_t DirectFile::settledCommits() const {
  MutexLock hold(lock);
  return commitsSettled;
}

ssize_t DirectFile::Read(void* data, size_t bytes) {
  if (Failed()) return -1;
  auto* out = static_cast<unsigned char*>(data);
  const uint64_t begin = position;
  // Reads stop at logicalSize. A position at or past it returns 0.
  const uint64_t end = std::min<uint64_t>(position + bytes, logicalSize);
  if (end <= begin) return 0;
  // Bytes below stagedFrom come from a window that holds all of them. Otherwise they are read from
  // disk after Settle has drained the queue.
  const uint64_t diskEnd = std::min(end, stagedFrom);
  if (begin < diskEnd && committedTail.Covers(begin, diskEnd - begin)) {
    committedTail.CopyOut(out, diskEnd - begin, begin);
  } else if (begin < diskEnd && recent.Covers(begin, diskEnd - begin)) {
    recent.CopyOut(out, diskEnd - begin, begin);
  } else if (begin < diskEnd) {  // what was handed to the disk is read back once written
    if (!Settle()) return -1;
    if (const int error = ReadDisk(out, diskEnd - begin, begin)) {
      Fail(error);
      return -1;
    }
  }
  // Bytes from stagedFrom on come from the staging buffer.
  const uint64_t stagedBegin = std::max(begin, stagedFrom);
  if (stagedBegin < end) {
    std::memcpy(out + (stagedBegin - begin), staging + (stagedBegin - stagedFrom),
                end - stagedBegin);
  }
  // Held patches are laid over everything else, so a read sees writes that are not yet committed.
  for (const Patch& patch : held) {  // written, not yet in place
    const uint64_t a = std::max(begin, patch.offset);
    const uint64_t b = std::min(end, patch.offset + patch.bytes.size());
    if (a < b) std::memcpy(out + (a - begin), patch.bytes.data() + (a - patch.offset), b - a);
  }
  position = end;
  return static_cast<ssize_t>(end - begin);
}

void DirectFile::Stage(const unsigned char* data, size_t bytes, uint64_t offset) {
  // The caller keeps the range inside the staging buffer, between stagedFrom and stagedFrom +
  // kStagingBytes.
  std::memcpy(staging + (offset - stagedFrom), data, bytes);
}

bool DirectFile::LinesUp(const unsigned char* data, size_t bytes, uint64_t offset) const {
  // The address and the file offset must share their position within a block. Then, once the
  // staged block is completed, the rest of the caller's memory is block-aligned.
  return bytes >= kUnstagedMinimum && usesDirect && offset == stagedFrom + stagedBytes &&
         (reinterpret_cast<uintptr_t>(data) - offset) % kDirectBlock == 0;
}

void DirectFile::LineUpEnd(const void* data, size_t bytes) {
  // This pads the end with zeros until it matches data's address modulo the block. For example, an
  // address at 256 within its block and logicalSize 1000 give a pad of 3352, ending at 4352.
  if (bytes < kUnstagedMinimum || !usesDirect) return;
  static const unsigned char kZeros[kDirectBlock] = {};
  const size_t pad = (reinterpret_cast<uintptr_t>(data) - logicalSize) % kDirectBlock;
  Seek(0, SEEK_END);
  Write(kZeros, pad);
}

// The bytes that complete the staged tail block are staged and handed over
// with it; after the queue is done, the whole blocks that follow are written
// from the caller's memory, here. The bytes taken, 0 after a failure.
size_t DirectFile::WriteUnstaged(const unsigned char* data, size_t bytes, uint64_t offset) {
  // stagedFrom is always block-aligned, so once head completes the last staged block, the flush
  // leaves no tail.
  const size_t head = (kDirectBlock - offset % kDirectBlock) % kDirectBlock;
  Stage(data, head, offset);
  stagedBytes += head;
  // Settle drains the queue so that earlier writes reach the disk before this one, which bypasses
  // the queue.
  if (!FlushStaged() || !Settle()) return 0;
  const uint64_t from = offset + head;
  const size_t body = AlignDown(bytes - head);
  if (const int error = WriteAt(data + head, body, from)) {
    Fail(error);
    return 0;
  }
  // recent keeps at most the last kWindowBytes of the body for later reads and patches.
  const size_t kept = std::min(body, kWindowBytes);
  recent.Append(data + head + body - kept, kept, from + body - kept);
  committedTail.Overlay(data + head, body, from);
  // stagedBytes is already 0, so staging resumes right after the body.
  stagedFrom = from + body;
  return head + body;
}

ssize_t DirectFile::Write(const void* data, size_t bytes) {
  if (Failed()) return -1;
  const auto* in = static_cast<const unsigned char*>(data);
  uint64_t offset = position;
  size_t left = bytes;
  // What the last Commit() left, or what went to disk since: held back.
  const uint64_t settled = std::max(committedSize, stagedFrom);
  if (left > 0 && offset < settled) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(left, settled - offset));
    held.push_back({offset, std::vector<unsigned char>(in, in + part)});
    in += part, offset += part, left -= part;
  }
  const uint64_t stagedEnd = stagedFrom + stagedBytes;
  if (left > 0 && offset < stagedEnd) {  // staged bytes written again
    const size_t part = static_cast<size_t>(std::min<uint64_t>(left, stagedEnd - offset));
    Stage(in, part, offset);
    in += part, offset += part, left -= part;
  }
  // A large aligned write skips staging; a result of 0 means it failed.
  if (LinesUp(in, left, offset)) {
    const size_t part = WriteUnstaged(in, left, offset);
    if (part == 0) return -1;
    in += part, offset += part, left -= part;
  }
  static const unsigned char kZeros[kDirectBlock] = {};
  while (offset > stagedFrom + stagedBytes || left > 0) {  // a gap (zeros), then new bytes
    if (stagedBytes == kStagingBytes && !FlushStaged()) return -1;
    const uint64_t end = stagedFrom + stagedBytes;
    const size_t room = kStagingBytes - stagedBytes;
    if (offset > end) {
      // Zeros are staged at most one block per turn, the size of kZeros.
      const size_t part = static_cast<size_t>(std::min<uint64_t>({offset - end, room, sizeof kZeros}));
      Stage(kZeros, part, end);
      stagedBytes += part;
      continue;
    }
    const size_t part = std::min(left, room);
    Stage(in, part, end);
    stagedBytes += part;
    in += part, offset += part, left -= part;
  }
  position = offset;
  // logicalSize only grows; seeking back and rewriting never shrinks it.
  logicalSize = std::max(logicalSize, stagedFrom + stagedBytes);
  return static_cast<ssize_t>(bytes);
}

uint64_t DirectFile::Seek(int64_t offset, int whence) {
  // Any other whence counts from 0. A negative result clamps to 0, and a gap past the end is
  // filled with zeros by the next Write.
  const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(position)
                       : whence == SEEK_END ? static_cast<int64_t>(logicalSize)
                                            : 0;
  position = static_cast<uint64_t>(std::max<int64_t>(0, base + offset));
  return position;
}

bool DirectFile::Commit() {
  // The order matters: flush first, then patches queued behind the writes they change, then the
  // marker. The marker's size therefore settles only once all of these are on disk.
  if (!FlushStaged()) return false;
  for (Patch& patch : held) {
    // A patch of the staged tail block: the staged copy gets it too, or the
    // next flush would write the old bytes back.
    const uint64_t stagedEnd = stagedFrom + stagedBytes;
    const uint64_t a = std::max(patch.offset, stagedFrom);
    const uint64_t b = std::min(patch.offset + patch.bytes.size(), stagedEnd);
    if (a < b) Stage(patch.bytes.data() + (a - patch.offset), b - a, a);
    // The staged copy of the tail block gets the patch too.
    Enqueue(PatchJob(std::move(patch)));
  }
  held.clear();
  // committedTail takes recent, which already holds these patches through PatchJob.
  committedTail.Assign(recent);
  committedSize = logicalSize;
  Enqueue({Job::kCommitted, nullptr, 0, committedSize, {}, {}});
  return true;
}

void DirectFile::Rollback() {
  // This waits for the queue, then cuts the file back to the last settled commit, dropping every
  // byte written after it.
  Settle();
  uint64_t size = 0;
  {
    MutexLock hold(lock);
    size = settledSize;
  }
  if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) != 0) Fail(errno);
}

bool DirectFile::Close() {
  // A second call only reports whether a failure occurred.
  if (closed) return !Failed();
  closed = true;
  if (Commit() && Settle()) {
    if (::ftruncate(fd, static_cast<off_t>(logicalSize)) != 0) Fail(errno);  // the last block's padding
  } else {
    // If the commit or a queued write failed, the file goes back to the last commit that settled.
    Rollback();
  }
  // The thread is stopped before the descriptor closes, so no queued job uses a closed descriptor.
  StopJobs();
  if (::close(fd) != 0) Fail(errno);
  fd = -1;
  return !Failed();
}

}  // namespace qv::host
