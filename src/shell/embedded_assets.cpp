/*
 * Turns a request path into one of the embedded page files: the path is percent-decoded, stripped
 * of outer slashes and tried against the map under successively looser names.
 */
#include "shell/embedded_assets.hpp"

namespace kelvo::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: in `a%4` the test 1 + 2 < 3 fails, so the `%` is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

}  // namespace

std::optional<FoundAsset> find_asset(const EmbeddedAssets& assets, std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string path = percent_decode(request_path);
  while (path.starts_with('/')) path.erase(0, 1);
  if (path.empty()) path = "index.html";
  for (const std::string& candidate : {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (const auto it = assets.files.find(candidate); it != assets.files.end()) {
      // The pointer refers into `assets`, so the result must not outlive that map's entry.
      return FoundAsset{candidate, &it->second};
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::shell
