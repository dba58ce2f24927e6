// Puts whole files in place at once, as WriteFileAtomically does (a
// temporary name, then a rename; atomic_file.h), with their bytes written
// with O_DIRECT where the file system takes it. Made for the many large
// files of one recording (OME-Zarr chunks): their bytes bypass the page
// cache, so a long recording runs at the disk's rate instead of stalling on
// the cache's write-back. One aligned buffer is kept and reused from file to
// file; the file is written from it in one write, padded to the block and
// then cut to its size. Files smaller than kDirectFileMinBytes (metadata, the
// chunks of small frames) gain nothing from it and go through the page cache.
//
// Contract: Put() is false with the system's cause in *cause and its errno
// in *failure (when given) when the file could not be written; the
// temporary file is then removed and `path` is as it was. Where O_DIRECT is
// refused (tmpfs), the same bytes are written through the page cache.
// Thread-safety: none; one series per thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace qv::host {

constexpr size_t kDirectFileMinBytes = 256 << 10;

class DirectFileSeries {
 public:
  DirectFileSeries() = default;
  DirectFileSeries(const DirectFileSeries&) = delete;
  DirectFileSeries& operator=(const DirectFileSeries&) = delete;

  // Room for the next file's `bytes`, for the caller to fill (e.g. to
  // compress into); valid until the next Reserve or Put. Null when memory
  // runs out.
  unsigned char* Reserve(size_t bytes);
  // Puts the first `bytes` of the reserved room in place as `path`.
  bool PutReserved(const std::string& path, size_t bytes, std::string* cause,
                   int* failure = nullptr);
  // Copies `data` into the room, then PutReserved.
  bool Put(const std::string& path, const void* data, size_t bytes, std::string* cause,
           int* failure = nullptr);

 private:
  struct FreeDeleter {
    void operator()(unsigned char* memory) const;
  };
  std::unique_ptr<unsigned char, FreeDeleter> room;
  size_t roomBytes = 0;
};

}  // namespace qv::host
