/*
 * Turns straight RGBA pixels into a Windows icon by way of a 32-bit colour bitmap and a one-bit
 * mask. A failed bitmap or icon creation gives a null handle.
 */
#include "shell/win32/win32_icon.hpp"

#include <cstdint>

namespace kelvo::shell {

IconHandle icon_from_rgba(const config::Icon& icon) {
  // Windows keeps BGRA; a negative height means rows run top-down as ours do.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(icon.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(icon.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (color == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Red and blue trade places and alpha stays: RGBA 10, 20, 30, 255 is stored as 30, 20, 10, 255.
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    out[i] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i];
    out[i + 3] = icon.rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
  ICONINFO icon_info{TRUE, 0, 0, mask, color};
  IconHandle result(CreateIconIndirect(&icon_info));
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not an icon was
  // made.
  DeleteObject(mask);
  DeleteObject(color);
  return result;
}

}  // namespace kelvo::shell
