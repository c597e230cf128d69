/*
 * Decodes image files to RGBA through gdk-pixbuf and turns such pixels back into pixbufs. While
 * the bytes are fed to the loader, its size signal puts the header's dimensions to the caller's
 * gate, and a refusal stops the decoding. The finished pixbuf is checked against that size and for
 * its pixel layout before rgba_of copies it, because the copy relies on both.
 */
#include "shell/gtk/gtk_image.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace kelvo::shell {

namespace {

// Carries the gate's answer out of the signal handler, which cannot return one. The gate is held
// by pointer and has to outlive the loader's last write or close.
struct SizeCheck {
  explicit SizeCheck(const DecodeGate& g) : gate(&g) {}
  const DecodeGate* gate;
  bool asked = false;
  int width = 0, height = 0;  // the size asked about
  std::optional<std::string> refusal;

  void ask(int w, int h) {
    asked = true;
    width = w;
    height = h;
    // Negative sizes become 0, as the cast alone would turn -1 into the largest 64-bit number.
    auto allowed = (*gate)(static_cast<std::uint64_t>(std::max(w, 0)), static_cast<std::uint64_t>(std::max(h, 0)));
    if (!allowed) refusal = std::move(allowed.error().message);
  }
};

// The loader's header report, before any pixels are made: a size of zero stops every loader right there.
void refuse_too_large(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  // The first refusal stands: a later size report neither asks the gate again nor replaces the
  // reason.
  if (check->refusal) return;
  check->ask(width, height);
  if (check->refusal) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Straight RGBA from a pixbuf of three or four 8-bit channels, in one pass: no pixbuf with alpha added
// in between.
ImageData rgba_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // Widened before multiplying: 30000 × 30000 × 4 is 3.6 billion, more than an int holds.
  const auto row_bytes = static_cast<std::size_t>(width) * 4;
  ImageData image{std::vector<std::uint8_t>(row_bytes * static_cast<std::size_t>(height)),
                  static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  for (int row = 0; row < height; ++row) {
    // Source rows may be padded, so they are stepped by stride: a row of 5 RGB pixels is 15 bytes
    // but may take 16. The target has no padding.
    const guint8* from = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    std::uint8_t* to = image.rgba.data() + static_cast<std::size_t>(row) * row_bytes;
    if (alpha) {
      std::memcpy(to, from, row_bytes);
      continue;
    }
    for (int column = 0; column < width; ++column, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return image;
}

}  // namespace

Result<ImageData> decode_with_pixbuf(std::span<const std::uint8_t> bytes, const DecodeGate& gate) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  SizeCheck check(gate);
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuse_too_large), &check);
  GErrorPtr error;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), out(error)) != FALSE;
  // A loader has to be closed before it is released, even after a failed write. That close gets no
  // error slot, because the slot already holds the write's error, which is the one to report.
  const bool closed = written ? gdk_pixbuf_loader_close(loader.get(), out(error)) != FALSE
                              : gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
  // Tested before the loader's own errors: stopping it at size zero can make it fail too, and that
  // message would hide the gate's reason.
  if (check.refusal) return fail("cannot decode the image: " + *check.refusal);
  if (!written || !closed) {
    return fail(std::string("cannot decode the image: ") + (error ? error->message : "unknown image format"));
  }
  // Borrowed from the loader, which keeps it alive until this function returns.
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (decoded == nullptr) return fail("cannot decode the image: no picture in the data");
  // A loader that never reported the size is asked about it afterwards; one that did is held to it.
  const int width = gdk_pixbuf_get_width(decoded);
  const int height = gdk_pixbuf_get_height(decoded);
  if (!check.asked) check.ask(width, height);
  if (check.refusal) return fail("cannot decode the image: " + *check.refusal);
  // The gate's consent covered the stated size alone, so a picture of another size is not accepted
  // on the strength of it.
  if (width != check.width || height != check.height) {
    return fail("cannot decode the image: the decoder made another size than its header states");
  }
  if (gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(decoded) != 8 ||
      gdk_pixbuf_get_n_channels(decoded) != (gdk_pixbuf_get_has_alpha(decoded) ? 4 : 3)) {
    return fail("cannot decode the image: the decoder made an unexpected pixel layout");
  }
  // Always four channels: images without alpha get an opaque one.
  return rgba_of(decoded);
}

GObjectPtr<GdkPixbuf> pixbuf_from_image(const ImageData& image, int size) {
  // g_bytes_new copies the pixels and the pixbuf takes its own reference, so the result does not
  // depend on image.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                         static_cast<int>(image.width), static_cast<int>(image.height),
                                                         static_cast<int>(image.width * 4)));
  g_bytes_unref(bytes);
  if (size <= 0 || (static_cast<int>(image.width) == size && static_cast<int>(image.height) == size)) return pixbuf;
  // Both sides become size, without regard to proportions: 64 × 32 with size 16 gives 16 × 16.
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_scale_simple(pixbuf.get(), size, size, GDK_INTERP_BILINEAR));
}

}  // namespace kelvo::shell
