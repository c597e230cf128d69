#pragma once

// Owning references to COM interfaces: each is released once, when its owner lets go of it.

#include <memory>

namespace kelvo::shell {

template <class T>
struct ComRelease {
  void operator()(T* object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

// Hands a call that returns a new reference through `T**` (or `void**`) a place for it; the reference goes
// to `owner` at the end of the call's full expression.
template <class T>
class ComOut {
 public:
  explicit ComOut(ComPtr<T>& owner) : owner_(owner) {}
  ComOut(const ComOut&) = delete;
  ComOut& operator=(const ComOut&) = delete;
  ~ComOut() { owner_.reset(received_); }
  operator T**() { return &received_; }
  operator void**() { return reinterpret_cast<void**>(&received_); }

 private:
  ComPtr<T>& owner_;
  T* received_ = nullptr;
};
template <class T>
ComOut<T> out(ComPtr<T>& owner) {
  return ComOut<T>(owner);
}

}  // namespace kelvo::shell
