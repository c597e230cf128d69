#pragma once

// Owning pointers for what GLib and GObject hand over: each is freed once, by the call that matches it.

#include <glib-object.h>

#include <memory>

#include "util/out_ptr.hpp"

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

// A call that hands an object back through `T**` fills one of these with kelvo::out(ptr).

}  // namespace kelvo::shell
