/*
 * Reads and sets environment variables through the C library and finds the executable's folder
 * through /proc. Values pass through as raw bytes; only the exact variant checks them for UTF-8.
 */
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/environment.hpp"
#include "util/utf8.hpp"

namespace kelvo::platform {

std::optional<std::string> environment_variable(std::string_view name) {
  // getenv needs a terminated name, which a string_view does not promise, hence the copy.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> exact_environment_variable(std::string_view name) {
  auto value = environment_variable(name);
  if (value && !util::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

void set_environment_variable(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

std::filesystem::path resource_folder() {
  std::error_code error;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the current folder stands in for the executable's.
  return error ? std::filesystem::current_path() : executable.parent_path();
}

}  // namespace kelvo::platform
