// A vector whose resize leaves new elements uninitialised, for the large
// pixel arrays that the simulator fills completely right after sizing them:
// zeroing 30 MB first would double the cost of a new geometry's first frame.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qv::sim {

template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() = default;
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}
  // resize(n) default-initialises (a no-op for numbers); resize(n, v) and
  // assign still write their value.
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T>
using UninitialisedVector = std::vector<T, DefaultInitAllocator<T>>;

}  // namespace qv::sim
