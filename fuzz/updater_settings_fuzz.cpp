// libFuzzer target: the updater settings reader on any JSON document. A block that loads must satisfy the
// endpoint rule and hold endpoints that read back as themselves; one that does not must say why.
// Built by scripts/fuzz.sh.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/updater_settings.hpp"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto block = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (block.is_discarded()) return 0;

  const auto settings = kelvo::updater::load_updater_settings(block);
  if (!settings) {
    if (settings.error().message.empty()) broken("refused without a reason", input);
    return 0;
  }
  for (const auto& endpoint : settings->endpoints) {
    if (!settings->dangerous_insecure_transport_protocol && !endpoint.is_https()) {
      broken("plain endpoint accepted without the switch", endpoint.href());
    }
    const auto again = kelvo::net::Url::parse(endpoint.href());
    if (!again || again->href() != endpoint.href()) broken("endpoint does not read back", endpoint.href());
  }
  (void)settings->install_mode();
  return 0;
}
