/*
 * Scans shell-style assignments line by line for one key and turns its quoted value into a folder
 * path. A line that assigns the key replaces the outcome of those before it, so an unusable later
 * line also cancels a good earlier one. It works on the text passed in and does not touch the file
 * system.
 */
#include "platform/xdg_user_dirs.hpp"

#include <algorithm>
#include <string>

namespace kelvo::platform {
namespace {

constexpr std::string_view whitespace = " \t";

// The text between double quotes, with the shell-style backslash escapes the file's writer uses removed.
std::optional<std::string> quoted_value(std::string_view text) {
  if (!text.starts_with('"')) return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return value;
    // A backslash yields the next character as it is, so an escaped quote does not end the value.
    if (c == '\\' && i + 1 < text.size()) {
      value.push_back(text[++i]);
    } else {
      value.push_back(c);
    }
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

std::optional<std::filesystem::path> xdg_user_dir(std::string_view file_text, std::string_view key,
                                                  const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!file_text.empty()) {
    const auto line_end = file_text.find('\n');
    std::string_view line = file_text.substr(0, line_end);
    file_text = line_end == std::string_view::npos ? std::string_view() : file_text.substr(line_end + 1);

    const auto start = line.find_first_not_of(whitespace);
    if (start == std::string_view::npos || line[start] == '#') continue;
    line.remove_prefix(start);
    if (!line.starts_with(key) || line.substr(key.size()).find_first_not_of(whitespace) == std::string_view::npos) {
      continue;
    }
    std::string_view rest = line.substr(key.size());
    rest.remove_prefix(rest.find_first_not_of(whitespace));
    // Rejects longer names that merely begin with the key: for XDG_DOC, the line
    // XDG_DOCUMENTS_DIR=… leaves UMENTS_DIR=… here.
    if (!rest.starts_with('=')) continue;
    rest.remove_prefix(1);
    // The search gives npos when nothing follows the equals sign; min turns that into the whole
    // rest.
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(whitespace)));

    found.reset();
    const auto value = quoted_value(rest);
    if (!value) continue;
    std::filesystem::path folder;
    if (value->starts_with("$HOME")) {
      // Leading slashes must go, since joining an absolute path would discard `home`:
      // "$HOME//Music" leaves "Music".
      std::string_view below = std::string_view(*value).substr(5);
      if (!below.empty() && below.front() != '/') continue;  // "$HOMEX" names another variable
      while (below.starts_with('/')) below.remove_prefix(1);
      if (below.empty()) continue;  // the home folder itself: disabled
      folder = home / std::filesystem::path(below);
    } else if (value->starts_with('/')) {
      folder = std::filesystem::path(*value);
      // Appending an empty part adds a trailing slash, so /home/me and /home/me/ compare equal.
      if ((folder / "").lexically_normal() == (home / "").lexically_normal()) continue;  // disabled
    } else {
      continue;
    }
    found = std::move(folder);
  }
  return found;
}

}  // namespace kelvo::platform
