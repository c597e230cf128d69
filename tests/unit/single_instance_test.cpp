// Who runs on a profile: the first start keeps it, a later one hands over, a relaunch waits for the old one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "single_instance.hpp"

namespace kelvo {
namespace {

// Only the pointer matters to the decision, so this lock holds nothing and drops the callback it
// is given.
struct HeldLock final : platform::InstanceLock {
  void on_show_requested(std::function<void()>) override {}
};

struct InstanceCase {
  std::string name;
  bool relaunched;
  int held_for;   // tries on which another process still holds the lock (-1: always)
  bool refused;   // the system gives no lock at all
  bool runs;      // this start goes on with the lock
  bool hands_over;
  int sleeps;
  friend void PrintTo(const InstanceCase& row, std::ostream* out) { *out << row.name; }
};

class InstanceDecision : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(InstanceDecision, DecidesWhoRunsOnTheProfile) {
  const InstanceCase& row = GetParam();
  int tries = 0, asked = 0, sleeps = 0;
  InstanceLockSeams seams{
      .try_lock = [&](const std::string& name) -> Result<std::unique_ptr<platform::InstanceLock>> {
        EXPECT_EQ(name, "app-0123");
        if (row.refused) return fail("no private folder");
        // The count goes up only on rows with a limit. With 3, the tries numbered 0, 1 and 2 find
        // the lock held and the fourth gets it, so the claim sleeps three times.
        const bool held = row.held_for < 0 || tries++ < row.held_for;
        // A null lock is a success that means another process holds it; a refusal by the system is
        // an error instead, and leads to no handover.
        if (held) return nullptr;
        return std::make_unique<HeldLock>();
      },
      .ask_to_show = [&](const std::string&) -> Result<void> {
        ++asked;
        return {};
      },
      .sleep = [&](std::chrono::milliseconds) { ++sleeps; },
  };
  const InstanceClaim claim = claim_instance("app-0123", row.relaunched, seams);
  EXPECT_EQ(claim.lock != nullptr, row.runs);
  EXPECT_EQ(claim.handed_over, row.hands_over);
  EXPECT_EQ(asked, row.hands_over ? 1 : 0);
  // Sleeps are counted, not slept, so the relaunch that gives up after 100 waits takes no real
  // time.
  EXPECT_EQ(sleeps, row.sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, InstanceDecision,
    ::testing::Values(
        InstanceCase{"first", false, 0, false, true, false, 0},
        InstanceCase{"second", false, -1, false, false, true, 0},
        InstanceCase{"relaunch_after_the_old_one_ended", true, 3, false, true, false, 3},
        InstanceCase{"relaunch_while_the_old_one_stays", true, -1, false, false, true, 100},
        InstanceCase{"no_lock_to_be_had", false, 0, true, false, false, 0}),
    [](const auto& row) { return row.param.name; });

TEST(InstanceName, NamesEachProfileOnceAndFitsAnyObjectName) {
  const std::string name = instance_name("com.velmarks.cms", "/home/ana/.local/share/com.velmarks.cms");
  // Both spellings name the same folder, so they must give the same name, or two starts could each
  // keep one profile.
  EXPECT_EQ(name, instance_name("com.velmarks.cms", "/home/ana/.local/share/./com.velmarks.cms"));
  EXPECT_NE(name, instance_name("com.velmarks.cms", "/home/ben/.local/share/com.velmarks.cms"));
  EXPECT_TRUE(name.starts_with("com.velmarks.cms-")) << name;
  EXPECT_EQ(name.size(), std::string("com.velmarks.cms-").size() + 16);

  const std::string odd = instance_name("a/b\\c: " + std::string(300, 'x'), "/p");
  // A long identifier is cut to 64 characters; the dash and the 16 characters that tell profiles
  // apart come after the cut and are kept whole.
  EXPECT_EQ(odd.size(), 64u + 1 + 16);
  EXPECT_EQ(odd.find_first_of("/\\: "), std::string::npos) << odd;
}

}  // namespace
}  // namespace kelvo
