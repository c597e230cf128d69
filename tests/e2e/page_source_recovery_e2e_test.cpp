// The real program keeps its window on the page source: a server that comes up late, goes away and comes
// back, answers 502 first, or a page process that keeps ending. Each is in the log once; the waiting page is
// kept as screenshots, light and dark.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "page_server.hpp"
#include "read_file.hpp"
#include "scratch_folder.hpp"
#include "screenshot_pixel.hpp"
#include "wait_until.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string recovery_source = "http://127.0.0.1:" + std::to_string(KELVO_E2E_PORT) + "/";

// The program with a data and a state folder of its own; its log is read from the state folder.
struct RecoverySession {
  explicit RecoverySession(std::map<std::string, std::string> more = {}) : shell(start(std::move(more))) {}

  std::unique_ptr<ChildProcess> start(std::map<std::string, std::string> more) {
    more["XDG_DATA_HOME"] = data.path().string();
    more["XDG_STATE_HOME"] = state.path().string();
    return std::make_unique<ChildProcess>(KELVO_E2E_PROGRAM, std::vector<std::string>{}, more);
  }
  [[nodiscard]] std::string log() const {
    return kelvo::testing::read_file(state.path() / "com.velmarks.cms" / "logs" / "kelvo.log");
  }
  [[nodiscard]] std::size_t records(const std::string& text) const {
    const std::string all = log();
    std::size_t count = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
  }
  bool wait_for_records(const std::string& text, std::size_t count, std::chrono::milliseconds limit) const {
    return test::wait_until([&] { return records(text) >= count; }, limit);
  }

  ScratchFolder data, state;
  std::unique_ptr<ChildProcess> shell;
};

const std::string source_failed_record = " WARN kelvo::page: the page source " + recovery_source + " did not load: ";
const std::string source_retry_record = " INFO kelvo::page: loading the page source " + recovery_source + " again (try ";
const std::string source_answered_record = " INFO kelvo::page: the page source " + recovery_source + " answered again\n";

// The page loaded from the page source and its bridge answered; answers when that document began.
double expect_recovered_page(PageServer& server, const RecoverySession& session) {
  const auto seen = server.wait_for_report("recovery", 90s);
  EXPECT_TRUE(seen) << session.shell->standard_error() << session.log();
  if (!seen) return 0;
  EXPECT_EQ((*seen)["href"], recovery_source);
  EXPECT_TRUE((*seen)["version"].contains("ok")) << seen->dump();
  return (*seen)["loadedAt"].get<double>();
}

TEST(PageSourceRecovery, AServerThatComesUpLaterIsLoadedByItself) {
  RecoverySession session;
  XClient x;
  ASSERT_TRUE(x.wait_for_window("Kelvo", 60s)) << session.shell->standard_error();
  std::this_thread::sleep_for(5s);  // the panel's server starts late
  PageServer server("recovery/index.html", KELVO_E2E_PORT);
  expect_recovered_page(server, session);
  const std::string log = session.log();
  EXPECT_NE(log.find(source_failed_record + "Could not connect"), std::string::npos) << log;
  EXPECT_NE(log.find(source_retry_record), std::string::npos) << log;
  EXPECT_EQ(session.records(source_answered_record), 1u) << log;
  // One record per try, not one per second of waiting.
  EXPECT_EQ(session.records(source_failed_record), session.records(source_retry_record)) << log;
}

TEST(PageSourceRecovery, AServerThatGoesAwayMidSessionGetsTheWaitingPageThenThePageAgain) {
  RecoverySession session;
  auto server = std::make_unique<PageServer>("recovery/index.html", KELVO_E2E_PORT);
  expect_recovered_page(*server, session);
  server.reset();  // the page reloads once its server has gone, and that reload fails
  std::this_thread::sleep_for(3s);
  server = std::make_unique<PageServer>("recovery/index.html", KELVO_E2E_PORT);
  expect_recovered_page(*server, session);
  const std::string log = session.log();
  EXPECT_GE(session.records(source_failed_record + "Could not connect"), 1u) << log;
  EXPECT_GE(session.records(source_retry_record), 1u) << log;
  EXPECT_TRUE(session.wait_for_records(source_answered_record, 1, 30s)) << log;
}

