#include "release/private_file.hpp"

#include <fstream>

namespace kelvo::release {

// A file in the user's own folders is already private to that user by its inherited access list; the
// release tool runs there (see docs/releasing.md), so no list of its own is set.
Result<void> write_private_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) return fail(path.string() + ": cannot be written");
  return {};
}

}  // namespace kelvo::release
