// How much memory a recording's image buffer may take when the user sets no
// limit. The buffer only holds what the writer has not taken yet, so the
// limit is what a writer falling behind for a while (a busy disk, a busy
// machine) may borrow before frames are lost; a small fixed figure made the
// documented examples of the 4K colour camera lose frames one run in three.
//
// Thread safety: pure function (reads /proc/meminfo).
#pragma once

#include <cstddef>

namespace qv::host {

// The smallest default limit: what the buffer was before it followed the
// machine's memory.
constexpr size_t kMinimumDefaultBufferBytes = size_t{512} << 20;

// Half of the memory the system reports available now (MemAvailable), at
// least kMinimumDefaultBufferBytes; that minimum when the figure cannot be read.
size_t DefaultImageBufferBytes();

}  // namespace qv::host
