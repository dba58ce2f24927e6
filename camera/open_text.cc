/*
 * Builds the text that opens a camera from its id, the real user's home directory and the model
 * name. It also makes sure the settings directory below that home exists. The home comes from the
 * user database through a re-entrant lookup.
 */
#include "camera/open_text.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv {

// getpwuid_r: two cameras may initialise at once on different threads, and
// getpwuid hands out one static record.
bool RealUserHome(std::string* home, std::string* reason) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> scratch(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd record {};
  struct passwd* user = nullptr;
  int error = 0;
  // On ERANGE the scratch buffer doubles, starting from the sysconf size or 16384 bytes, until the
  // lookup succeeds or the buffer reaches 1 MiB.
  while ((error = getpwuid_r(getuid(), &record, scratch.data(), scratch.size(), &user)) == ERANGE &&
         scratch.size() < (1u << 20)) {
    scratch.resize(scratch.size() * 2);
  }
  // A missing entry, or any other error, leaves `user` null.
  if (user == nullptr) {
    *reason = "no user database entry for uid " + std::to_string(getuid());
    return false;
  }
  if (user->pw_dir == nullptr || user->pw_dir[0] == '\0') {
    *reason = "the user database gives no home directory for uid " + std::to_string(getuid());
    return false;
  }
  *home = user->pw_dir;
  return true;
}

void EnsureSettingsDirectory(const std::string& home) {
  const std::string directory = home + "/.mmgr";
  // Only a missing path is created. An existing file or directory of that name is left as it is,
  // and a failed mkdir goes unreported.
  if (access(directory.c_str(), F_OK) != 0) mkdir(directory.c_str(), 0755);
}

std::string BuildOpenText(const std::string& id, const std::string& home,
                          const std::string& modelName) {
  return "@" + id + ";ini=" + home + "/.mmgr" + "/" + modelName + ".ini";
}

}  // namespace qv
