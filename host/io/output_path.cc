/*
 * Checks whether a recording may be written to a path before anything starts. CheckOutputPath
 * rejects an empty name, DirectoryWritable then checks that the parent exists, is a directory and
 * may be written and searched, and only when something is already at the path does MayReplace
 * decide by its kind and the overwrite flag. Each refusal fills `error` with one line and returns
 * false.
 */
#include "host/io/output_path.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "host/io/tiff_format.h"

namespace qv::host {
namespace {

namespace fs = std::filesystem;

// The directory a new entry at `path` goes into.
fs::path DirectoryOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name has an empty parent; the current directory stands for it.
  return parent.empty() ? fs::path(".") : parent;
}

bool DirectoryWritable(const std::string& path, std::string* error) {
  const fs::path directory = DirectoryOf(path);
  std::error_code code;
  // The error_code overload keeps a failed lookup from throwing; a status that cannot be read
  // counts as not existing.
  const fs::file_status status = fs::status(directory, code);
  if (!fs::exists(status)) {
    *error = "cannot write " + path + ": the directory " + directory.string() + " does not exist";
    return false;
  }
  if (!fs::is_directory(status)) {
    *error = "cannot write " + path + ": " + directory.string() + " is not a directory";
    return false;
  }
  // Creating an entry needs both write and search permission on the directory.
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot write " + path + ": no permission to write in " + directory.string();
    return false;
  }
  return true;
}

// An entry that is there already: replaced only when asked, and only by its
// own kind (a store by a store, a file by a file).
bool MayReplace(const std::string& path, const fs::file_status& status, bool overwrite,
                const std::string& hint, std::string* error) {
  const bool store = IsZarrName(path);
  // A directory is accepted only under an OME-Zarr store name, since such a store is itself a
  // directory.
  if (fs::is_directory(status) && !store) {
    *error = "cannot write " + path + ": it is a directory";
    return false;
  }
  if (!overwrite) {
    *error = path + " exists already; " + hint;
    return false;
  }
  // Only a plain file's write permission is checked; a store is not.
  if (!store && ::access(path.c_str(), W_OK) != 0) {
    *error = "cannot replace " + path + ": no permission to write it";
    return false;
  }
  return true;
}

}  // namespace

bool CheckOutputPath(const std::string& path, bool overwrite, const std::string& overwriteHint,
                     std::string* error) {
  if (path.empty()) {
    *error = "no file name to write to";
    return false;
  }
  if (!DirectoryWritable(path, error)) return false;
  std::error_code code;
  // symlink_status makes a dangling link count as an existing entry rather than as a free name.
  const fs::file_status status = fs::symlink_status(path, code);
  if (!fs::exists(status)) return true;
  // Here the status follows links, so a link is judged by what it points to.
  return MayReplace(path, fs::status(path, code), overwrite, overwriteHint, error);
}

}  // namespace qv::host
