/*
 * Reads shortcut text into modifier bits and one canonical key name, and writes that form out
 * again for GTK and for Windows menus. Parsing splits the text at '+', trims each word and tries
 * it first as a modifier, then as a key. Both writers look the key up in the table the parser
 * takes its names from, so a key added there is known to all three.
 */
#include "shell/menu/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "util/ascii.hpp"

namespace kelvo::shell {
namespace {

struct NamedKey {
  std::string_view name;   // canonical
  std::string_view gtk;    // GDK key name
  std::string_view win32;  // as Windows menus show it
};

// Keys other than letters, digits and function keys. The first name of a key is its canonical one.
constexpr std::array named_keys{
    NamedKey{"Space", "space", "Space"},         NamedKey{"Tab", "Tab", "Tab"},
    NamedKey{"Enter", "Return", "Enter"},        NamedKey{"Escape", "Escape", "Esc"},
    NamedKey{"Backspace", "BackSpace", "Bksp"},  NamedKey{"Delete", "Delete", "Del"},
    NamedKey{"Insert", "Insert", "Ins"},         NamedKey{"Home", "Home", "Home"},
    NamedKey{"End", "End", "End"},               NamedKey{"PageUp", "Page_Up", "PgUp"},
    NamedKey{"PageDown", "Page_Down", "PgDn"},   NamedKey{"Up", "Up", "Up"},
    NamedKey{"Down", "Down", "Down"},            NamedKey{"Left", "Left", "Left"},
    NamedKey{"Right", "Right", "Right"},         NamedKey{"Plus", "plus", "+"},
    NamedKey{"Minus", "minus", "-"},             NamedKey{"Equal", "equal", "="},
    NamedKey{"Comma", "comma", ","},             NamedKey{"Period", "period", "."},
    NamedKey{"Slash", "slash", "/"},             NamedKey{"Backslash", "backslash", "\\"},
    NamedKey{"Semicolon", "semicolon", ";"},     NamedKey{"Quote", "apostrophe", "'"},
    NamedKey{"Backquote", "grave", "`"},         NamedKey{"BracketLeft", "bracketleft", "["},
    NamedKey{"BracketRight", "bracketright", "]"},
};

// Other spellings of named keys, including the characters themselves.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> key_aliases{{
    {"return", "Enter"},  {"esc", "Escape"},       {"del", "Delete"},      {"ins", "Insert"},
    {"pgup", "PageUp"},   {"pgdn", "PageDown"},    {"arrowup", "Up"},      {"arrowdown", "Down"},
    {"arrowleft", "Left"}, {"arrowright", "Right"}, {"+", "Plus"},         {"-", "Minus"},
    {"=", "Equal"},       {",", "Comma"},          {".", "Period"},        {"/", "Slash"},
    {"\\", "Backslash"},  {";", "Semicolon"},      {"'", "Quote"},         {"`", "Backquote"},
}};

// Zero means that the word is no modifier, which is the parser's cue to try it as a key.
std::uint8_t modifier_of(std::string_view word) {
  const std::string name = util::ascii_lower(word);
  if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") {
    return Accelerator::Control;
  }
  if (name == "cmd" || name == "command" || name == "super" || name == "meta") return Accelerator::Super;
  if (name == "alt" || name == "option") return Accelerator::Alt;
  if (name == "shift") return Accelerator::Shift;
  return 0;
}

// Expects the exact canonical spelling. Letters, digits and function keys are not in the table and
// give null, on which the writers fall back to the key's own name.
const NamedKey* named_key(std::string_view canonical) {
  const auto it = std::ranges::find(named_keys, canonical, &NamedKey::name);
  return it == named_keys.end() ? nullptr : &*it;
}

