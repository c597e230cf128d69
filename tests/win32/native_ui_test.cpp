// Images, menus and tray icons through the Win32 API under a real window: WIC decodes the test images, the
// model becomes a window's menu bar that reads back item by item, WM_COMMAND reaches the activation
// handler, the notification area takes, changes and lets go of an icon, and a notice shows without holding
// anyone.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

#include <objbase.h>
#include <commctrl.h>

#include "shell/image_header.hpp"
#include "shell/page_limits.hpp"
#include "shell/page_resources.hpp"
#include "shell/win32/win32_native_ui.hpp"
#include "recording_loop.hpp"
#include "wait_until.hpp"

namespace kelvo::shell {
namespace {

Win32NativeUi* current_ui = nullptr;

// Both test windows hand messages to the native side first, as the shell's window procedure does.
LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (LRESULT result = 0; current_ui != nullptr && current_ui->handle_message(window, message, wparam, lparam, result)) {
    return result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class NativeUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KelvoNativeUiTest";
    RegisterClassExW(&window_class);
    main_window = CreateWindowExW(0, L"KelvoNativeUiTest", L"Kelvo", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr,
                                nullptr, window_class.hInstance, nullptr);
    message_window = CreateWindowExW(0, L"KelvoNativeUiTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     window_class.hInstance, nullptr);
    ASSERT_NE(main_window, nullptr);
    ASSERT_NE(message_window, nullptr);
    ShowWindow(main_window, SW_SHOW);
    loop.record("main", main_window);
    ui = make_win32_native_ui(loop, message_window);
    current_ui = ui.get();
    ui->set_menu_activation([this](const std::shared_ptr<MenuNode>& item, const std::string& label) {
      activations.emplace_back(item->id(), label);
    });
  }

  void TearDown() override {
    current_ui = nullptr;
    ui.reset();
    DestroyWindow(message_window);
    DestroyWindow(main_window);
  }

  RecordingLoop loop;
  HWND main_window = nullptr;
  HWND message_window = nullptr;
  std::unique_ptr<Win32NativeUi> ui;
  std::vector<std::pair<std::string, std::string>> activations;
};

std::vector<std::uint8_t> read_test_image(const char* name) {
  std::ifstream in(std::string(KELVO_TEST_IMAGES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ItemState {
  std::wstring text;
  UINT type = 0;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
};

ItemState item_at(HMENU menu, UINT position) {
  wchar_t text[128] = L"";
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  info.dwTypeData = text;
  info.cch = 128;
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info)) << position;
  return {text, info.fType, info.fState, info.wID, info.hSubMenu};
}

std::shared_ptr<MenuNode> item(MenuKind kind, std::string id, std::string text) {
  auto node = std::make_shared<MenuNode>(kind, std::move(id));
  node->text = std::move(text);
  return node;
}

TEST_F(NativeUiTest, WicDecodesPngAndIcoToStraightRgba) {
  struct Case {
    const char* file;
    std::vector<std::uint8_t> rgba;
  };
  const Case cases[] = {
      {"two-by-two.png", {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0}},
      {"two-by-two.ico", {10, 20, 30, 255, 40, 50, 60, 200, 70, 80, 90, 255, 100, 110, 120, 255}},
  };
  for (const auto& c : cases) {
    const auto bytes = read_test_image(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const auto image = ui->decode_image(bytes, check_image_size);
    ASSERT_TRUE(image) << c.file << ": " << image.error().message;
    EXPECT_EQ(image->width, 2u) << c.file;
    EXPECT_EQ(image->height, 2u) << c.file;
    EXPECT_EQ(image->rgba, c.rgba) << c.file;
    // Off the UI thread too (the image commands decode on a worker): one that joined no apartment, and one in
    // the multithreaded apartment.
    ASSERT_TRUE(ui->decodes_on_any_thread());
    for (const bool in_mta : {false, true}) {
      Result<ImageData> on_worker = fail("not decoded");
      std::thread([&] {
        if (in_mta) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        on_worker = ui->decode_image(bytes, check_image_size);
        if (in_mta) CoUninitialize();
      }).join();
      ASSERT_TRUE(on_worker) << c.file << ": " << on_worker.error().message;
      EXPECT_EQ(on_worker->rgba, c.rgba) << c.file << (in_mta ? " in the MTA" : " with no apartment");
    }
  }
  const std::uint8_t garbage[] = {1, 2, 3};
  const auto refused = ui->decode_image(garbage, check_image_size);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("cannot decode the image: finding a decoder failed with 0x"))
      << refused.error().message;
}

// A bitmap file of a few dozen bytes whose header promises `width` × `height` pixels of 32 bits.
std::vector<std::uint8_t> bitmap_promising(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> file;
  auto little_endian = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  file.insert(file.end(), {'B', 'M'});
  little_endian(14 + 40, 4);  // the file's size, as a truncated file would state it
  little_endian(0, 4);
  little_endian(14 + 40, 4);  // where the pixels start
  little_endian(40, 4);       // BITMAPINFOHEADER
  little_endian(width, 4);
  little_endian(height, 4);
  little_endian(1, 2);   // planes
  little_endian(32, 2);  // bits per pixel
  for (int i = 0; i < 6; ++i) little_endian(0, 4);  // uncompressed, sizes and colours left to the reader
  return file;
}

// The size is read from the header and refused before a pixel is decoded.
TEST_F(NativeUiTest, WicRefusesAnImageLargerThanTheLimitFromItsHeader) {
  const auto refused = ui->decode_image(bitmap_promising(16384, 16384), check_image_size);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "cannot decode the image: " + page_limits::too_many_pixels_text(16384, 16384));
}

// The gate is asked with the size the frame states and its refusal ends the decoding before a pixel is
// decoded (the file has none to decode); the size is the one the shell's own header reader finds.
TEST_F(NativeUiTest, WicAsksTheGateBeforeDecoding) {
  const auto bitmap = bitmap_promising(64, 64);
  ASSERT_EQ(read_image_header(bitmap), (ImageExtent{64, 64}));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
  const auto refused = ui->decode_image(bitmap, [&](std::uint64_t width, std::uint64_t height) -> Result<void> {
    asked.emplace_back(width, height);
    return fail("too many pixels for this page");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "cannot decode the image: too many pixels for this page");
  EXPECT_EQ(asked, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{64, 64}}));
}

TEST_F(NativeUiTest, MenuBarReadsBackAndItsCommandsReachTheHandler) {
  auto menu = std::make_shared<MenuNode>(MenuKind::Menu, "menu");
  auto file = item(MenuKind::Submenu, "file", "File");
  auto open = item(MenuKind::Normal, "open", "Open");
  open->accelerator = *parse_accelerator("CmdOrCtrl+O");
  auto check = item(MenuKind::Check, "check", "Check");
  check->checked = true;
  auto disabled = item(MenuKind::Normal, "off", "Off");
  disabled->enabled = false;
  auto separator = std::make_shared<MenuNode>(MenuKind::Predefined, "sep");
  auto copy = item(MenuKind::Predefined, "copy", "Copy");
  copy->predefined = PredefinedItem::Copy;
  for (const auto& child : {open, separator, check, disabled, copy}) ASSERT_TRUE(file->append(child));
  ASSERT_TRUE(menu->append(file));

  ASSERT_TRUE(ui->set_window_menu("main", menu));
  const HMENU bar = GetMenu(main_window);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 1);
  const ItemState top = item_at(bar, 0);
  EXPECT_EQ(top.text, L"File");
  ASSERT_NE(top.submenu, nullptr);
  ASSERT_EQ(GetMenuItemCount(top.submenu), 5);
  EXPECT_EQ(item_at(top.submenu, 0).text, L"Open\tCtrl+O");
  EXPECT_TRUE(item_at(top.submenu, 1).type & MFT_SEPARATOR);
  EXPECT_TRUE(item_at(top.submenu, 2).state & MFS_CHECKED);
  EXPECT_FALSE(item_at(top.submenu, 0).state & MFS_CHECKED);
  EXPECT_TRUE(item_at(top.submenu, 3).state & MFS_DISABLED);
  EXPECT_EQ(item_at(top.submenu, 4).text, L"Copy\tCtrl+C");

