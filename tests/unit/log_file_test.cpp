// The log file's cap and its one rotated file, on the real file system.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "util/log_file.hpp"
#include "read_file.hpp"

namespace {

namespace fs = std::filesystem;

using kelvo::testing::read_file;

class LogFileTest : public ::testing::Test {
 protected:
  LogFileTest() {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("kelvo-log-file-test-" + std::to_string(stamp));
    fs::remove_all(root_);
  }
  ~LogFileTest() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(LogFileTest, CreatesItsFolderAndAppendsToWhatIsThere) {
  const fs::path path = root_ / "deep" / "logs" / "kelvo.log";
  {
    auto file = kelvo::util::LogFile::open(path, 1000);
    ASSERT_TRUE(file) << file.error().message;
    (*file)->append("first");
  }
  auto again = kelvo::util::LogFile::open(path, 1000);
  ASSERT_TRUE(again);
  (*again)->append("second");
  EXPECT_EQ(read_file(path), "first\nsecond\n");
  EXPECT_FALSE(fs::exists((*again)->rotated_path()));
}

TEST_F(LogFileTest, KeepsUnderItsCapWithOneRotatedFile) {
  const fs::path path = root_ / "kelvo.log";
  auto file = kelvo::util::LogFile::open(path, 20);
  ASSERT_TRUE(file);
  // Each record is 10 bytes with its line break: two fill the file, the third starts a new one.
  struct Step {
    std::string record;
    std::string current;
    std::string rotated;  // "-" while there is none
  };
  const Step steps[] = {
      {"record-01", "record-01\n", "-"},
      {"record-02", "record-01\nrecord-02\n", "-"},
      {"record-03", "record-03\n", "record-01\nrecord-02\n"},
      {"record-04", "record-03\nrecord-04\n", "record-01\nrecord-02\n"},
      {"record-05", "record-05\n", "record-03\nrecord-04\n"},  // the oldest file is gone
      {"a record far longer than the cap", "a record far longer\n", "record-05\n"},
  };
  for (const Step& step : steps) {
    (*file)->append(step.record);
    EXPECT_EQ(read_file(path), step.current) << step.record;
    EXPECT_EQ(fs::exists((*file)->rotated_path()) ? read_file((*file)->rotated_path()) : "-", step.rotated) << step.record;
    EXPECT_LE(fs::file_size(path), 20u);
  }
}

TEST_F(LogFileTest, AFolderThatCannotBeMadeIsAnError) {
  fs::create_directories(root_);
  std::ofstream(root_ / "taken") << "a file where the folder would go";
  EXPECT_FALSE(kelvo::util::LogFile::open(root_ / "taken" / "kelvo.log", 1000));
}

}  // namespace
