// The profile's storage bound: the engine's per-origin share of a volume, and the shell's own measure of a
// profile folder on real files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shell/site_storage_bound.hpp"
#include "test_folder.hpp"

namespace kelvo::shell {
namespace {

using kelvo::testing::TestFolder;
using kelvo::testing::write_test_file;

TEST(SiteStorageBound, TheEngineShareOfAVolumeIsTheOriginQuota) {
  constexpr std::uint64_t tebibyte = std::uint64_t{1} << 40;
  struct Case {
    std::uint64_t capacity;
    double share;
  };
  for (const Case& volume : {Case{tebibyte, static_cast<double>(origin_storage_bytes) / tebibyte},
                             Case{0, static_cast<double>(origin_storage_bytes) / tebibyte},  // unknown
                             Case{4 * origin_storage_bytes, 0.25}, Case{origin_storage_bytes / 2, 1.0}}) {
    EXPECT_DOUBLE_EQ(origin_storage_ratio(volume.capacity), volume.share) << volume.capacity;
  }
}

TEST(SiteStorageBound, AProfileIsMeasuredByItsFilesAndOverTheBoundPastIt) {
  const TestFolder profile("site-storage");
  write_test_file(profile.path() / "cookies.sqlite", std::string(1000, 'c'));
  write_test_file(profile.path() / "storage" / "a" / "b" / "IndexedDB.sqlite3", std::string(24, 'i'));
  const ProfileSize size = measure_profile(profile.path());
  EXPECT_EQ(size.bytes, 1024u);
  EXPECT_TRUE(size.complete);
  // The bound is on what the profile gained since the last clearing, the page source's data aside.
  const ProfileSize kept{.bytes = 100 * 1024 * 1024};
  EXPECT_FALSE(profile_over_bound(size, {}));
  EXPECT_FALSE(profile_over_bound({.bytes = kept.bytes + profile_growth_bytes}, kept));
  EXPECT_TRUE(profile_over_bound({.bytes = kept.bytes + profile_growth_bytes + 1}, kept));
  EXPECT_TRUE(profile_over_bound({.bytes = 0, .complete = false}, kept)) << "a profile grown too large to walk";
  EXPECT_FALSE(profile_over_bound({.bytes = 0, .complete = false}, {.bytes = 0, .complete = false}))
      << "a page source too large to walk is not cleared for again and again";
  EXPECT_EQ(measure_profile(profile.path() / "missing").bytes, 0u);
}

}  // namespace
}  // namespace kelvo::shell
