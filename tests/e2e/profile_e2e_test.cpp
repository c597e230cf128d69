// The profile and the log as a long-running station meets them: a damaged cookie store is moved aside with
// a dated name and cookies work again; a profile or log folder that cannot be written is logged and told
// once, and the shell runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "page_server.hpp"
#include "log_lines.hpp"
#include "read_file.hpp"
#include "scratch_folder.hpp"
#include "test_folder.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using kelvo::testing::lines_with;
using kelvo::testing::read_file;
using kelvo::testing::write_test_file;

// These tests prepare a bad profile or log folder first, then start the page server and the shell
// on it. What the shell did is read from the page's report, the files it left and its
// `kelvo::storage` records, of which there must be exactly one. The damaged-store test finds that
// record in the log file, the unwritable-folder test on standard error. `ProfileShell` ends a run
// by closing the window, so an exit code of 0 also shows that the shell got through the trouble.
constexpr char notice_title[] = "Kelvo cannot save its data";

// The shell with its own data and state folders.
struct ProfileShell {
  ChildProcess shell;
  XClient x;
  // `program` can be a wrapper that ends up executing the shell; it gets the same two folders
  // through its environment.
  ProfileShell(const fs::path& data, const fs::path& state, const std::string& program = KELVO_E2E_PROGRAM,
               const std::vector<std::string>& arguments = {})
      : shell(program, arguments, {{"XDG_DATA_HOME", data.string()}, {"XDG_STATE_HOME", state.string()}}) {}
  // Gives -1 when no window came and -2 when the shell was still running 30 s after the close
  // request, so a comparison with 0 fails for both.
  int close_and_wait() {
    const auto window = x.wait_for_window("Kelvo", 60s);
    if (!window) return -1;
    x.request_close(*window);
    return shell.wait_for_exit(30s).value_or(-2);
  }
};

TEST(Profile, ADamagedCookieStoreIsMovedAsideAndCookiesAreKeptAgain) {
  ScratchFolder data, state;
  const fs::path profile = data.path() / "com.velmarks.cms";
  const std::string garbage(5000, 'k');
  write_test_file(profile / "cookies.sqlite", garbage);
  // SQLite finds a journal by the store's name, so one left behind would sit beside the new store;
  // it has to move along.
  write_test_file(profile / "cookies.sqlite-wal", "an old journal");
  PageServer pages("profile/cookie.html", KELVO_E2E_PORT);

  {
    // This run is in a block of its own so that the shell has ended before its files are examined
    // and before the second run opens the same profile.
    ProfileShell run(data.path(), state.path());
    const auto seen = pages.wait_for_report("cookie", 60s);
    ASSERT_TRUE(seen) << run.shell.standard_error();
    EXPECT_EQ((*seen)["before"], "");
    EXPECT_EQ((*seen)["after"], "kelvo-kept=yes");
    EXPECT_EQ(run.close_and_wait(), 0) << run.shell.standard_error();
  }
  std::vector<std::string> aside;
  for (const auto& entry : fs::directory_iterator(profile)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".damaged-") != std::string::npos) aside.push_back(name);
  }
  // '-' sorts before '.', so the journal's "cookies.sqlite-wal.damaged-..." comes first and the
  // store's "cookies.sqlite.damaged-..." second.
  std::sort(aside.begin(), aside.end());
  ASSERT_EQ(aside.size(), 2u);
  const std::regex dated(R"(cookies\.sqlite\.damaged-\d{8}T\d{6}Z)");
  EXPECT_TRUE(std::regex_match(aside[1], dated)) << aside[1];
  // Cutting the 14 characters of "cookies.sqlite" off the store's new name leaves ".damaged-" and
  // the time; the journal must carry the very same ending, so that the two can be matched up
  // later.
  EXPECT_EQ(aside[0], "cookies.sqlite-wal" + aside[1].substr(std::string("cookies.sqlite").size()));
  EXPECT_EQ(read_file(profile / aside[1]), garbage) << "moved, not rewritten";
  // The length 16 is given because the header ends in a NUL, which a plain string literal would
  // lose.
  EXPECT_TRUE(read_file(profile / "cookies.sqlite").starts_with(std::string("SQLite format 3\0", 16)))
      << "the engine made a new store";

  const std::string log = read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log");
  const auto records = lines_with(log, " kelvo::storage: ");
  ASSERT_EQ(records.size(), 1u) << log;
  EXPECT_NE(records[0].find(" ERROR kelvo::storage: the profile's cookie store " + (profile / "cookies.sqlite").string() +
                            " is damaged (it does not start with a database header): moved it aside to " +
                            (profile / aside[1]).string() + "; "),
            std::string::npos)
      << records[0];

  // The same folders again: the cookie must come from the store made in the first run, and a
  // single record after both runs means that this store was not taken for damaged.
  ProfileShell second(data.path(), state.path());
  const auto seen = pages.wait_for_report("cookie", 60s);
  ASSERT_TRUE(seen) << second.shell.standard_error();
  EXPECT_EQ((*seen)["before"], "kelvo-kept=yes") << "the new store keeps cookies";
  EXPECT_EQ(second.close_and_wait(), 0);
  EXPECT_EQ(lines_with(read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log"), " kelvo::storage: ").size(),
            1u);
}