// Answers that are broken or late, each retried until the page answers: a 502, an answer cut off inside its
// header, a redirect loop and a 503, each once; or answers that each take 7 s, where the first try gives up
// after 5 s for the waiting page and the next, more patient one is loaded.
TEST(PageSourceRecovery, BrokenOrSlowAnswersAreRetriedUntilThePageAnswers) {
  struct AnswersCase {
    const char* answers;                  // the page server's first answers for "/"
    std::vector<std::string> reasons;     // each logged once
    std::size_t failures;                 // and as many retries
  };
  const AnswersCase cases[] = {
      {"502,cut,loop,503", {"the server answered 502\n", "the server answered 503\n"}, 4},
      {"slow7,slow7,slow7", {"no answer within 5 s\n"}, 1},
  };
  for (const AnswersCase& test : cases) {
    SCOPED_TRACE(test.answers);
    RecoverySession session;
    setenv("KELVO_FIRST_ANSWERS", test.answers, 1);
    PageServer server("recovery/index.html", KELVO_E2E_PORT);
    unsetenv("KELVO_FIRST_ANSWERS");
    expect_recovered_page(server, session);
    const std::string log = session.log();
    for (const auto& reason : test.reasons) EXPECT_EQ(session.records(source_failed_record + reason), 1u) << log;
    EXPECT_EQ(session.records(source_failed_record), test.failures) << log;
    EXPECT_EQ(session.records(source_retry_record), test.failures) << log;
    EXPECT_TRUE(session.wait_for_records(source_answered_record, 1, 30s)) << log;
  }
}

// The shell's web processes: its descendants of WebKit's page process.
std::vector<pid_t> recovery_web_processes(pid_t shell) {
  std::vector<pid_t> found, parents{shell};
  for (std::size_t next = 0; next < parents.size() && next < 64; ++next) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = kelvo::testing::read_file(entry.path() / "stat");
      const auto close = stat.rfind(')');
      if (close == std::string::npos || close + 4 >= stat.size()) continue;
      const pid_t parent = std::atoi(stat.c_str() + close + 4);
      if (parent != parents[next]) continue;
      const pid_t pid = std::stoi(name);
      parents.push_back(pid);
      if (stat.find("(WebKitWebProces") != std::string::npos) found.push_back(pid);
    }
  }
  return found;
}

TEST(PageSourceRecovery, ThePageProcessThatKeepsEndingGetsTheNoticeWhichLeadsBackToThePageSource) {
  RecoverySession session;
  PageServer server("recovery/index.html", KELVO_E2E_PORT);
  double loaded_at = expect_recovered_page(server, session);
  const std::string ended = " WARN kelvo::page: the page process ended: it crashed\n";
  for (std::size_t kill_count = 1; kill_count <= 4; ++kill_count) {
    SCOPED_TRACE(kill_count);
    const auto processes = recovery_web_processes(session.shell->pid());
    ASSERT_FALSE(processes.empty());
    for (const pid_t pid : processes) kill(pid, SIGKILL);
    // Three times the page is loaded again at once; the fourth time the notice says so and loads the page
    // source after a second. Each time it is a new document.
    const double reloaded_at = expect_recovered_page(server, session);
    EXPECT_GT(reloaded_at, loaded_at);
    loaded_at = reloaded_at;
    EXPECT_TRUE(session.wait_for_records(ended, kill_count, 30s)) << session.log();
  }
  const std::string log = session.log();
  EXPECT_EQ(session.records(ended), 4u) << log;
  EXPECT_EQ(session.records(source_retry_record + "1)\n"), 1u) << "the notice's own try\n" << log;
}

TEST(PageSourceRecovery, TheWaitingPageFollowsTheSystemsLightOrDarkSetting) {
  struct ThemeCase {
    const char* name;
    bool dark;
    const char* background;  // the page's, as the stylesheet of the shell's own pages sets it
  };
  for (const ThemeCase& theme : {ThemeCase{"light", false, "srgb(244,245,247)"},
                                 ThemeCase{"dark", true, "srgb(22,25,30)"}}) {
    SCOPED_TRACE(theme.name);
    ScratchFolder config;
    fs::create_directories(config.path() / "gtk-3.0");
    std::ofstream(config.path() / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-application-prefer-dark-theme=" << (theme.dark ? 1 : 0) << "\n";
    RecoverySession session({{"XDG_CONFIG_HOME", config.path().string()}});
    XClient x;
    const auto window = x.wait_for_window("Kelvo", 60s);
    ASSERT_TRUE(window) << session.shell->standard_error();
    const std::string screenshot = std::string(KELVO_WAITING_PAGE_SCREENSHOT) + "-" + theme.name + ".png";
    std::string corner;
    for (int attempt = 0; attempt < 100 && corner != theme.background; ++attempt) {
      ChildProcess import("/usr/bin/import", {"-window", std::to_string(*window), screenshot});
      ASSERT_EQ(import.wait_for_exit(30s), 0) << import.standard_error();
      corner = screenshot_pixel(screenshot, 5, 5);
    }
    EXPECT_EQ(corner, theme.background) << "see " << screenshot;
    x.request_close(*window);
    EXPECT_EQ(session.shell->wait_for_exit(30s), 0) << session.shell->standard_error();
  }
}

}  // namespace
}  // namespace kelvo::e2e
