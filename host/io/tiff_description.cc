/*
 * Finds the ImageDescription entry of the first directory in a little-endian TIFF or BigTIFF file
 * by reading the header and entries with positioned reads. It then overwrites that text's bytes in
 * place with new text padded by spaces to the same length. The descriptor is closed by a small
 * owner class on every return path.
 */
#include "host/io/tiff_description.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qv::host {
namespace {

constexpr uint16_t kImageDescriptionTag = 270;

class Fd {
 public:
  explicit Fd(int descriptor) : fd(descriptor) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd; }

 private:
  int fd;
};

// A short read counts as failure, just like an error.
bool ReadAt(int fd, void* data, size_t bytes, uint64_t offset) {
  return ::pread(fd, data, bytes, static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes);
}

// Little-endian numbers of 2, 4 or 8 bytes.
uint64_t Number(const unsigned char* bytes, size_t size) {
  uint64_t value = 0;
  // Reads from the last byte down, so the first byte ends least significant: {0x2A, 0x00} gives
  // 42.
  for (size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Where IFD 0's description lies: its offset and byte count (NUL included).
bool FindDescription(int fd, uint64_t* offset, uint64_t* count) {
  unsigned char header[16];
  // Only files starting 'II' are accepted; a file that cannot be read or starts otherwise is
  // reported as having no description.
  if (!ReadAt(fd, header, sizeof header, 0) || header[0] != 'I' || header[1] != 'I') return false;
  // Version 43 marks BigTIFF; any other value is read with classic sizes.
  const bool big = Number(header + 2, 2) == 43;
  // Classic entries are 12 bytes, with a 2-byte entry count and 4-byte values. BigTIFF entries are
  // 20 bytes, with 8-byte counts and values.
  const size_t countSize = big ? 8 : 2, entrySize = big ? 20 : 12, valueSize = big ? 8 : 4;
  const uint64_t directory = big ? Number(header + 8, 8) : Number(header + 4, 4);
  unsigned char number[8];
  if (!ReadAt(fd, number, countSize, directory)) return false;
  const uint64_t entries = Number(number, countSize);
  unsigned char entry[20];
  for (uint64_t i = 0; i < entries; ++i) {
    // Entries follow the count field: classic entry 2 of a directory at offset 8 starts at 8 + 2 +
    // 24 = 34.
    if (!ReadAt(fd, entry, entrySize, directory + countSize + i * entrySize)) return false;
    if (Number(entry, 2) != kImageDescriptionTag) continue;
    *count = Number(entry + 4, valueSize);
    if (*count <= valueSize) return false;  // held in the entry itself: never ours
    *offset = Number(entry + 4 + valueSize, valueSize);
    return true;
  }
  return false;
}

}  // namespace

InPlace ReplaceFirstDescription(const std::string& path, const std::string& text,
                                std::string* cause) {
  const Fd file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  uint64_t offset = 0, count = 0;
  if (file.get() < 0 || !FindDescription(file.get(), &offset, &count)) {
    *cause = file.get() < 0 ? std::strerror(errno) : "its first page has no description";
    return InPlace::Failed;
  }
  // The new text plus its NUL must fit the old byte count; equal lengths are allowed.
  if (text.size() + 1 > count) return InPlace::NoRoom;
  std::string padded = text;
  // Example: count 10 and a 6-character text give 3 spaces and a NUL, exactly 10 bytes, so nothing
  // after the old text is touched.
  padded.resize(count - 1, ' ');
  padded.push_back('\0');
  if (::pwrite(file.get(), padded.data(), padded.size(), static_cast<off_t>(offset)) !=
      static_cast<ssize_t>(padded.size())) {
    *cause = std::strerror(errno);
    return InPlace::Failed;
  }
  return InPlace::Done;
}

}  // namespace qv::host
