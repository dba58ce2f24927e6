/*
 * Wraps one libdeflate zlib compressor or one zstd context, chosen by the constructor and freed by
 * the destructor. It compresses whole buffers into a caller's reusable vector.
 */
#include "host/io/strip_codec.h"

#include <libdeflate.h>
#include <zstd.h>

namespace qv::host {

StripCodec::StripCodec(TiffCompression codec) : compression(codec) {
  // Only the compressor for the chosen codec is made; for None both stay null and Compress returns
  // 0.
  if (compression == TiffCompression::Deflate) deflate = libdeflate_alloc_compressor(kDeflateLevel);
  if (compression == TiffCompression::Zstd) zstd = ZSTD_createCCtx();
}

StripCodec::~StripCodec() {
  if (deflate != nullptr) libdeflate_free_compressor(deflate);
  if (zstd != nullptr) ZSTD_freeCCtx(zstd);
}

size_t StripCodec::Compress(const unsigned char* in, size_t bytes,
                            std::vector<unsigned char>* out) {
  if (deflate != nullptr) {
    const size_t bound = libdeflate_zlib_compress_bound(deflate, bytes);
    // Grown to the worst-case bound and never shrunk, so the compressor cannot run out of output
    // room and later strips reuse the space.
    if (out->size() < bound) out->resize(bound);
    return libdeflate_zlib_compress(deflate, in, bytes, out->data(), out->size());
  }
  if (zstd != nullptr) {
    const size_t bound = ZSTD_compressBound(bytes);
    if (out->size() < bound) out->resize(bound);
    const size_t done = ZSTD_compressCCtx(zstd, out->data(), out->size(), in, bytes, kZstdLevel);
    // zstd reports errors as special size values; these are turned into the 0 that means failure.
    return ZSTD_isError(done) ? 0 : done;
  }
  return 0;
}

}  // namespace qv::host