  // Choosing items: the window procedure hands WM_COMMAND to the menus.
  SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(item_at(top.submenu, 0).id, 0), 0);
  SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(item_at(top.submenu, 2).id, 0), 0);
  EXPECT_EQ(activations, (std::vector<std::pair<std::string, std::string>>{{"open", "main"}, {"check", "main"}}));
  EXPECT_EQ(SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(0xEEEE, 0), 0), 0) << "unknown ids pass through";
  EXPECT_EQ(activations.size(), 2u);

  // Changes show once the loop comes round.
  open->text = "Open…";
  check->checked = false;
  ui->menus_changed();
  EXPECT_EQ(item_at(item_at(GetMenu(main_window), 0).submenu, 0).text, L"Open\tCtrl+O") << "not remade inside the caller";
  loop.run_posted();
  const HMENU rebuilt = item_at(GetMenu(main_window), 0).submenu;
  EXPECT_EQ(item_at(rebuilt, 0).text, L"Open\u2026\tCtrl+O");
  EXPECT_FALSE(item_at(rebuilt, 2).state & MFS_CHECKED);

  EXPECT_EQ(ui->set_window_menu("nowhere", menu).error().message, "there is no window labelled `nowhere`");
}

TEST_F(NativeUiTest, PopupMenuOpensAtAPointAndCloses) {
  auto menu = std::make_shared<MenuNode>(MenuKind::Menu, "popup");
  ASSERT_TRUE(menu->append(item(MenuKind::Normal, "a", "A")));
  // The menu runs its own loop until closed; a timer closes it as a click elsewhere would.
  static bool opened = false;
  opened = false;
  SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR timer, DWORD) {
    opened = FindWindowW(L"#32768", nullptr) != nullptr;  // the system's popup menu class
    KillTimer(nullptr, timer);
    EndMenu();
  });
  ASSERT_TRUE(ui->popup_menu(menu, "main", ClientPoint{20, 30}));
  EXPECT_TRUE(opened);
}

