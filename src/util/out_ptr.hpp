#pragma once

namespace kelvo {

// Lends a C API that hands a new object back through `T**` (or `void**`) a place for it; the object goes to
// the owning pointer `owner` (a std::unique_ptr with the API's deleter) at the end of the call's full
// expression:  check(factory->CreateStream(out(stream)));
template <class Owner>
class OutPtr {
 public:
  using Raw = typename Owner::pointer;
  explicit OutPtr(Owner& owner) : owner_(owner) {}
  OutPtr(const OutPtr&) = delete;
  OutPtr& operator=(const OutPtr&) = delete;
  ~OutPtr() { owner_.reset(received_); }
  operator Raw*() { return &received_; }
  operator void**() { return reinterpret_cast<void**>(&received_); }

 private:
  Owner& owner_;
  Raw received_ = nullptr;
};

template <class Owner>
OutPtr<Owner> out(Owner& owner) {
  return OutPtr<Owner>(owner);
}

}  // namespace kelvo