// `FileInPlace` puts a plain file at the folder's path, so the folder cannot be made; with
// `ReadOnlyMount` the folder exists but refuses writes.
enum class Blocked { FileInPlace, ReadOnlyMount };

struct UnwritableFolderCase {
  std::string name;
  bool profile;  // else the log folder
  Blocked how;
};

TEST(Profile, AFolderThatCannotBeWrittenIsLoggedAndToldOnceAndTheShellRunsOn) {
  for (const UnwritableFolderCase& row : std::vector<UnwritableFolderCase>{
           {"a file where the profile folder should be", true, Blocked::FileInPlace},
           {"a file where the log folder should be", false, Blocked::FileInPlace},
           {"the profile folder on a read-only mount", true, Blocked::ReadOnlyMount},
           {"the log folder on a read-only mount", false, Blocked::ReadOnlyMount},
       }) {
    SCOPED_TRACE(row.name);
    ScratchFolder data, state;
    const fs::path home = row.profile ? data.path() : state.path();
    // The log folder lies one level deeper, under the state folder; the home that is not blocked
    // stays writable.
    const fs::path blocked = row.profile ? home / "com.velmarks.cms" : home / "com.velmarks.cms" / "logs";
    std::string program = KELVO_E2E_PROGRAM;
    std::vector<std::string> arguments;
    if (row.how == Blocked::FileInPlace) {
      write_test_file(blocked, "in the way");
    } else {
      // Root writes through permissions, not through a read-only mount; it is made in a namespace of the
      // shell's own.
      if (!fs::exists("/usr/bin/unshare")) GTEST_SKIP() << "no unshare to make a private read-only mount";
      // Made before the mount, as nothing can be created under it afterwards.
      fs::create_directories(blocked);
      program = "/usr/bin/unshare";
      // `sh -c` takes the first argument after the script as `$0`, here the home to mount over
      // itself, and the next as `$1`, the program. Passed this way, paths need no quoting inside
      // the script. `&&` keeps the shell from starting on a writable folder if the mount fails,
      // and `exec` puts it in place of sh, so that the exit code waited for is its own.
      arguments = {"-m", "/bin/sh", "-c", R"(mount --bind -o ro "$0" "$0" && exec "$1")", home.string(),
                   KELVO_E2E_PROGRAM};
    }
    PageServer pages("storage/index.html", KELVO_E2E_PORT);
    ProfileShell run(data.path(), state.path(), program, arguments);

    const auto seen = pages.wait_for_report("storage", 60s);
    ASSERT_TRUE(seen) << run.shell.standard_error();
    EXPECT_EQ((*seen)["visitsBefore"], 0);
    EXPECT_NE((*seen)["cookie"].get<std::string>().find("kelvo-visit=1"), std::string::npos) << seen->dump();
    EXPECT_TRUE(run.x.wait_for_window(notice_title, 30s)) << "no notice";
    EXPECT_EQ(run.x.windows_titled(notice_title).size(), 1u);

    // The record reaches standard error whichever folder it is (the log's own file cannot take it).
    const std::string reported = run.shell.standard_error();
    const auto records = lines_with(reported, " kelvo::storage: ");
    ASSERT_EQ(records.size(), 1u) << reported;
    // The text stops at the bracket: leaving out the reason lets one expectation serve both ways
    // of blocking.
    const std::string expected = row.profile ? " ERROR kelvo::storage: the profile folder " + blocked.string() +
                                                   " cannot be written ("
                                             : " ERROR kelvo::storage: the log folder " + blocked.string() +
                                                   " cannot be written (";
    EXPECT_NE(records[0].find(expected), std::string::npos) << records[0];
    EXPECT_EQ(run.close_and_wait(), 0) << reported;
    if (row.how == Blocked::FileInPlace) {
      // The shell has ended by now, so this is the file's final state: it was neither replaced nor
      // written to.
      EXPECT_EQ(read_file(blocked), "in the way");
    }
    if (row.profile) {
      // Where `blocked` is a plain file, a path below it simply counts as absent; `exists` does
      // not throw for it.
      EXPECT_FALSE(fs::exists(blocked / "cookies.sqlite")) << "the run's profile is in memory";
    }
  }
}

}  // namespace
}  // namespace kelvo::e2e
