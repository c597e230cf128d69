#pragma once

// The version record of a Windows program or installer (its VS_FIXEDFILEINFO), read from the file's
// resources: what Windows shows as the product version.

#include <string_view>

#include "util/error.hpp"

namespace kelvo::release {

struct ProductVersion {
  unsigned major = 0, minor = 0, patch = 0, build = 0;
};

// The product version of the PE file `bytes`; an error names what is missing.
[[nodiscard]] Result<ProductVersion> pe_product_version(std::string_view bytes);

}  // namespace kelvo::release
