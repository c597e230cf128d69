#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/event_loop.hpp"
#include "shell/image.hpp"
#include "shell/menu/menu_node.hpp"
#include "shell/tray_event.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// A point in a window's client area, in logical pixels.
struct ClientPoint {
  double x = 0;
  double y = 0;
};

// An icon in the system's notification area (GtkStatusIcon on X11, Shell_NotifyIconW on Windows). It leaves
// the notification area when destroyed.
class NativeTray {
 public:
  virtual ~NativeTray() = default;
  virtual void set_icon(const ImageData& icon) = 0;
  virtual void set_tooltip(const std::string& text) = 0;  // empty: no tooltip
  virtual void set_title(const std::string& text) = 0;
  virtual void set_visible(bool visible) = 0;
  // The menu a click opens (null: none); read from the model each time it opens.
  virtual void set_menu(std::shared_ptr<MenuNode> menu) = 0;
  virtual void set_show_menu_on_left_click(bool show) = 0;
};

// The toolkit's side of images, menus and tray icons. The model (menus, items, images) is portable; a
// backend only shows it and reports what the user did. UI thread only.
class NativeUi {
 public:
  // An item was chosen in a menu shown for `window_label` (empty for a tray icon's menu).
  using MenuActivation = std::function<void(const std::shared_ptr<MenuNode>& item, const std::string& window_label)>;
  using TrayEventHandler = std::function<void(const TrayEvent& event)>;

  virtual ~NativeUi() = default;

  // PNG and ICO at least, to straight RGBA. `gate` is asked with the size from the image's header before
  // its pixels are decoded; an image it refuses is not decoded.
  [[nodiscard]] virtual Result<ImageData> decode_image(std::span<const std::uint8_t> bytes,
                                                       const DecodeGate& gate) = 0;
  // Whether decode_image may be called from any thread (else the UI thread only).
  [[nodiscard]] virtual bool decodes_on_any_thread() const { return false; }

  virtual void set_menu_activation(MenuActivation activation) = 0;
  // Shows `menu` as the window's menu bar, replacing any earlier one.
  [[nodiscard]] virtual Result<void> set_window_menu(std::string_view window_label,
                                                     std::shared_ptr<MenuNode> menu) = 0;
  // Opens `menu` as a context menu at `at` in the window, or at the pointer.
  [[nodiscard]] virtual Result<void> popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window_label,
                                                std::optional<ClientPoint> at) = 0;
  // The model changed: menus on show are remade (soon, not inside the caller).
  virtual void menus_changed() = 0;
  // Does the job of a predefined item for a window.
  virtual void perform(PredefinedItem item, std::string_view window_label) = 0;

  // Shows a notice, over the window where the toolkit can do so without disabling it, and returns at once:
  // neither the window nor the loop waits for the user, who dismisses it.
  virtual void show_notice(std::string_view window_label, const std::string& title, const std::string& text) = 0;

  [[nodiscard]] virtual Result<std::unique_ptr<NativeTray>> create_tray(const ImageData& icon,
                                                                       TrayEventHandler on_event) = 0;
};

// The loop's native side, or the error a page sees where there is none.
[[nodiscard]] inline Result<NativeUi*> require_native_ui(EventLoop& loop) {
  if (NativeUi* ui = loop.native_ui()) return ui;
  return fail("this shell has no native menus, tray icons or image decoder");
}

}  // namespace kelvo::shell
