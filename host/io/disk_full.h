// A write that failed because the disk is full, the user's quota is used up
// or the process's file-size limit is reached: one cause for the user, said
// in one way by every recording file ("disk full after N frames").
// Thread-safety: pure functions.
#pragma once

#include <cerrno>
#include <string>

namespace qv::host {

inline bool IsDiskFull(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

// "disk full after N frames (PATH: CAUSE)"; N: the frames the file holds.
inline std::string DiskFullText(unsigned long long frames, const std::string& path,
                                const std::string& cause) {
  return "disk full after " + std::to_string(frames) + " frames (" + path + ": " + cause + ")";
}

}  // namespace qv::host
