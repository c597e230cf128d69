// The default window icon as Windows receives it: read back, it holds the same pixels.
#include <gtest/gtest.h>

#include <vector>

#include "shell/win32/win32_icon.hpp"

namespace kelvo::shell {
namespace {

TEST(Win32Icon, HoldsTheDefaultIconPixels) {
  const auto source = config::default_window_icon();
  const auto icon = icon_from_rgba(source);
  ASSERT_TRUE(icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon.get(), &info));
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  // The negative height asks GetDIBits for rows from the top down. A positive one would put the
  // bottom row first, and offset i would no longer mean the same pixel in both buffers.
  format.bmiHeader.biWidth = 32;
  format.bmiHeader.biHeight = -32;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(32 * 32 * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, info.hbmColor, 0, 32, bgra.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetIconInfo creates both bitmaps for the caller, who must delete them. This comes before the
  // assertion so that a failed read still frees them.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  ASSERT_EQ(rows, 32);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    // Windows stores blue first, the source red first: at i = 4, bgra[4] is compared with rgba[6].
    ASSERT_EQ(bgra[i], source.rgba[i + 2]) << i;
    ASSERT_EQ(bgra[i + 1], source.rgba[i + 1]) << i;
    ASSERT_EQ(bgra[i + 2], source.rgba[i]) << i;
    ASSERT_EQ(bgra[i + 3], source.rgba[i + 3]) << i;
  }
}

}  // namespace
}  // namespace kelvo::shell
