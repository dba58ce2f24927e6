/*
 * Writes a file by way of a hidden temporary name beside it. WriteFileAtomically opens and fills
 * the temporary file. FinishAtomically, which a writer that filled the descriptor itself may also
 * call, closes the file and renames it over the target. On any failure it unlinks the temporary
 * file and reports the errno and its text.
 */
#include "host/io/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qv::host {
namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call cut
    // short by a signal (EINTR) is retried.
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

std::string PartialName(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  // For example, "/data/a.tif" becomes "/data/.a.tif.partial", and "a.tif" becomes
  // ".a.tif.partial".
  return path.substr(0, name) + "." + path.substr(name) + ".partial";
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* cause, int* failure) {
  const std::string partial = PartialName(path);
  // O_TRUNC empties any stray temporary file left behind by a killed process.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    if (failure != nullptr) *failure = error;
    *cause = std::strerror(error);
    return false;
  }
  const bool ok = WriteAll(fd, static_cast<const unsigned char*>(data), size);
  // errno is taken right after the failed write, before close can change it.
  return FinishAtomically(fd, path, ok ? 0 : errno, cause, failure);
}

bool FinishAtomically(int fd, const std::string& path, int error, std::string* cause,
                      int* failure) {
  const std::string partial = PartialName(path);
  bool ok = error == 0;
  // close runs even after a failed write, so the descriptor is always released; the first error is
  // the one reported.
  if (::close(fd) != 0 && ok) {  // a full disk may show only here (e.g. NFS)
    ok = false;
    error = errno;
  }
  // Because the temporary file sits in the same directory, rename replaces `path` in a single
  // step.
  if (ok && std::rename(partial.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (failure != nullptr) *failure = ok ? 0 : error;
  if (!ok) {
    *cause = std::strerror(error);
    ::unlink(partial.c_str());
  }
  return ok;
}

}  // namespace qv::host
