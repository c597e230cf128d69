// What lasts one run: each run's own folder in the profile, earlier runs' folders removed, and the mark of a
// profile left clear at the end of a run, which only the next start sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shell/run_storage.hpp"
#include "test_folder.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using kelvo::testing::TestFolder;
using kelvo::testing::write_test_file;

TEST(RunStorage, EachRunHasAFolderOfItsOwnInTheProfile) {
  const TestFolder profile("run-storage");
  const fs::path first = new_run_folder(profile.path()), second = new_run_folder(profile.path());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), runs_folder(profile.path()));
  EXPECT_EQ(runs_folder(profile.path()).parent_path(), profile.path());
}

TEST(RunStorage, EarlierRunsAndWhereEarlierVersionsKeptTheirKindsGoTheRestStays) {
  const TestFolder profile("run-storage");
  const fs::path current = new_run_folder(profile.path()), earlier = new_run_folder(profile.path());
  write_test_file(current / "serviceworkers" / "registrations", "this run's");
  write_test_file(earlier / "serviceworkers" / "registrations", "an earlier run's");
  write_test_file(profile.path() / "serviceworkers" / "registrations", "an earlier version's");
  write_test_file(profile.path() / "localstorage" / "kept", "the page's own");
  leave_clean_end_mark(profile.path());

  remove_earlier_runs_now(profile.path(), current, {profile.path() / "serviceworkers", profile.path() / "absent"});

  EXPECT_TRUE(fs::exists(current / "serviceworkers" / "registrations"));
  EXPECT_FALSE(fs::exists(earlier));
  EXPECT_FALSE(fs::exists(profile.path() / "serviceworkers"));
  EXPECT_TRUE(fs::exists(profile.path() / "localstorage" / "kept"));
  EXPECT_TRUE(take_clean_end_mark(profile.path())) << "the mark is no run's folder";
}

TEST(RunStorage, TheMarkOfAProfileLeftClearIsSeenByOneStartOnly) {
  const TestFolder profile("run-storage");
  EXPECT_FALSE(take_clean_end_mark(profile.path())) << "a profile no run has ended in";
  leave_clean_end_mark(profile.path());
  EXPECT_TRUE(take_clean_end_mark(profile.path()));
  EXPECT_FALSE(take_clean_end_mark(profile.path())) << "a run that started after it and was killed left none";
  leave_clean_end_mark(profile.path());
  leave_clean_end_mark(profile.path());
  EXPECT_TRUE(take_clean_end_mark(profile.path()));
}

}  // namespace
}  // namespace kelvo::shell
