#pragma once

// Owning pointers for what GLib and GObject hand over: each is freed once, by the call that matches it.

#include <glib-object.h>

#include <memory>

namespace kelvo::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

// One reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
// A string (or other block) the caller must g_free.
using GText = std::unique_ptr<gchar, GFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Receives what a call hands back through `T**` into `owner`, at the end of the call's full expression.
template <class Owner>
class GOut {
 public:
  using Raw = typename Owner::pointer;
  explicit GOut(Owner& owner) : owner_(owner) {}
  GOut(const GOut&) = delete;
  GOut& operator=(const GOut&) = delete;
  ~GOut() { owner_.reset(received_); }
  operator Raw*() { return &received_; }

 private:
  Owner& owner_;
  Raw received_ = nullptr;
};
template <class Owner>
GOut<Owner> out(Owner& owner) {
  return GOut<Owner>(owner);
}

}  // namespace kelvo::shell
