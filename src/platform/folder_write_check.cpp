/*
 * Tries out a folder by making it, writing a randomly named probe file and removing that again,
 * stopping at the first step that fails.
 */
#include "platform/folder_write_check.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/random.hpp"
#include "platform/temp_folder.hpp"

namespace kelvo::platform {

Result<void> check_folder_writable(const std::filesystem::path& folder) {
  std::error_code error;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) return fail("cannot make the folder: " + error.message());
  if (!std::filesystem::is_directory(folder, error)) return fail("it is not a folder");
  auto name = random_text("abcdefghijklmnopqrstuvwxyz0123456789", 12);
  if (!name) return error_of(name);
  const std::filesystem::path probe = folder / (".kelvo-write-check-" + *name);
  // A few blocks' worth: a disk without room for them cannot keep a cookie either.
  const std::array<std::uint8_t, 16 * 1024> bytes{};
  auto written = write_new_file(probe, bytes);
  // Removed before the result is looked at, so that a partly written probe goes too; a failed
  // removal does not change the answer.
  std::filesystem::remove(probe, error);
  if (!written) return fail("cannot write a file in it: " + written.error().message);
  return {};
}

}  // namespace kelvo::platform
