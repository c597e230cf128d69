// One instance per profile: a second start shows the first instead of opening the profile again.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "window_manager.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;

// Counts matches that do not overlap, since the search resumes behind each one: "aa" in "aaa"
// gives 1. The part must not be empty, or the search would never move on.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(Instance, ASecondStartShowsTheFirstWindowAndEndsWithZeroLeavingTheProfileAlone) {
  WindowManager manager;
  ScratchFolder data;
  // Each start in this test gets this same data folder, which is what makes them share one
  // profile.
  const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data.path().string()}};
  PageServer server("instance/storage.html", KELVO_E2E_PORT);
  ChildProcess first(KELVO_E2E_PROGRAM, {}, environment);
  const auto started = server.wait_for_report("instance", 60s);
  ASSERT_TRUE(started) << first.standard_error();
  // The scratch folder is new, so the page must find nothing stored by an earlier run; the last
  // check of this test relies on that.
  EXPECT_TRUE((*started)["before"].is_null());
  XClient x;
  std::optional<Window> window;
  ASSERT_TRUE(wait_until([&] {
    const auto found = x.managed_windows_titled("Kelvo");
    if (found.size() == 1) window = found.front();
    return window.has_value();
  }, 30s));
  // Minimized and no longer active, the window can pass the later check only if something brings
  // it back. Without the wait, that check could succeed on the state from before.
  x.minimize(*window);
  ASSERT_TRUE(wait_until([&] { return x.minimized(*window) && x.active_window() != window; }, 30s));

  ChildProcess second(KELVO_E2E_PROGRAM, {}, environment);
  EXPECT_EQ(second.wait_for_exit(30s), 0) << second.standard_error();
  EXPECT_EQ(count_of(second.standard_error(), "INFO kelvo::instance: another instance is running: handing over\n"), 1u)
      << second.standard_error();
  EXPECT_TRUE(wait_until([&] { return x.active_window() == window && !x.minimized(*window); }, 30s))
      << first.standard_error();
  // The same single window id shows that the second start added no window of its own.
  EXPECT_EQ(x.managed_windows_titled("Kelvo"), std::vector<Window>{*window});
  EXPECT_TRUE(wait_until(
      [&] { return first.standard_error().find("INFO kelvo::instance: brought the window forward for a second launch\n") !=
                   std::string::npos; },
      30s))
      << first.standard_error();

  // The first must be gone before the third starts, or the third would hand over to it and exit
  // instead of loading the page.
  x.request_close(*window);
  EXPECT_EQ(first.wait_for_exit(30s), 0);
  // The next start finds what the first left, and only that.
  ChildProcess third(KELVO_E2E_PROGRAM, {}, environment);
  const auto next = server.wait_for_report("instance", 60s);
  ASSERT_TRUE(next) << third.standard_error();
  // The third start reads back the token the first reported, so the second start in between did
  // not replace it.
  EXPECT_EQ((*next)["before"], (*started)["token"]);
}

TEST(Instance, TheLockOfACrashedInstanceIsTakenOverAndServesTheNextStart) {
  ScratchFolder data;
  const std::map<std::string, std::string> environment{{"XDG_DATA_HOME", data.path().string()}};
  PageServer server("instance/storage.html", KELVO_E2E_PORT);
  {
    ChildProcess crashed(KELVO_E2E_PROGRAM, {}, environment);
    ASSERT_TRUE(server.wait_for_report("instance", 60s)) << crashed.standard_error();
    // SIGKILL cannot be caught, so the program gets no chance to release or tidy up anything
    // itself. The wait that follows makes sure it has ended before the next start.
    kill(crashed.pid(), SIGKILL);
    ASSERT_TRUE(crashed.wait_for_exit(30s));
  }
  ChildProcess first(KELVO_E2E_PROGRAM, {}, environment);
  // A report from the page shows that this start opened the profile itself rather than handing
  // over.
  ASSERT_TRUE(server.wait_for_report("instance", 60s)) << first.standard_error();
  ChildProcess second(KELVO_E2E_PROGRAM, {}, environment);
  EXPECT_EQ(second.wait_for_exit(30s), 0) << second.standard_error();
  EXPECT_TRUE(wait_until(
      [&] { return first.standard_error().find("brought the window forward for a second launch") != std::string::npos; },
      30s))
      << first.standard_error();
}

TEST(Instance, StartsOnOtherProfilesRunSideBySide) {
  ScratchFolder one, other;
  PageServer server("instance/storage.html", KELVO_E2E_PORT);
  ChildProcess first(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", one.path().string()}});
  // Both programs report under one name to one server, so the first report is awaited before the
  // second program starts; that ties each report to its program.
  ASSERT_TRUE(server.wait_for_report("instance", 60s)) << first.standard_error();
  ChildProcess second(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", other.path().string()}});
  ASSERT_TRUE(server.wait_for_report("instance", 60s)) << second.standard_error();
  // With a zero timeout this only looks: no exit code means the program is still running.
  EXPECT_FALSE(first.wait_for_exit(0ms));
  EXPECT_FALSE(second.wait_for_exit(0ms));
}

}  // namespace
}  // namespace kelvo::e2e
