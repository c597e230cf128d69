#pragma once

// Owning references to COM interfaces: each is released once, when its owner lets go of it.

#include <memory>

#include "util/out_ptr.hpp"

namespace kelvo::shell {

template <class T>
struct ComRelease {
  void operator()(T* object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

// A call that hands a new reference back through `T**` or `void**` fills one with kelvo::out(ptr).

}  // namespace kelvo::shell
