// libFuzzer target: any input that parses must serialise to a URL that parses again to the same text,
// and relative resolution against a fixed base must hold the same property.
//
// libstdc++ 12 hides <expected> from clang unless __cpp_concepts >= 202002L, and clang 14 cannot build
// it even then (no conditionally trivial special members). clang 16 can, told the macro:
//   clang++-16 -std=c++2b -D__cpp_concepts=202002L -Wno-macro-redefined \
//     -fsanitize=fuzzer,address,undefined -Isrc fuzz/url_fuzz.cpp src/net/url.cpp src/platform/idna.posix.cpp src/util/utf8.cpp
//     -lidn2
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/url.hpp"

namespace {

using kelvo::net::Url;

void check_idempotent(const Url& url, std::string_view input) {
  const auto again = Url::parse(url.href());
  if (!again || again->href() != url.href()) {
    std::fprintf(stderr, "not idempotent: input [%.*s] href [%s] -> %s\n", static_cast<int>(input.size()),
                 input.data(), url.href().c_str(),
                 again ? again->href().c_str() : again.error().message.c_str());
    std::abort();
  }
  // The component accessors, serialised again as the standard does, must give back the href.
  std::string rebuilt(url.protocol());
  if (url.has_host()) {
    rebuilt += "//";
    if (!url.username().empty() || !url.password().empty()) {
      rebuilt += url.username();
      if (!url.password().empty()) (rebuilt += ':') += url.password();
      rebuilt += '@';
    }
    rebuilt += url.host();
  } else if (!url.has_opaque_path() && url.pathname().starts_with("//")) {
    rebuilt += "/.";
  }
  rebuilt += url.pathname();
  if (const auto query = url.query()) (rebuilt += '?') += *query;
  if (const auto fragment = url.fragment()) (rebuilt += '#') += *fragment;
  if (rebuilt != url.href()) {
    std::fprintf(stderr, "components do not rebuild href [%s]: [%s]\n", url.href().c_str(), rebuilt.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto url = Url::parse(input)) {
    check_idempotent(*url, input);
    (void)url->origin();
  }
  static const auto base = Url::parse("https://user:pw@updates.example.com:8443/api/v1/latest.json?q#f");
  if (const auto url = Url::parse(input, &*base)) check_idempotent(*url, input);
  static const auto file_base = Url::parse("file:///C:/dir/file");
  if (const auto url = Url::parse(input, &*file_base)) check_idempotent(*url, input);
  return 0;
}