TEST_F(NativeUiTest, TrayIconIsAddedChangedReportsClicksAndIsRemoved) {
  std::vector<TrayEvent> events;
  const ImageData icon{std::vector<std::uint8_t>(16 * 16 * 4, 180), 16, 16};
  auto tray = ui->create_tray(icon, [&](const TrayEvent& event) { events.push_back(event); });
  ASSERT_TRUE(tray) << tray.error().message;
  (*tray)->set_tooltip("Kelvo");
  (*tray)->set_icon(ImageData{std::vector<std::uint8_t>(32 * 32 * 4, 90), 32, 32});
  (*tray)->set_visible(false);
  (*tray)->set_visible(true);

  // The notification area reports the pointer to the message window with the icon's id (the first is 1).
  SendMessageW(message_window, tray_callback_message, 1, WM_LBUTTONDOWN);
  SendMessageW(message_window, tray_callback_message, 1, WM_LBUTTONUP);
  SendMessageW(message_window, tray_callback_message, 1, WM_RBUTTONDBLCLK);
  SendMessageW(message_window, tray_callback_message, 1, WM_MOUSEMOVE);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].type, TrayEvent::Type::Click);
  EXPECT_EQ(events[0].state, TrayEvent::State::Down);
  EXPECT_EQ(events[1].state, TrayEvent::State::Up);
  EXPECT_EQ(events[1].button, TrayEvent::Button::Left);
  EXPECT_EQ(events[2].type, TrayEvent::Type::DoubleClick);
  EXPECT_EQ(events[2].button, TrayEvent::Button::Right);

  tray->reset();  // leaves the notification area
  SendMessageW(message_window, tray_callback_message, 1, WM_LBUTTONUP);
  EXPECT_EQ(events.size(), 3u) << "a removed icon reports nothing";
}

TEST_F(NativeUiTest, AKeyPressedInThePageChoosesTheMenuBarItemItNamesOnceTheCallerHasReturned) {
  auto menu = std::make_shared<MenuNode>(MenuKind::Menu, "menu");
  auto file = item(MenuKind::Submenu, "file", "File");
  auto open = item(MenuKind::Normal, "open", "Open");
  open->accelerator = *parse_accelerator("CmdOrCtrl+O");
  auto off = item(MenuKind::Normal, "off", "Off");
  off->accelerator = *parse_accelerator("CmdOrCtrl+F");
  off->enabled = false;
  for (const auto& child : {open, off}) ASSERT_TRUE(file->append(child));
  ASSERT_TRUE(menu->append(file));
  ASSERT_TRUE(ui->set_window_menu("main", menu));

  const PressedKey ctrl_o{.modifiers = Accelerator::Control, .names = {"O"}};
  EXPECT_TRUE(ui->key_pressed("main", ctrl_o));
  EXPECT_TRUE(activations.empty()) << "chosen inside the engine's handler";
  loop.run_posted();
  EXPECT_EQ(activations, (std::vector<std::pair<std::string, std::string>>{{"open", "main"}}));
  EXPECT_FALSE(ui->key_pressed("main", {.modifiers = Accelerator::Control, .names = {"F"}}));
  EXPECT_FALSE(ui->key_pressed("main", {.modifiers = 0, .names = {"O"}}));
  EXPECT_FALSE(ui->key_pressed("nowhere", ctrl_o));
  loop.run_posted();
  EXPECT_EQ(activations.size(), 1u);
}

