#include "updater/platform_key.hpp"

#include <algorithm>

namespace kelvo::updater {
namespace {

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view text) {
  return std::ranges::find(names, text) != names.end();
}

}  // namespace

bool is_platform_key(std::string_view key) {
  const auto first = key.find('-');
  if (first == std::string_view::npos || !one_of(os_names, key.substr(0, first))) return false;
  const std::string_view rest = key.substr(first + 1);
  // "x86_64" holds no dash, so the architecture ends at the next one.
  const auto second = rest.find('-');
  if (!one_of(arch_names, rest.substr(0, second))) return false;
  return second == std::string_view::npos || one_of(bundle_kinds, rest.substr(second + 1));
}

}  // namespace kelvo::updater
