// The camera's colour frames hold four components per pixel in the order
// B, G, R, A (8 or 16 bits each); TIFF files want R, G, B (A). These copy a
// run of pixels into file order. They are the hot loop of writing colour
// pages, so they work on whole 16-byte blocks (SSE2/SSSE3 on x86-64) and
// fall back to a plain loop elsewhere and for the tail.
//
// Thread-safety: pure functions. `from` and `to` must not overlap, except
// that the RGBA versions may work in place (from == to).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::host {

// B,G,R,A -> R,G,B,A; 4 bytes per pixel.
void BgraToRgba8(const uint8_t* from, uint8_t* to, size_t pixels);
// B,G,R,A -> R,G,B,A; 8 bytes per pixel (16-bit components, native order).
void BgraToRgba16(const uint8_t* from, uint8_t* to, size_t pixels);
// B,G,R,A -> R,G,B; 4 bytes in, 3 out per pixel.
void BgraToRgb8(const uint8_t* from, uint8_t* to, size_t pixels);
// B,G,R,A -> R,G,B; 8 bytes in, 6 out per pixel.
void BgraToRgb16(const uint8_t* from, uint8_t* to, size_t pixels);
// B,G,R,A -> three planes R, G, B (for channel-first files): component k of
// pixel p goes to to[k * planeStride + p]; 4 bytes in per pixel, 1 out per
// plane. `planeStride` is in components (>= pixels).
void BgraToRgbPlanes8(const uint8_t* from, uint8_t* to, size_t pixels, size_t planeStride);
// The same with 16-bit components (native order): 8 bytes in per pixel.
void BgraToRgbPlanes16(const uint8_t* from, uint8_t* to, size_t pixels, size_t planeStride);

}  // namespace qv::host
