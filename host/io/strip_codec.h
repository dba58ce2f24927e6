// One TIFF strip compressed whole, as libtiff's own codecs would with the
// settings the TIFF writer gives them: deflate as a zlib stream at zlib's
// default level 6 (through libdeflate, as Debian's libtiff does), zstd as one
// frame at level 3. A reader cannot tell these strips from libtiff's.
//
// Thread-safety: none; a codec holds its compressor's state, so each thread
// compressing has its own. Different codecs may run on different threads.
#pragma once

#include <cstddef>
#include <vector>

#include "host/io/tiff_format.h"

struct libdeflate_compressor;
typedef struct ZSTD_CCtx_s ZSTD_CCtx;

namespace qv::host {

// zlib's default: what libtiff writes deflate strips at unless told otherwise.
constexpr int kDeflateLevel = 6;
// zstd's own default level: fast enough to follow a camera.
constexpr int kZstdLevel = 3;

class StripCodec {
 public:
  // `compression` is Deflate or Zstd.
  explicit StripCodec(TiffCompression compression);
  ~StripCodec();
  StripCodec(const StripCodec&) = delete;
  StripCodec& operator=(const StripCodec&) = delete;

  // Compresses `bytes` bytes at `in` into the front of *out, which grows to
  // the codec's bound as needed and is reused. Returns the compressed size;
  // 0 when the codec failed (no memory for its state). Does not throw
  // except std::bad_alloc from growing *out.
  size_t Compress(const unsigned char* in, size_t bytes, std::vector<unsigned char>* out);

 private:
  TiffCompression compression;
  libdeflate_compressor* deflate = nullptr;
  ZSTD_CCtx* zstd = nullptr;
};

}  // namespace qv::host
