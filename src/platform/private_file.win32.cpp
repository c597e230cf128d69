#include <cstdio>

#include "platform/private_file.hpp"

namespace kelvo::platform {

// "N": the C runtime opens the handle as not inheritable.
std::FILE* open_private_for_appending(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"abN"); }

}  // namespace kelvo::platform
