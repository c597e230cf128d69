#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace kelvo::shell {

// The run's secret that every page call must carry: 16 random bytes as 20 characters of Z85.
class InvokeKey {
 public:
  [[nodiscard]] static Result<InvokeKey> generate();
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}

  [[nodiscard]] const std::string& text() const { return text_; }
  // Compares in time that does not depend on where the texts differ.
  [[nodiscard]] bool matches(std::string_view candidate) const;

 private:
  std::string text_;
};

}  // namespace kelvo::shell
