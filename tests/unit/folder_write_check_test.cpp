// Asking whether a folder can be written, by writing: on Linux and, under Wine, on Windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/folder_write_check.hpp"
#include "test_folder.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::platform::check_folder_writable;

// The folder wanted is two levels below one that exists, so the check must make "a" as well as
// "b".
TEST(FolderWriteCheck, AMissingFolderIsMadeAndLeftEmpty) {
  kelvo::testing::TestFolder folder("write-check");
  const fs::path nested = folder.path() / "a" / "b";
  // When the assertion fails, the check runs a second time just to print its reason. That is
  // harmless here because a repeat has the same folder to make and probe.
  ASSERT_TRUE(check_folder_writable(nested)) << check_folder_writable(nested).error().message;
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(fs::is_empty(nested)) << "the written file is removed";
}

TEST(FolderWriteCheck, AFileWhereTheFolderShouldBeFails) {
  kelvo::testing::TestFolder folder("write-check-file");
  kelvo::testing::write_test_file(folder.path() / "profile", "a file");
  // The second path runs through the file, so its parent can never become a folder.
  for (const fs::path& wanted : {folder.path() / "profile", folder.path() / "profile" / "logs"}) {
    const auto checked = check_folder_writable(wanted);
    ASSERT_FALSE(checked) << wanted;
    EXPECT_FALSE(checked.error().message.empty());
  }
}

}  // namespace
