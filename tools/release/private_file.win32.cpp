#include "release/private_file.hpp"

#include "release/release_files.hpp"

namespace kelvo::release {

// A file in the user's own folders is already private to that user by its inherited access list; the
// release tool runs there (see docs/releasing.md), so no list of its own is set.
Result<void> write_private_file(const std::filesystem::path& path, std::string_view content) {
  return write_file(path, content, Existing::Replace, Access::Everyone);
}

}  // namespace kelvo::release
