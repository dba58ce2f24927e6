// The SDK library discovery (FindSdkLibraryFor, FindLibraryFile) over a
// scratch directory whose contents the input decides: the module's file name,
// optionally a subdirectory the module sits in, and entries of every kind
// (regular files, directories, symbolic links to a file, to a directory or to
// nothing, hard links, named pipes, sockets) under fuzzed names.
//
// The answer is checked against what the search promises: the file
// "lib<Name>" for a module "libmmgr_dal_<Name>", compared ignoring ASCII case,
// that is a regular file or a symbolic link, else the same for the name cut
// after a versioned ".so"; the path stored is the module's directory, "/" and
// the entry's own name; nothing is stored when nothing is found.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "module/sdk_library.h"

namespace qv::module {

namespace fs = std::filesystem;

namespace {

std::string scratch;  // the fuzzer's own directory, removed at exit

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "library_search_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
}

enum class Kind {
  File,
  Directory,
  LinkToFile,
  LinkToDirectory,
  DanglingLink,
  HardLink,
  Pipe,
  Socket
};
constexpr int kKinds = 8;

// What the search may pick: a regular file or a symbolic link of any target.
bool Selectable(Kind kind) {
  return kind == Kind::File || kind == Kind::LinkToFile || kind == Kind::LinkToDirectory ||
         kind == Kind::DanglingLink || kind == Kind::HardLink;
}

// A name one directory entry can have: no '/', no NUL, not "." or "..".
std::string EntryName(FuzzedDataProvider& input, std::size_t maxLength) {
  std::string name = input.ConsumeRandomLengthString(maxLength);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name.empty() || name == "." || name == "..") name += "x";
  return name;
}

// A socket under a name that may be too long for a socket address: bound
// under a short name in the directory, then renamed.
bool MakeSocket(const std::string& directory, const std::string& name) {
  const std::string temporary = directory + "/.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (temporary.size() >= sizeof address.sun_path) return false;
  temporary.copy(address.sun_path, temporary.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound && rename(temporary.c_str(), (directory + "/" + name).c_str()) == 0;
}

bool Make(const std::string& directory, const std::string& name, Kind kind) {
  const std::string path = directory + "/" + name;
  std::error_code error;
  switch (kind) {
    case Kind::File:
      if (FILE* file = std::fopen(path.c_str(), "w")) return std::fclose(file) == 0;
      return false;
    case Kind::Directory:
      return fs::create_directory(path, error);
    case Kind::LinkToFile:
      fs::create_symlink(scratch + "/target-file", path, error);
      break;
    case Kind::LinkToDirectory:
      fs::create_directory_symlink(scratch, path, error);
      break;
    case Kind::DanglingLink:
      fs::create_symlink(scratch + "/missing", path, error);
      break;
    case Kind::HardLink:
      fs::create_hard_link(scratch + "/target-file", path, error);
      break;
    case Kind::Pipe:
      return mkfifo(path.c_str(), 0600) == 0;
    case Kind::Socket:
      return MakeSocket(directory, name);
  }
  return !error;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

struct Entry {
  std::string name;
  Kind kind;
};

// The selectable entries named `wanted`, as full paths.
std::set<std::string> Matches(const std::vector<Entry>& entries, const std::string& directory,
                              const std::string& wanted) {
  std::set<std::string> paths;
  for (const Entry& entry : entries) {
    if (Selectable(entry.kind) && SameIgnoringCase(entry.name, wanted) &&
        directory.size() + 1 + entry.name.size() < kPathBufferSize)
      paths.insert(directory + "/" + entry.name);
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/qvfz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp", pattern);
  scratch = pattern;
  std::atexit(RemoveScratch);
  if (FILE* file = std::fopen((scratch + "/target-file").c_str(), "w")) std::fclose(file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string root = scratch + "/m";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  if (!fs::create_directory(root)) Fail("mkdir", root);

  // The module's directory: the root, or a subdirectory of any name (one
  // that itself starts with "libmmgr_dal_" must not be taken for the module).
  std::string directory = root;
  if (input.ConsumeBool()) {
    directory += "/" + EntryName(input, 40);
    if (!fs::create_directory(directory, ignored)) return 0;
  }
  const std::string moduleName = "libmmgr_dal_" + EntryName(input, 40);
  const std::string modulePath = directory + "/" + moduleName;

  std::vector<Entry> entries;
  std::set<std::string> names;
  while (input.remaining_bytes() > 0 && entries.size() < 32) {
    const Kind kind = static_cast<Kind>(input.ConsumeIntegralInRange(0, kKinds - 1));
    const std::string name = EntryName(input, 64);
    if (names.count(name) != 0 || name == ".sock") continue;
    if (Make(directory, name, kind)) {
      entries.push_back({name, kind});
      names.insert(name);
    }
  }

  const std::string wanted = "lib" + moduleName.substr(std::string("libmmgr_dal_").size());
  std::set<std::string> expected = Matches(entries, directory, wanted);
  const std::size_t so = wanted.find(".so.");
  if (expected.empty() && so != std::string::npos)
    expected = Matches(entries, directory, wanted.substr(0, so + 3));

  std::string path = "unchanged";
  const bool found = FindSdkLibraryFor(modulePath, &path);
  if (found != !expected.empty())
    Fail(found ? "found an entry it may not take" : "missed an entry", modulePath + " -> " + path);
  if (found && expected.count(path) == 0) Fail("stored a path of no match", path);
  if (!found && path != "unchanged") Fail("stored a path without finding", path);

  // A module outside any "libmmgr_dal_" file name is never matched.
  path = "unchanged";
  if (FindSdkLibraryFor(directory + "/module.so", &path) || path != "unchanged")
    Fail("matched a module file without the prefix", path);
  return 0;
}

}  // namespace qv::module
