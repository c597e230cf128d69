#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell {

// Page files served under the shell's internal origin, keyed by path without a leading "/".
struct EmbeddedAssets {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
};

struct FoundAsset {
  std::string path;
  const std::vector<std::uint8_t>* bytes = nullptr;
};

// The file a request path names: the path itself, then with ".html", then as a folder's "index.html",
// last the root "index.html". Nothing when none of these is embedded.
std::optional<FoundAsset> find_asset(const EmbeddedAssets& assets, std::string_view request_path);

}  // namespace kelvo::shell
