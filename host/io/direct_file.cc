#include "host/io/direct_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::host {
namespace {

uint64_t AlignDown(uint64_t value) { return value / kDirectBlock * kDirectBlock; }
uint64_t AlignUp(uint64_t value) { return AlignDown(value + kDirectBlock - 1); }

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
  if (fd < 0 && errno == EINVAL) {  // the file system takes no O_DIRECT (tmpfs)
    direct = false;
    fd = ::open(path.c_str(), kFlags, 0666);
  }
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<DirectFile> file(new DirectFile(fd, direct));
  if (file->staging == nullptr) {
    *error = std::strerror(ENOMEM);
    return nullptr;
  }
  return file;
}

DirectFile::DirectFile(int descriptor, bool direct)
    : fd(descriptor), usesDirect(direct), staging(AlignedBuffer(kStagingBytes)) {}

DirectFile::~DirectFile() {
  Close();
  std::free(staging);
}

bool DirectFile::Fail(int error) {
  if (failedErrno == 0) failedErrno = error;
  return false;
}

// One aligned write, repeated over short writes. A file system that opened
// with O_DIRECT but refuses the write gets buffered writes from then on.
bool DirectFile::WriteAt(const unsigned char* data, size_t bytes, uint64_t offset) {
  while (bytes > 0) {
    const ssize_t written = ::pwrite(fd, data, bytes, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EINVAL && usesDirect) {
      usesDirect = false;
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT) == 0) continue;
    }
    if (written < 0) return Fail(errno);
    if (written == 0) return Fail(ENOSPC);
    data += written;
    bytes -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return true;
}

// The staged bytes, the last block padded with zeros. keepTail: a partial
// last block stays staged, so the next bytes complete it.
bool DirectFile::FlushStaged(bool keepTail) {
  if (failedErrno != 0) return false;
  const size_t padded = AlignUp(stagedBytes);
  std::memset(staging + stagedBytes, 0, padded - stagedBytes);
  if (padded > 0 && !WriteAt(staging, padded, stagedFrom)) return false;
  if (!keepTail) return true;
  const size_t tail = stagedBytes % kDirectBlock;
  const size_t done = stagedBytes - tail;
  if (tail > 0 && done > 0) std::memmove(staging, staging + done, tail);
  stagedFrom += done;
  stagedBytes = tail;
  return true;
}

bool DirectFile::ReadDisk(unsigned char* data, size_t bytes, uint64_t offset) {
  const uint64_t from = AlignDown(offset);
  const size_t span = AlignUp(offset + bytes) - from;
  AlignedBytes blocks(AlignedBuffer(span));
  if (blocks == nullptr) return Fail(ENOMEM);
  size_t got = 0;
  while (got < span) {
    const ssize_t read = ::pread(fd, blocks.get() + got, span - got, static_cast<off_t>(from + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return Fail(errno);
    if (read == 0) break;  // past the end on disk: zeros
    got += static_cast<size_t>(read);
  }
  std::memset(blocks.get() + got, 0, span - got);
  std::memcpy(data, blocks.get() + (offset - from), bytes);
  return true;
}

bool DirectFile::ApplyPatch(const Patch& patch) {
  const uint64_t from = AlignDown(patch.offset);
  const size_t span = AlignUp(patch.offset + patch.bytes.size()) - from;
  AlignedBytes blocks(AlignedBuffer(span));
  if (blocks == nullptr) return Fail(ENOMEM);
  if (!ReadDisk(blocks.get(), span, from)) return false;
  std::memcpy(blocks.get() + (patch.offset - from), patch.bytes.data(), patch.bytes.size());
  return WriteAt(blocks.get(), span, from);
}

ssize_t DirectFile::Read(void* data, size_t bytes) {
  if (failedErrno != 0) return -1;
  auto* out = static_cast<unsigned char*>(data);
  const uint64_t begin = position;
  const uint64_t end = std::min<uint64_t>(position + bytes, logicalSize);
  if (end <= begin) return 0;
  const uint64_t diskEnd = std::min(end, stagedFrom);
  if (begin < diskEnd && !ReadDisk(out, diskEnd - begin, begin)) return -1;
  const uint64_t stagedBegin = std::max(begin, stagedFrom);
  if (stagedBegin < end) {
    std::memcpy(out + (stagedBegin - begin), staging + (stagedBegin - stagedFrom),
                end - stagedBegin);
  }
  for (const Patch& patch : held) {  // written, not yet in place
    const uint64_t a = std::max(begin, patch.offset);
    const uint64_t b = std::min(end, patch.offset + patch.bytes.size());
    if (a < b) std::memcpy(out + (a - begin), patch.bytes.data() + (a - patch.offset), b - a);
  }
  position = end;
  return static_cast<ssize_t>(end - begin);
}

void DirectFile::Stage(const unsigned char* data, size_t bytes, uint64_t offset) {
  std::memcpy(staging + (offset - stagedFrom), data, bytes);
}

ssize_t DirectFile::Write(const void* data, size_t bytes) {
  if (failedErrno != 0) return -1;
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
  static const unsigned char kZeros[kDirectBlock] = {};
  while (offset > stagedFrom + stagedBytes || left > 0) {  // a gap (zeros), then new bytes
    if (stagedBytes == kStagingBytes && !FlushStaged(true)) return -1;
    const uint64_t end = stagedFrom + stagedBytes;
    const size_t room = kStagingBytes - stagedBytes;
    if (offset > end) {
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
  logicalSize = std::max(logicalSize, stagedFrom + stagedBytes);
  return static_cast<ssize_t>(bytes);
}

uint64_t DirectFile::Seek(int64_t offset, int whence) {
  const int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(position)
                       : whence == SEEK_END ? static_cast<int64_t>(logicalSize)
                                            : 0;
  position = static_cast<uint64_t>(std::max<int64_t>(0, base + offset));
  return position;
}

bool DirectFile::Commit() {
  if (!FlushStaged(true)) return false;
  for (const Patch& patch : held) {
    if (!ApplyPatch(patch)) return false;
    // A patch of the staged tail block: the staged copy gets it too, or the
    // next flush would write the old bytes back.
    const uint64_t stagedEnd = stagedFrom + stagedBytes;
    const uint64_t a = std::max(patch.offset, stagedFrom);
    const uint64_t b = std::min(patch.offset + patch.bytes.size(), stagedEnd);
    if (a < b) Stage(patch.bytes.data() + (a - patch.offset), b - a, a);
  }
  held.clear();
  committedSize = logicalSize;
  return true;
}

void DirectFile::Rollback() {
  if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(committedSize)) != 0) {
    Fail(errno);
  }
}

bool DirectFile::Close() {
  if (closed) return failedErrno == 0;
  closed = true;
  if (Commit()) {
    if (::ftruncate(fd, static_cast<off_t>(logicalSize)) != 0) Fail(errno);  // the last block's padding
  } else {
    Rollback();
  }
  if (::close(fd) != 0 && failedErrno == 0) Fail(errno);
  fd = -1;
  return failedErrno == 0;
}

}  // namespace qv::host
