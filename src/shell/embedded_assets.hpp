#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvo::shell {

// Page files served under the shell's internal origin, keyed by path without a leading "/".
struct EmbeddedAssets {
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
};

}  // namespace kelvo::shell
