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

// The one way a failure travels up: `if (!read) return error_of(read);` hands the caller the same error,
// whatever the value type of either result.
template <class T, class E>
[[nodiscard]] std::unexpected<E> error_of(const std::expected<T, E>& failed) {
  return std::unexpected<E>(failed.error());
}
template <class T, class E>
[[nodiscard]] std::unexpected<E> error_of(std::expected<T, E>&& failed) {
  return std::unexpected<E>(std::move(failed).error());
}

}  // namespace kelvo
