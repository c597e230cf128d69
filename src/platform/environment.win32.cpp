/*
 * Reads and sets environment variables through the wide Windows calls, converting at the edges,
 * and finds the executable's folder. Both readers share one wide lookup and differ only in how
 * they narrow the result.
 */
#include <windows.h>

#include <vector>

#include "platform/environment.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {

namespace {

std::optional<std::wstring> wide_environment_variable(std::string_view name) {
  const std::wstring wide_name = widen(name);
  // A length of zero is ambiguous, so the error code is cleared first: only "not found" then means
  // an absent variable.
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  // The first call counts the terminator and the second does not: "abc" gives 4, then 3, and the
  // resize drops the extra character.
  std::wstring value(length, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  value.resize(written);
  return value;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
  const auto value = wide_environment_variable(name);
  if (!value) return std::nullopt;
  return narrow(*value);
}

std::optional<std::string> exact_environment_variable(std::string_view name) {
  const auto value = wide_environment_variable(name);
  if (!value) return std::nullopt;
  return narrow_exactly(*value);
}

void set_environment_variable(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

std::filesystem::path resource_folder() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A length equal to the buffer size means the path was cut, so the buffer doubles, say from
    // 260 to 520, and the call is repeated.
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace kelvo::platform
