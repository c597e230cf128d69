#pragma once

#include <expected>
#include <string>
#include <utility>

namespace kelvo {

// The one error type of the program: the exact text a caller (page, log, standard error) receives.
struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace kelvo
