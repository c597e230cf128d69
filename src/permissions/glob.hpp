#pragma once

#include <string>
#include <string_view>

namespace kelvo::permissions {

// A label or address pattern. `*` stands for any run of bytes, `?` for exactly one; every other byte
// matches itself, case-sensitively, so a pattern without wildcards matches only its own text.
class GlobPattern {
 public:
  explicit GlobPattern(std::string text);

  [[nodiscard]] bool matches(std::string_view subject) const noexcept;
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
  bool literal_ = true;
};

}  // namespace kelvo::permissions
