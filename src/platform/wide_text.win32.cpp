/*
 * Converts between UTF-8 and UTF-16 and turns Windows error codes into readable UTF-8 text. Each
 * conversion calls the API twice, once for the length and once to fill a string of exactly that
 * size. The system error text goes through narrow, and the COM text builds on the system one.
 */
#include <windows.h>

#include <cstdio>

#include "platform/wide_text.hpp"

namespace kelvo::platform {

std::wstring widen(std::string_view utf8) {
  // The API treats a zero input length as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(), length, nullptr,
                      nullptr);
  return text;
}

std::optional<std::string> narrow_exactly(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), static_cast<int>(utf16.size()),
                                         nullptr, 0, nullptr, nullptr);
  // With WC_ERR_INVALID_CHARS an unpaired surrogate makes the length 0; empty text, which would
  // also give 0, has already returned.
  if (length <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), static_cast<int>(utf16.size()), text.data(),
                      length, nullptr, nullptr);
  return text;
}

std::string system_error_text(unsigned long code) {
  // FormatMessageW allocates the text itself and stores its address here, hence the cast below and
  // the LocalFree.
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message(buffer, length);
  LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message) + " (os error " + std::to_string(code) + ")";
}

std::string hresult_text(long result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  // For example, -2147467259 gives "HRESULT 0x80004005: ", the system's text, then " (os error
  // 2147500037)".
  return std::string("HRESULT ") + code + ": " + system_error_text(static_cast<unsigned long>(result));
}

}  // namespace kelvo::platform
