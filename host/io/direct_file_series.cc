/*
 * Implements DirectFileSeries with one shared block-aligned buffer, the room. Reserve grows the
 * room only when a file needs more than it holds. PutReserved opens the temporary name from
 * PartialName and writes the room once from offset 0. Under O_DIRECT that write is padded to a
 * whole block and then cut back with ftruncate. The descriptor and the outcome then go to
 * FinishAtomically. Put copies the caller's bytes into the room first. A pointer from Reserve
 * stays valid only until the next Reserve or Put, and PutReserved needs the room to hold at least
 * AlignUp(bytes).
 */
#include "host/io/direct_file_series.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/io/atomic_file.h"
#include "host/io/direct_file.h"

namespace qv::host {
namespace {

// Rounds up to a multiple of kDirectBlock: 5000 gives 8192, 4096 stays 4096, 0 stays 0.
size_t AlignUp(size_t bytes) { return (bytes + kDirectBlock - 1) / kDirectBlock * kDirectBlock; }

// Opens the temporary file, with O_DIRECT for a large file when the file
// system takes it.
int OpenPartial(const std::string& partial, size_t bytes, bool* direct) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  *direct = bytes >= kDirectFileMinBytes;
  if (!*direct) return ::open(partial.c_str(), kFlags, 0644);
  const int fd = ::open(partial.c_str(), kFlags | O_DIRECT, 0644);
  // Only EINVAL falls back to a buffered open; any other failure returns -1 with errno as open
  // left it.
  if (fd >= 0 || errno != EINVAL) return fd;
  *direct = false;
  return ::open(partial.c_str(), kFlags, 0644);
}

// All `bytes` from offset 0; a file system that opened with O_DIRECT but
// refuses the write gets a buffered one. False with errno set.
bool WriteAll(int fd, const unsigned char* data, size_t bytes, bool direct) {
  size_t done = 0;
  while (done < bytes) {
    // Writing at offset `done` lets a short write resume exactly where it stopped.
    const ssize_t wrote = ::pwrite(fd, data + done, bytes - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR) continue;
    // On EINVAL under O_DIRECT, the flag is cleared and the same range is retried buffered;
    // `direct` turns false, so this happens at most once.
    if (wrote < 0 && errno == EINVAL && direct) {
      direct = false;
      if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT) == 0) continue;
    }
    if (wrote < 0) return false;
    // A write of zero bytes would loop forever, so it is reported as ENOSPC.
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

void DirectFileSeries::FreeDeleter::operator()(unsigned char* memory) const { std::free(memory); }

unsigned char* DirectFileSeries::Reserve(size_t bytes) {
  // An empty file still reserves one block (AlignUp(1) is 4096), so room.get() is not null.
  const size_t needed = AlignUp(bytes == 0 ? 1 : bytes);
  if (needed > roomBytes) {
    void* memory = nullptr;
    // The old room is freed before the new allocation, so at most one buffer is held; after a
    // failed allocation the room is empty and roomBytes is 0.
    room.reset();
    roomBytes = 0;
    if (posix_memalign(&memory, kDirectBlock, needed) != 0) return nullptr;
    room.reset(static_cast<unsigned char*>(memory));
    roomBytes = needed;
  }
  return room.get();
}

bool DirectFileSeries::PutReserved(const std::string& path, size_t bytes, std::string* cause,
                                   int* failure) {
  int ignored = 0;
  int& error = failure != nullptr ? *failure : ignored;
  // The padding memset below writes up to AlignUp(bytes), so the room must cover that: 5000 bytes
  // need 8192.
  if (AlignUp(bytes) > roomBytes) {  // nothing reserved for it
    error = EINVAL;
    *cause = std::strerror(error);
    return false;
  }
  const std::string partial = PartialName(path);
  bool direct = false;
  const int fd = OpenPartial(partial, bytes, &direct);
  if (fd < 0) {
    error = errno;
    *cause = std::strerror(error);
    return false;
  }
  // O_DIRECT writes whole blocks: the padding goes, then the size is cut.
  const size_t written = direct ? AlignUp(bytes) : bytes;
  // Zeroing the padding keeps stale bytes of an earlier file out of the last block; without
  // O_DIRECT this clears nothing.
  std::memset(room.get() + bytes, 0, written - bytes);
  // ftruncate runs only when padding was written, and errno at the next line is that of whichever
  // call failed.
  const bool ok = WriteAll(fd, room.get(), written, direct) &&
                  (written == bytes || ::ftruncate(fd, static_cast<off_t>(bytes)) == 0);
  return FinishAtomically(fd, path, ok ? 0 : errno, cause, failure);
}

bool DirectFileSeries::Put(const std::string& path, const void* data, size_t bytes,
                           std::string* cause, int* failure) {
  unsigned char* into = Reserve(bytes);
  if (into == nullptr) {
    if (failure != nullptr) *failure = ENOMEM;
    *cause = std::strerror(ENOMEM);
    return false;
  }
  // With zero bytes nothing is copied, so `data` may then be null.
  if (bytes > 0) std::memcpy(into, data, bytes);
  return PutReserved(path, bytes, cause, failure);
}

}  // namespace qv::host
