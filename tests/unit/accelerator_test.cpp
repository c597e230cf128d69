// Menu accelerators: the page's text, the GTK accelerator and the Windows menu text made from it.
#include <gtest/gtest.h>

#include "shell/menu/accelerator.hpp"

namespace kelvo::shell {
namespace {

// A row runs one parse and then both renderers, so it pins the accepted spelling, the order of the
// modifiers and the key's name on both platforms. The GTK text has its own order:
// CmdOrCtrl+Shift+Q puts Shift before Control there.
TEST(Accelerator, ParsesModifiersAndKeysToBothPlatformsForms) {
  struct Case {
    std::string_view text, gtk, win32;
  };
  // CmdOrCtrl becomes Control while Cmd alone becomes Super. In `Ctrl++` the second sign is the
  // key itself, so it equals `Ctrl+Plus`, and a repeated modifier counts once.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+Q", "<Shift><Control>q", "Ctrl+Shift+Q"},
      {"commandorcontrol+o", "<Control>o", "Ctrl+O"},
      {"Ctrl+Alt+Delete", "<Control><Alt>Delete", "Ctrl+Alt+Del"},
      {"Control + 7", "<Control>7", "Ctrl+7"},
      {"Alt+F4", "<Alt>F4", "Alt+F4"},
      {"F24", "F24", "F24"},
      {"Super+Space", "<Super>space", "Win+Space"},
      {"Cmd+Enter", "<Super>Return", "Win+Enter"},
      {"Option+PageDown", "<Alt>Page_Down", "Alt+PgDn"},
      {"Shift+ArrowUp", "<Shift>Up", "Shift+Up"},
      {"Ctrl++", "<Control>plus", "Ctrl++"},
      {"Ctrl+Plus", "<Control>plus", "Ctrl++"},
      {"Ctrl+-", "<Control>minus", "Ctrl+-"},
      {"Ctrl+,", "<Control>comma", "Ctrl+,"},
      {"Meta+Esc", "<Super>Escape", "Win+Esc"},
      {"Shift+Shift+a", "<Shift>a", "Shift+A"},
  };
  for (const auto& c : cases) {
    const auto accelerator = parse_accelerator(c.text);
    // A fatal check, because the next lines dereference the result.
    ASSERT_TRUE(accelerator) << c.text << ": " << accelerator.error().message;
    EXPECT_EQ(gtk_accelerator_text(*accelerator), c.gtk) << c.text;
    EXPECT_EQ(win32_accelerator_text(*accelerator), c.win32) << c.text;
  }
}

TEST(Accelerator, RefusesMalformedTextWithTheReason) {
  struct Case {
    std::string_view text, message;
  };
  // A lone trailing sign leaves an empty part. An unknown modifier such as `Hyper` is reported as
  // an unknown key, and F0 and F25 lie just outside the function keys.
  const Case cases[] = {
      {"", "invalid accelerator ``: it is empty"},
      {"  ", "invalid accelerator `  `: it is empty"},
      {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: no key after the modifiers"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: empty part between `+` signs"},
      {"Ctrl+Nope", "invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
      {"Hyper+A", "invalid accelerator `Hyper+A`: unknown key `Hyper`"},
      {"A+B", "invalid accelerator `A+B`: `A` must be the last part"},
      {"F25", "invalid accelerator `F25`: unknown key `F25`"},
      {"F0", "invalid accelerator `F0`: unknown key `F0`"},
  };
  for (const auto& c : cases) {
    const auto accelerator = parse_accelerator(c.text);
    ASSERT_FALSE(accelerator) << c.text;
    EXPECT_EQ(accelerator.error().message, c.message);
  }
}

}  // namespace
}  // namespace kelvo::shell
