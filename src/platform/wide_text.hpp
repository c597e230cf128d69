#pragma once

// UTF-8 <-> UTF-16 for the Windows API, which speaks UTF-16 throughout.

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);  // an unpaired surrogate becomes U+FFFD
// Nothing when the text holds an unpaired surrogate.
std::optional<std::string> narrow_exactly(std::wstring_view utf16);

// The system's text for a Windows error code, followed by " (os error N)".
std::string system_error_text(unsigned long code);
// "HRESULT 0x…: " and the system's text for a COM result.
std::string hresult_text(long result);

}  // namespace kelvo::platform