// The canonical name of a key word, or empty when it names no key.
std::string key_of(std::string_view word) {
  // Letters and digits stand for themselves, so "q" becomes "Q". The casts matter: the character
  // functions are undefined for negative values, which a plain char may hold.
  if (word.size() == 1 && std::isalnum(static_cast<unsigned char>(word[0]))) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(word[0]))));
  }
  const std::string name = util::ascii_lower(word);
  // At most two digits reach std::stoi, so it cannot overflow, and going through a number drops a
  // leading zero: "f05" gives "F5". "F25" names no key.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int number = std::stoi(name.substr(1));
    if (number >= 1 && number <= 24) return "F" + std::to_string(number);
    return {};
  }
  for (const auto& key : named_keys) {
    if (util::ascii_lower(key.name) == name) return std::string(key.name);
  }
  for (const auto& [alias, canonical] : key_aliases) {
    if (alias == name) return std::string(canonical);
  }
  return {};
}

// Splits on '+', keeping a '+' that is itself the key ("Ctrl++").
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // The end itself is included so that a trailing '+' yields an empty last word: "Ctrl+" gives
  // "Ctrl" and "", which the parser refuses.
  while (start <= text.size()) {
    std::size_t end = text.find('+', start);
    // In "Ctrl++" the '+' at 4 ends "Ctrl"; the next word starts at 5 on a '+' with nothing after
    // it, so end moves to 6 and the word is "+". In "+Q" a letter follows instead, and the first
    // word stays empty.
    if (end == start && (end + 1 == text.size() || text[end + 1] == '+')) end = start + 1;  // the key '+'
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

Result<Accelerator> parse_accelerator(std::string_view text) {
  const auto invalid = [&](const std::string& why) { return fail("invalid accelerator `" + std::string(text) + "`: " + why); };
  if (trimmed(text).empty()) return invalid("it is empty");
  Accelerator accelerator;
  // "CmdOrCtrl+Shift+Q" sets Control (2), then Shift (1), which leaves modifiers 3 and the key
  // "Q".
  for (const std::string_view raw : split_words(text)) {
    const std::string word = trimmed(raw);
    if (word.empty()) return invalid("empty part between `+` signs");
    // Tested ahead of the modifiers, so "Q+Ctrl" fails just as "Q+W" does.
    if (!accelerator.key.empty()) return invalid("`" + accelerator.key + "` must be the last part");
    if (const std::uint8_t modifier = modifier_of(word)) {
      // Naming a modifier twice is harmless, as its bit is merely set again.
      accelerator.modifiers |= modifier;
      continue;
    }
    accelerator.key = key_of(word);
    if (accelerator.key.empty()) return invalid("unknown key `" + word + "`");
  }
  // Reached by text made of modifiers alone, such as "Ctrl+Shift".
  if (accelerator.key.empty()) return invalid("no key after the modifiers");
  return accelerator;
}

std::string gtk_accelerator_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.modifiers & Accelerator::Shift) text += "<Shift>";
  if (accelerator.modifiers & Accelerator::Control) text += "<Control>";
  if (accelerator.modifiers & Accelerator::Alt) text += "<Alt>";
  if (accelerator.modifiers & Accelerator::Super) text += "<Super>";
  if (const NamedKey* key = named_key(accelerator.key)) return text + std::string(key->gtk);
  // Letters are lower case in GDK's key names; digits and function keys keep their names.
  return text + (accelerator.key.size() == 1 ? util::ascii_lower(accelerator.key) : accelerator.key);
}

std::string win32_accelerator_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.modifiers & Accelerator::Control) text += "Ctrl+";
  if (accelerator.modifiers & Accelerator::Alt) text += "Alt+";
  if (accelerator.modifiers & Accelerator::Shift) text += "Shift+";
  if (accelerator.modifiers & Accelerator::Super) text += "Win+";
  // Control and Shift with the key "Plus" read "Ctrl+Shift++"; keys outside the table are shown
  // under their canonical name.
  if (const NamedKey* key = named_key(accelerator.key)) return text + std::string(key->win32);
  return text + accelerator.key;
}

}  // namespace kelvo::shell
