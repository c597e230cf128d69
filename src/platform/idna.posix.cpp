#include "platform/idna.hpp"

#include <idn2.h>

#include <cstdint>
#include <memory>
#include <string>

namespace kelvo::platform {

namespace {
struct Idn2Free {
  void operator()(std::uint8_t* p) const noexcept { idn2_free(p); }
};
}  // namespace

Result<std::string> domain_to_ascii(std::string_view utf8_domain, bool be_strict) {
  // libidn2 takes C strings; an embedded NUL could never survive the host checks anyway.
  if (utf8_domain.find('\0') != std::string_view::npos) return fail("invalid international domain name");
  const std::string input(utf8_domain);
  // Non-transitional UTS #46 mapping, as hosts in URLs are processed. libidn2 always checks hyphen
  // positions and DNS lengths, so those two settings cannot be relaxed here.
  int flags = IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL;
  if (be_strict) flags |= IDN2_USE_STD3_ASCII_RULES;
  std::uint8_t* raw = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()), &raw, flags);
  std::unique_ptr<std::uint8_t, Idn2Free> out(raw);
  if (rc != IDN2_OK || !out) return fail("invalid international domain name");
  return std::string(reinterpret_cast<const char*>(out.get()));
}

}  // namespace kelvo::platform