// What runs inside a menu's own loop, once it is open (a timer's callback, as the loop's events come there).
std::function<void()> inside_menu_loop;

void run_inside_the_next_menu_loop(std::function<void()> work) {
  inside_menu_loop = std::move(work);
  SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto due = std::move(inside_menu_loop);
    if (due) due();
  });
}

// The user picks the menu's first item with the keyboard.
void choose_first_item(HWND window) {
  PostMessageW(window, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
}

// A page object whose going the test sees.
struct HeldTray final : Resource {
  HeldTray(std::unique_ptr<NativeTray> held, bool& gone_flag) : tray(std::move(held)), gone(gone_flag) {}
  ~HeldTray() override {
    tray.reset();
    gone = true;
  }
  std::unique_ptr<NativeTray> tray;
  bool& gone;
};

// The page's document is replaced (or the page removes the icon) while the icon's menu is open: the next
// document sees nothing of the old one's, but the icon the menu belongs to goes only once the menu's loop has
// returned, and the user's choice then acts; an icon the page removed takes its menu's choice with it.
TEST_F(NativeUiTest, ATrayIconOutlivesTheMenuLoopItsDocumentWasReplacedIn) {
  WPARAM icons_made = 0;  // the notification area knows each by its number, from 1
  for (const bool removed_by_the_page : {false, true}) {
    SCOPED_TRACE(removed_by_the_page ? "removed by the page" : "document replaced");
    activations.clear();
    PageResources pages(loop);
    const WebviewRef page{.window_label = "main", .webview_label = "main", .document = "first"};
    const ImageData icon{std::vector<std::uint8_t>(16 * 16 * 4, 180), 16, 16};
    auto tray = ui->create_tray(icon, [](const TrayEvent&) {});
    ASSERT_TRUE(tray) << tray.error().message;
    auto menu = std::make_shared<MenuNode>(MenuKind::Menu, "tray-menu");
    ASSERT_TRUE(menu->append(item(MenuKind::Normal, "pick", "Pick")));
    (*tray)->set_menu(menu);  // the page holds its menu besides, as the menu is a page object too
    bool gone = false;
    const std::uint32_t rid = pages.of(page).add(std::make_shared<HeldTray>(std::move(*tray), gone));
    bool gone_inside = true;
    run_inside_the_next_menu_loop([&] {
      if (removed_by_the_page) {
        ASSERT_TRUE(pages.of(page).close(rid));
      } else {
        pages.release("main");
        loop.run_posted();  // the loop's tasks, which run inside the menu's loop
        EXPECT_FALSE(pages.of(page).get<Resource>(rid)) << "the next document sees it";
      }
      gone_inside = gone;
      choose_first_item(message_window);
    });
    // The right button let go over the icon opens its menu; the call returns once the menu is closed.
    SendMessageW(message_window, tray_callback_message, ++icons_made, WM_RBUTTONUP);
    if (removed_by_the_page) {
      EXPECT_TRUE(gone_inside);
      EXPECT_TRUE(activations.empty()) << "the choice of a removed icon's menu acted";
    } else {
      EXPECT_FALSE(gone_inside) << "the icon went inside its own menu's loop";
      EXPECT_FALSE(gone);
      EXPECT_EQ(activations, (std::vector<std::pair<std::string, std::string>>{{"pick", ""}}));
      loop.run_posted();
      EXPECT_TRUE(gone) << "released once the menu's loop had returned";
    }
  }
}

TEST_F(NativeUiTest, ANoticeShowsWithoutHoldingTheWindowOrTheCaller) {
  ui->show_notice("main", "Kelvo cannot save its data", "Kelvo cannot write in its data folder C:\\x (Access is denied.).");
  // Returned at once: the dialog is up on a thread of its own, owned by no window, which stays usable.
  const auto dialog = kelvo::test::wait_for(
      []() -> std::optional<HWND> {
        HWND found = FindWindowW(nullptr, L"Kelvo cannot save its data");
        return found != nullptr ? std::optional(found) : std::nullopt;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(dialog);
  EXPECT_NE(GetWindowThreadProcessId(*dialog, nullptr), GetCurrentThreadId());
  EXPECT_EQ(GetWindow(*dialog, GW_OWNER), nullptr);
  EXPECT_TRUE(IsWindowEnabled(main_window));
  PostMessageW(*dialog, TDM_CLICK_BUTTON, IDOK, 0);
  EXPECT_TRUE(kelvo::test::wait_until([&] { return !IsWindow(*dialog); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace kelvo::shell
