#include "shell/win32/win32_native_ui.hpp"

#include <commctrl.h>
#include <shellapi.h>

#include <map>
#include <string>
#include <thread>

#include "platform/wide_text.hpp"
#include "shell/win32/wic_image.hpp"
#include "shell/win32/win32_icon.hpp"
#include "shell/win32/win32_menu_builder.hpp"
#include "shell/win32/win32_window.hpp"
#include "shell/menu/pressed_key.hpp"
#include "shell/menu_backend.hpp"
#include "shell/modal_scope.hpp"
#include "util/lifetime.hpp"

namespace kelvo::shell {
namespace {

IconHandle icon_of(const ImageData& image) {
  return icon_from_rgba(config::Icon{image.rgba, image.width, image.height});
}

// Presses and lets go of Ctrl + `key` in the focused window (the web view), as the user would.
void send_control_chord(WORD key) {
  // Order matters: Ctrl down, key down, key up, Ctrl up. A letter's virtual key code equals its
  // uppercase character, so callers pass 'C', not 'c'.
  INPUT inputs[4]{};
  for (INPUT& input : inputs) input.type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = VK_CONTROL;
  inputs[1].ki.wVk = key;
  inputs[2].ki.wVk = key;
  inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
  inputs[3].ki.wVk = VK_CONTROL;
  inputs[3].ki.dwFlags = KEYEVENTF_KEYUP;
  // One call for all four events keeps other keyboard input from landing between them.
  SendInput(4, inputs, sizeof(INPUT));
}

class Win32Tray;

class Win32NativeUiImpl final : public MenuBackend<Win32WindowRecord, Win32NativeUi> {
 public:
  Win32NativeUiImpl(EventLoop& loop, HWND message_window) : MenuBackend(loop), message_window_(message_window) {}
  Win32NativeUiImpl(const Win32NativeUiImpl&) = delete;
  Win32NativeUiImpl& operator=(const Win32NativeUiImpl&) = delete;

  Result<ImageData> decode_image(std::span<const std::uint8_t> bytes, const DecodeGate& gate) override {
    return decode_with_wic(bytes, gate);
  }
  bool decodes_on_any_thread() const override { return true; }

  void set_menu_activation(MenuActivation activation) override { activation_ = std::move(activation); }

  // A task dialog on a thread of its own, owned by no window: owned, it would disable the window until
  // dismissed, and it waits for the user in its own message loop.
  void show_notice(std::string_view, const std::string& title, const std::string& text) override {
    std::thread([title = platform::widen(title), text = platform::widen(text)] {
      TASKDIALOGCONFIG dialog{};
      dialog.cbSize = sizeof dialog;
      dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
      dialog.dwCommonButtons = TDCBF_OK_BUTTON;
      dialog.pszWindowTitle = title.c_str();
      dialog.pszMainIcon = TD_WARNING_ICON;
      dialog.pszMainInstruction = title.c_str();
      dialog.pszContent = text.c_str();
      TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr);
    }).detach();
  }

  Result<std::unique_ptr<NativeTray>> create_tray(const ImageData& icon, TrayEventHandler on_event) override;

  bool handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

  // Ends every menu choice. The registry holds items weakly, so one removed after the click gives
  // null and the choice is dropped; `item` then keeps it alive while the handler runs. A window
  // with no entry in labels_ gives an empty label.
  void activate(UINT command, HWND window) {
    auto item = commands_.item(command);
    if (!item || !activation_) return;
    const auto label = labels_.find(window);
    activation_(item, label == labels_.end() ? std::string() : label->second);
  }

  // The page's own items of the window's menu bar answer their shortcuts; the choice runs after the
  // engine's handler has returned, as a click's would.
  bool key_pressed(std::string_view window_label, const PressedKey& key) override {
    const auto* native = loop().windows().find<Win32WindowRecord>(window_label);
    if (native == nullptr || !native->menu_bar) return false;
    auto item = menu_item_for_key(*native->menu_bar, key);
    if (!item) return false;
    loop().post([this, item = std::move(item), label = std::string(window_label)] {
      if (activation_) activation_(item, label);
    });
    return true;
  }

