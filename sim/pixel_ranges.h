// The pixel loops and ThreadSanitizer.
//
// The files that hold the per-pixel loops (the scene, the picture cache,
// producing, correcting and converting frames: scene.cc, frame_renderer.cc,
// image_corrections.cc) are built without ThreadSanitizer's per-access
// instrumentation: value by value, a first 4K colour frame took longer than
// a capture may wait for it. What those loops share with other threads stays
// checked, once per call instead of once per value: whoever hands a shared
// array to them declares the range with NoteRead / NoteWrite, and the
// FramePattern and ImageCorrections, which belong to their camera's stream
// thread, note a write of themselves on every use. In other builds these do
// nothing.
#pragma once

#include <cstddef>

// Set by the build for the whole ThreadSanitizer build, the uninstrumented
// files included (a compiler's own sanitizer macro is not set there).
#ifdef QUORVEX_THREAD_SANITIZER
extern "C" void __tsan_read_range(void* addr, unsigned long size);
extern "C" void __tsan_write_range(void* addr, unsigned long size);
#endif

namespace qv::sim {

// About to read `bytes` at `p` in an uninstrumented loop.
inline void NoteRead(const void* p, size_t bytes) {
#ifdef QUORVEX_THREAD_SANITIZER
  __tsan_read_range(const_cast<void*>(p), bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

// About to write `bytes` at `p` in an uninstrumented loop.
inline void NoteWrite(void* p, size_t bytes) {
#ifdef QUORVEX_THREAD_SANITIZER
  __tsan_write_range(p, bytes);
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace qv::sim
