#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <span>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/image.hpp"

namespace kelvo::shell {

// Decodes any format gdk-pixbuf reads (PNG and ICO among them) to straight RGBA, from any thread; an image
// `gate` refuses is not decoded: it is asked with the size from the header, before pixels are made.
[[nodiscard]] Result<ImageData> decode_with_pixbuf(std::span<const std::uint8_t> bytes, const DecodeGate& gate);

// A pixbuf holding a copy of the pixels, scaled to `size` × `size` when size is above 0.
[[nodiscard]] GObjectPtr<GdkPixbuf> pixbuf_from_image(const ImageData& image, int size = 0);

}  // namespace kelvo::shell
