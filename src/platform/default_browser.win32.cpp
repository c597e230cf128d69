/*
 * Widens the address and passes it to ShellExecuteW as the thing to open, with no parameters,
 * dropping the result.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/default_browser.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {

void open_in_default_browser(const std::string& address) {
  const std::wstring wide_address = widen(address);
  ShellExecuteW(nullptr, L"open", wide_address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace kelvo::platform
