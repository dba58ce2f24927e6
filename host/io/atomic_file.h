// Puts a whole file in place at once: the bytes go to a temporary name in
// the same directory, which is then renamed over `path`. A process reading
// `path` sees the old file or the new one, never a part; a process killed
// while writing leaves at most a stray temporary file (".NAME.partial").
//
// Contract: false with the system's cause in *cause (e.g. "No space left on
// device"), and its errno in *failure when given, when the file could not be written; the temporary file is then
// removed and `path` is as it was.
// Thread-safety: a function of the file system; two calls for the same path
// at once must not happen.
#pragma once

#include <cstddef>
#include <string>

namespace qv::host {

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         std::string* cause, int* failure = nullptr);

// The end of writing `path` atomically by other means: `fd` is the open
// temporary file PartialName(path), `error` the errno its writing failed
// with (0: it did not). Closes it and renames it over `path`; on any failure
// removes it instead. Answers as WriteFileAtomically does.
bool FinishAtomically(int fd, const std::string& path, int error, std::string* cause,
                      int* failure = nullptr);

// The temporary name WriteFileAtomically uses for `path`.
std::string PartialName(const std::string& path);

}  // namespace qv::host
