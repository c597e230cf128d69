// libFuzzer target: any input that parses must serialise to a URL that parses again to the same text,
// and relative resolution against a fixed base must hold the same property.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "util/url.hpp"

namespace {

using kelvo::util::Url;

void check_idempotent(const Url& url, std::string_view input) {
  const auto again = Url::parse(url.href());
  if (!again || again->href() != url.href()) {
    std::fprintf(stderr, "not idempotent: input [%.*s] href [%s] -> %s\n", static_cast<int>(input.size()),
                 input.data(), url.href().c_str(), again ? again->href().c_str() : again.error().message.c_str());
    std::abort();
  }
  // Components must tile the serialisation.
  if (url.pathname().data() < url.href().data() ||
      url.pathname().data() + url.pathname().size() > url.href().data() + url.href().size()) {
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
