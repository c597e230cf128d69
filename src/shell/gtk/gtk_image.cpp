/*
 * Converts encoded image bytes to RGBA buffers, and RGBA buffers to pixbufs. Decoding feeds the
 * whole input to a GdkPixbufLoader, whose size signal applies the size limit before the pixels are
 * allocated; the refusal travels back through a local of the decoding function. The result is then
 * brought to four channels and copied out row by row.
 */
#include "shell/gtk/gtk_image.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace kelvo::shell {

namespace {

// The loader's header report, before any pixels are made: a size of zero stops every loader right there.
void refuse_too_large(GdkPixbufLoader* loader, int width, int height, gpointer refusal) {
  // Negative sizes are clamped first, since the cast would turn -1 into an enormous unsigned
  // number.
  auto allowed = check_image_size(static_cast<std::uint64_t>(std::max(width, 0)), static_cast<std::uint64_t>(std::max(height, 0)));
  if (allowed) return;
  *static_cast<std::optional<std::string>*>(refusal) = std::move(allowed.error().message);
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

Result<ImageData> decode_with_pixbuf(std::span<const std::uint8_t> bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  std::optional<std::string> refusal;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuse_too_large), &refusal);
  GErrorPtr error;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), out(error)) != FALSE;
  // The loader has to be closed before its last reference goes, even after a failed write; that
  // close gets no error slot, so the write's own error is the one reported.
  const bool closed = written ? gdk_pixbuf_loader_close(loader.get(), out(error)) != FALSE
                              : gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  // Checked before the loader's error, because refusing the size can make the loader fail too,
  // with a less telling message.
  if (refusal) return fail("cannot decode the image: " + *refusal);
  if (!written || !closed) {
    return fail(std::string("cannot decode the image: ") + (error ? error->message : "unknown image format"));
  }
  // Borrowed from the loader, so it is not put in an owning pointer.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr) return fail("cannot decode the image: no picture in the data");
  // Always four channels: images without alpha get an opaque one.
  // A loader that never reported the size is held to the limit afterwards.
  if (auto allowed = check_image_size(static_cast<std::uint64_t>(gdk_pixbuf_get_width(decoded)),
                                      static_cast<std::uint64_t>(gdk_pixbuf_get_height(decoded)));
      !allowed) {
    return fail("cannot decode the image: " + allowed.error().message);
  }
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
  ImageData image{std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4),
                  static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  // Pixbuf rows may end in padding, while the result has none. At width 3 each row copies 12
  // bytes, and row 2 goes to offset 24 whatever the stride is.
  for (int row = 0; row < height; ++row) {
    std::memcpy(image.rgba.data() + static_cast<std::size_t>(row) * width * 4, pixels + static_cast<std::size_t>(row) * stride,
                static_cast<std::size_t>(width) * 4);
  }
  return image;
}

GObjectPtr<GdkPixbuf> pixbuf_from_image(const ImageData& image, int size) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(image.width), static_cast<int>(image.height),
                                                         static_cast<int>(image.width * 4)));
  // The pixbuf holds its own reference to the bytes.
  g_bytes_unref(bytes);
  // Scaling does not keep proportions: a 32 × 16 image asked for at size 16 comes out as 16 × 16.
  if (size <= 0 || (static_cast<int>(image.width) == size && static_cast<int>(image.height) == size)) return pixbuf;
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
}

}  // namespace kelvo::shell