  Win32MenuCommands& commands() { return commands_; }
  [[nodiscard]] EventLoop& event_loop() const { return loop(); }
  [[nodiscard]] HWND message_window() const { return message_window_; }

 protected:
  void draw_popup(const MenuNode& menu, std::string_view window_label, Win32WindowRecord& native,
                  std::optional<ClientPoint> at) override {
    const HWND window = native.window;
    POINT point{};
    if (at) {
      const double scale = static_cast<double>(GetDpiForWindow(window)) / USER_DEFAULT_SCREEN_DPI;
      point = {static_cast<LONG>(at->x * scale), static_cast<LONG>(at->y * scale)};
      ClientToScreen(window, &point);
    } else {
      GetCursorPos(&point);
    }
    labels_[window] = std::string(window_label);
    const Win32Menu popup(menu, Win32MenuShape::Popup, commands_);
    // The choice arrives as WM_COMMAND at the window once the menu's own loop has ended.
    SetForegroundWindow(window);
    const ModalScope modal(loop());
    TrackPopupMenu(popup.handle(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, window, nullptr);
  }

  void perform_on(PredefinedItem item, Win32WindowRecord& native) override {
    const HWND window = native.window;
    switch (item) {
      case PredefinedItem::Copy:
        return send_control_chord('C');
      case PredefinedItem::Cut:
        return send_control_chord('X');
      case PredefinedItem::Paste:
        return send_control_chord('V');
      case PredefinedItem::SelectAll:
        return send_control_chord('A');
      case PredefinedItem::Undo:
        return send_control_chord('Z');
      case PredefinedItem::Redo:
        return send_control_chord('Y');
      case PredefinedItem::Minimize:
        ShowWindow(window, SW_MINIMIZE);
        return;
      case PredefinedItem::Maximize:
        ShowWindow(window, IsZoomed(window) ? SW_RESTORE : SW_MAXIMIZE);
        return;
      case PredefinedItem::Fullscreen:
        return toggle_fullscreen(window);
      case PredefinedItem::CloseWindow:
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
      case PredefinedItem::About: {
        wchar_t title[256] = L"";
        GetWindowTextW(window, title, 256);
        const ModalScope modal(loop());
        MessageBoxW(window, title, (std::wstring(L"About ") + title).c_str(), MB_OK | MB_ICONINFORMATION);
        return;
      }
      default:
        return;  // the others have no job on this platform (Quit is the shell's own)
    }
  }

  void draw_menu_bar(std::string_view window_label, Win32WindowRecord& native) override {
    // `native.menu_bar` must be set, as it is dereferenced unchecked. The new menu is attached
    // before the old one is dropped, so the window never refers to a destroyed HMENU.
    auto shown = std::make_unique<Win32Menu>(*native.menu_bar, Win32MenuShape::Bar, commands_);
    SetMenu(native.window, shown->handle());
    DrawMenuBar(native.window);
    native.bar = std::move(shown);  // the old bar, no longer the window's, is destroyed here
    labels_[native.window] = std::string(window_label);
  }

 private:
  // What fullscreen overwrites and leaving it needs back: the style bits, and the placement with
  // its normal rectangle and maximized state.
  struct Placement {
    LONG_PTR style;
    WINDOWPLACEMENT placement;
  };

  // An entry in fullscreen_ is what marks a window as fullscreen: with one, this restores and
  // erases it; without one, it saves the placement and covers the monitor.
  void toggle_fullscreen(HWND window) {
    const auto saved = fullscreen_.find(window);
    if (saved != fullscreen_.end()) {
      SetWindowLongPtrW(window, GWL_STYLE, saved->second.style);
      SetWindowPlacement(window, &saved->second.placement);
      // Moves and sizes nothing; SWP_FRAMECHANGED makes Windows recompute the frame, which a style
      // change alone does not do.
      SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      fullscreen_.erase(saved);
      return;
    }
    Placement placement{GetWindowLongPtrW(window, GWL_STYLE), {}};
    // GetWindowPlacement requires the length, and it stays in the saved copy for
    // SetWindowPlacement later.
    placement.placement.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(window, &placement.placement);
    MONITORINFO monitor{sizeof(MONITORINFO), {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    // Takes away caption, sizing border, system menu and both boxes but keeps other bits, such as
    // WS_VISIBLE.
    SetWindowLongPtrW(window, GWL_STYLE, placement.style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    // The whole monitor, not its work area, so the taskbar is covered too. A second monitor
    // spanning 1920 to 4480 gives x 1920 and width 2560.
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    fullscreen_.emplace(window, placement);
  }

  HWND message_window_;
  MenuActivation activation_;
  Win32MenuCommands commands_;
  std::map<HWND, std::string> labels_;  // the window label of each window that showed a menu
  std::map<HWND, Placement> fullscreen_;

 public:
  // Not owning: a tray enters itself once its icon is added and leaves in its destructor.
  std::map<UINT, Win32Tray*> trays;  // by notification icon id
  UINT next_tray_id = 1;
};

// A notification-area icon. Its clicks come to the message window as tray_callback_message.
class Win32Tray final : public NativeTray {
 public:
  // Only fills in the data; no icon shows until add succeeds. The window and uID together name the
  // icon in every later shell call, so neither may change.
  Win32Tray(Win32NativeUiImpl& ui, NativeUi::TrayEventHandler on_event)
      : ui_(ui), on_event_(std::move(on_event)) {
    data_.cbSize = sizeof data_;
    data_.hWnd = ui.message_window();
    data_.uID = ui.next_tray_id++;
    data_.uFlags = NIF_MESSAGE | NIF_ICON;
    data_.uCallbackMessage = tray_callback_message;
  }

  // Also runs for a tray whose add failed: there is no icon to delete then, and erasing an absent
  // id does nothing.
  ~Win32Tray() override {
    if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
    ui_.trays.erase(data_.uID);
  }

  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  Result<void> add(const ImageData& icon) {
    // icon_ owns the handle that data_.hIcon merely borrows, so the two are always set together.
    icon_ = icon_of(icon);
    data_.hIcon = icon_.get();
    if (!Shell_NotifyIconW(NIM_ADD, &data_)) {
      return fail("cannot add the icon to the notification area: " + platform::system_error_text(GetLastError()));
    }
    added_ = true;
    ui_.trays[data_.uID] = this;
    return {};
  }

  void set_icon(const ImageData& icon) override {
    icon_ = icon_of(icon);
    data_.hIcon = icon_.get();
    modify(NIF_ICON);
  }
  void set_tooltip(const std::string& text) override {
    const std::wstring wide = platform::widen(text);
    // Leaves room for the terminator, which wstring::copy does not write: szTip has 128 places, so
    // a text of 200 is cut to 127.
    const std::size_t length = std::min(wide.size(), std::size(data_.szTip) - 1);
    wide.copy(data_.szTip, length);
    data_.szTip[length] = L'\0';
    modify(NIF_TIP);
  }
  // Notification icons show no title on Windows; the page's text is kept by the tray group.
  void set_title(const std::string&) override {}
  void set_visible(bool visible) override {
    data_.dwState = visible ? 0 : NIS_HIDDEN;
    // The mask names the bits to change, so a zero dwState clears NIS_HIDDEN and shows the icon
    // again.
    data_.dwStateMask = NIS_HIDDEN;
    modify(NIF_STATE);
  }
  // Nothing to redraw: show_menu builds a fresh HMENU from the model at each opening.
  void set_menu(std::shared_ptr<MenuNode> menu) override { menu_ = std::move(menu); }
  void set_show_menu_on_left_click(bool show) override { menu_on_left_click_ = show; }

  // Translates one mouse message into a TrayEvent, reports it, then opens the menu if the click
  // calls for it. Other messages, such as mouse moves, return without an event.
  void callback(UINT mouse_message) {
    TrayEvent event;
    switch (mouse_message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        event.type = TrayEvent::Type::Click;
        break;
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDBLCLK:
        event.type = TrayEvent::Type::DoubleClick;
        break;
      default:
        return;
    }
    const bool left = mouse_message == WM_LBUTTONDOWN || mouse_message == WM_LBUTTONUP || mouse_message == WM_LBUTTONDBLCLK;
    const bool right = mouse_message == WM_RBUTTONDOWN || mouse_message == WM_RBUTTONUP || mouse_message == WM_RBUTTONDBLCLK;
    event.button = left ? TrayEvent::Button::Left : right ? TrayEvent::Button::Right : TrayEvent::Button::Middle;
    // A double click counts as Down: WM_LBUTTONDBLCLK gives Left, DoubleClick, Down, and so opens
    // no menu.
    const bool up = mouse_message == WM_LBUTTONUP || mouse_message == WM_RBUTTONUP || mouse_message == WM_MBUTTONUP;
    event.state = up ? TrayEvent::State::Up : TrayEvent::State::Down;
    POINT cursor{};
    GetCursorPos(&cursor);
    event.x = cursor.x;
    event.y = cursor.y;
    // Reported before the menu opens, since show_menu blocks until the menu closes. A menu the
    // handler sets here is the one shown.
    on_event_(event);
    // Opens on release only: for the right button whenever there is a menu, for the left if
    // enabled, for the middle not at all.
    if (up && menu_ && (right || (left && menu_on_left_click_))) show_menu(cursor);
  }

 private:
  void modify(UINT flags) {
    // The shell reads just the fields named here, so the rest of the icon stays as it is.
    data_.uFlags = flags;
    if (added_) Shell_NotifyIconW(NIM_MODIFY, &data_);
  }

  void show_menu(POINT at) {
    const Win32Menu popup(*menu_, Win32MenuShape::Popup, ui_.commands());
    // The notification area's menus need the owner in the foreground to close when clicked away.
    SetForegroundWindow(ui_.message_window());
    // A page call inside the menu's loop may remove the icon: the choice is then nobody's.
    const auto alive = alive_.watch();
    UINT command = 0;
    {
      const ModalScope modal(ui_.event_loop());
      command = static_cast<UINT>(TrackPopupMenu(popup.handle(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                 at.x, at.y, 0, ui_.message_window(), nullptr));
    }
    if (alive && command != 0) ui_.activate(command, nullptr);
  }

  Win32NativeUiImpl& ui_;
  NativeUi::TrayEventHandler on_event_;
  NOTIFYICONDATAW data_{};
  IconHandle icon_;
  bool added_ = false;
  std::shared_ptr<MenuNode> menu_;
  bool menu_on_left_click_ = true;
  Lifetime alive_;
};

Result<std::unique_ptr<NativeTray>> Win32NativeUiImpl::create_tray(const ImageData& icon, TrayEventHandler on_event) {
  auto tray = std::make_unique<Win32Tray>(*this, std::move(on_event));
  if (auto added = tray->add(icon); !added) return error_of(added);
  return std::unique_ptr<NativeTray>(std::move(tray));
}

bool Win32NativeUiImpl::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  // A high word of 0 means a menu (an accelerator has 1), and a control would put its handle in
  // lparam. An id with no living item is left to the caller.
  if (message == WM_COMMAND && HIWORD(wparam) == 0 && lparam == 0) {
    // From a menu: a menu bar's or a popup's item.
    if (!commands_.item(LOWORD(wparam))) return false;
    activate(LOWORD(wparam), window);
    result = 0;
    return true;
  }
  // wparam carries the icon's uID and lparam the mouse message. A callback for a tray already gone
  // finds no entry but still counts as handled.
  if (message == tray_callback_message && window == message_window_) {
    const auto tray = trays.find(static_cast<UINT>(wparam));
    if (tray != trays.end()) tray->second->callback(LOWORD(lparam));
    result = 0;
    return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Win32NativeUi> make_win32_native_ui(EventLoop& loop, HWND message_window) {
  return std::make_unique<Win32NativeUiImpl>(loop, message_window);
}

}  // namespace kelvo::shell
