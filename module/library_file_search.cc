// FindLibraryFile: the case-insensitive search for the SDK library file.
#include <dirent.h>
#include <strings.h>

#include "module/sdk_library.h"

namespace qv::module {

namespace {

// Regular files and symbolic links (whatever their target). Directories,
// pipes, devices, sockets and entries of unreported type (DT_UNKNOWN) are
// not taken: a socket's type shares a bit with both kinds taken, so the
// types are compared whole.
bool MayBeLibraryFile(const dirent& entry) {
  return entry.d_type == DT_REG || entry.d_type == DT_LNK;
}

bool FitsPathBuffer(const std::string& directory, const char* name) {
  return directory.size() + 1 + std::char_traits<char>::length(name) < kPathBufferSize;
}

}  // namespace

bool FindLibraryFile(const std::string& directory, const std::string& wanted, std::string* path) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    if (!MayBeLibraryFile(*entry) || strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
    // A path that does not fit is never used cut short: the search fails.
    found = FitsPathBuffer(directory, entry->d_name);
    if (found) *path = directory + "/" + entry->d_name;
    break;
  }
  closedir(listing);
  return found;
}

}  // namespace qv::module
