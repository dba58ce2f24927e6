// A fresh directory under the system's temporary directory, removed again.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

class ScratchDir {
 public:
  // mkdtemp fills in the trailing XXXXXX of pattern in place, so on success pattern is the created
  // path; on failure directory stays empty.
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "quorvex-module-XXXXXX").string();
    directory = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  ~ScratchDir() {
    std::error_code ignored;
    // An empty directory means creation failed, so nothing is removed; the error_code overload
    // keeps removal failures from throwing out of the destructor.
    if (!directory.empty()) fs::remove_all(directory, ignored);
  }
  const std::string& path() const { return directory; }
  std::string operator/(const std::string& name) const { return directory + "/" + name; }

 private:
  std::string directory;
};
