#pragma once

// Path text rules of the two platforms, as plain text operations: nothing here touches the file system.
// Posix: "/" separates and roots. Windows: "\" and "/" both separate, "C:" names a drive, "\\server\share"
// a network share; what normalize, join and resolve produce uses "\" only. dirname and basename return
// parts of their input as written.

#include <span>
#include <string>
#include <string_view>

#include "platform/this_platform.hpp"

namespace kelvo::shell {

using platform::PathStyle;

class PathRules {
 public:
  explicit constexpr PathRules(PathStyle style) : style_(style) {}

  [[nodiscard]] constexpr PathStyle style() const { return style_; }
  [[nodiscard]] constexpr char separator() const { return style_ == PathStyle::Windows ? '\\' : '/'; }

  // Collapses "." and ".." segments and repeated separators; keeps one trailing separator. "" gives ".".
  [[nodiscard]] std::string normalize(std::string_view path) const;
  // The non-empty parts joined by the separator, then normalised; "." when every part is empty.
  [[nodiscard]] std::string join(std::span<const std::string> parts) const;
  // An absolute path: the parts taken right to left until one is absolute, else against `current_folder`
  // (itself absolute). No trailing separator but a root's own.
  [[nodiscard]] std::string resolve(std::span<const std::string> parts, std::string_view current_folder) const;
  // All but the last segment; "." when there is none, the root when only the root is left.
  [[nodiscard]] std::string dirname(std::string_view path) const;
  // The last segment (trailing separators ignored), without `suffix` when it ends with it and is longer.
  [[nodiscard]] std::string basename(std::string_view path, std::string_view suffix = {}) const;
  // The last segment's extension from its last "." on; "" when there is none or the name only starts
  // with one (".bashrc").
  [[nodiscard]] std::string extname(std::string_view path) const;
  [[nodiscard]] bool is_absolute(std::string_view path) const;

 private:
  [[nodiscard]] bool is_separator(char c) const { return c == '/' || (style_ == PathStyle::Windows && c == '\\'); }
  [[nodiscard]] std::string collapse(std::string_view path, bool allow_above_root) const;
  [[nodiscard]] std::size_t last_segment_start(std::string_view path) const;

  PathStyle style_;
};

inline constexpr PathRules posix_path_rules{PathStyle::Posix};
inline constexpr PathRules windows_path_rules{PathStyle::Windows};

inline constexpr PathRules native_path_rules{platform::native_path_style};

}  // namespace kelvo::shell
