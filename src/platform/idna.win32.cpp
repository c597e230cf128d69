#include "platform/idna.hpp"

#include <windows.h>

#include <climits>
#include <string>

namespace kelvo::platform {

Result<std::string> domain_to_ascii(std::string_view utf8_domain, bool be_strict) {
  if (utf8_domain.empty() || utf8_domain.size() > INT_MAX) return fail("invalid international domain name");
  const int in_len = static_cast<int>(utf8_domain.size());
  const int wide_len =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_domain.data(), in_len, nullptr, 0);
  if (wide_len <= 0) return fail("invalid international domain name");
  std::wstring wide(static_cast<std::size_t>(wide_len), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8_domain.data(), in_len, wide.data(), wide_len);

  // No IDN_ALLOW_UNASSIGNED: unassigned code points are errors for URL hosts. STD3 rules only when strict.
  // IdnToAscii applies the UTS #46 mapping non-transitionally (ß stays ß) on current Windows.
  const DWORD flags = be_strict ? IDN_USE_STD3_ASCII_RULES : 0;
  const int ascii_len = IdnToAscii(flags, wide.data(), wide_len, nullptr, 0);
  if (ascii_len <= 0) return fail("invalid international domain name");
  std::wstring ascii(static_cast<std::size_t>(ascii_len), L'\0');
  if (IdnToAscii(flags, wide.data(), wide_len, ascii.data(), ascii_len) != ascii_len) {
    return fail("invalid international domain name");
  }

  std::string result;
  result.reserve(ascii.size());
  for (wchar_t ch : ascii) {
    if (ch > 0x7F) return fail("invalid international domain name");
    // Hosts are compared in lower case; older IDNA2003-style conversions leave ASCII letters as given.
    result.push_back(ch >= L'A' && ch <= L'Z' ? static_cast<char>(ch + (L'a' - L'A'))
                                              : static_cast<char>(ch));
  }
  return result;
}

}  // namespace kelvo::platform
