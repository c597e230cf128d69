// How the shell keeps a web view on its page source: the waiting page, its retries and their backoff, the
// patience with a slow server, 5xx answers, and the crash notice, decided without an engine.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shell/page_source_recovery.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char recovered_source[] = "http://127.0.0.1:5173/";

// A web view as the recovery sees it: what it was asked to load and show, its timers, and the log.
struct RecoveryView {
  struct Timer {
    milliseconds delay;
    std::function<void()> task;
  };
  std::vector<std::string> loads;
  std::vector<std::string> shown;
  std::vector<Timer> timers;
  std::vector<std::string> log;
  PageRecovery::Clock::time_point now{};
  PageSourceRecovery recovery{recovered_source,
                              {.load = [this](const std::string& address) { loads.push_back(address); },
                               .show = [this](const std::string& page) { shown.push_back(page); },
                               .after = [this](milliseconds delay,
                                               std::function<void()> task) { timers.push_back({delay, std::move(task)}); }},
                              [this] { return now; }};

  RecoveryView() {
    util::set_log_sink([this](util::LogLevel level, std::string_view target, std::string_view text) {
      log.push_back(std::string(util::log_level_name(level)) + " " + std::string(target) + ": " + std::string(text));
    });
  }
  ~RecoveryView() { util::set_log_sink({}); }

  // Runs the timer set last (and forgets it), as the loop would once its delay passed.
  milliseconds fire_last() {
    auto timer = std::move(timers.back());
    timers.pop_back();
    timer.task();
    return timer.delay;
  }
  // The page source is asked for and refuses.
  void refused() {
    recovery.started(recovered_source);
    EXPECT_TRUE(recovery.failed("Could not connect: Connection refused"));
  }
};

TEST(PageSourceRecovery, RetriesWaitLongerEachTimeUpTo30sAndEachTryIsMorePatient) {
  RecoveryView view;
  const int retry_seconds[] = {1, 2, 4, 8, 16, 30, 30};
  const int patience_seconds[] = {5, 10, 20, 40, 80, 120, 120};
  view.recovery.started(recovered_source);
  for (std::size_t i = 0; i < std::size(retry_seconds); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(view.timers.size(), 1u);
    EXPECT_EQ(view.timers.back().delay, seconds(patience_seconds[i])) << "the try's patience";
    view.timers.clear();
    EXPECT_TRUE(view.recovery.failed("Could not connect: Connection refused"));
    ASSERT_EQ(view.timers.size(), 1u);
    EXPECT_EQ(view.fire_last(), seconds(retry_seconds[i]));
    ASSERT_EQ(view.loads.size(), i + 1);
    EXPECT_EQ(view.loads.back(), recovered_source) << "the retry asks for the page source";
    const std::string& waiting = view.shown.back();
    EXPECT_NE(waiting.find("Retrying in " + std::to_string(retry_seconds[i]) + " s"), std::string::npos) << waiting;
    EXPECT_NE(waiting.find("Connection refused"), std::string::npos) << waiting;
    view.recovery.started(recovered_source);
  }
}

TEST(PageSourceRecovery, OnlyA5xxForThePageSourcesTopDocumentIsAFailure) {
  struct StatusCase {
    const char* address;
    int status;
    bool failure;
  };
  const StatusCase cases[] = {
      {recovered_source, 200, false}, {recovered_source, 304, false}, {recovered_source, 404, false},
      {recovered_source, 499, false}, {recovered_source, 500, true},  {recovered_source, 502, true},
      {recovered_source, 503, true},  {recovered_source, 504, true},  {recovered_source, 599, true},
      {recovered_source, 600, false}, {"http://127.0.0.1:5173/#/devices", 502, true},
      {"http://127.0.0.1:5173/other.html", 502, false}, {"http://127.0.0.1:5174/", 503, false},
  };
  for (const StatusCase& test : cases) {
    SCOPED_TRACE(std::string(test.address) + " " + std::to_string(test.status));
    RecoveryView view;
    view.recovery.started(test.address);
    EXPECT_EQ(view.recovery.answered(test.status), !test.failure);
    EXPECT_EQ(view.shown.size(), test.failure ? 1u : 0u);
    if (test.failure) {
      EXPECT_NE(view.shown[0].find("the server answered " + std::to_string(test.status)), std::string::npos);
      view.fire_last();
      EXPECT_EQ(view.loads, std::vector<std::string>{recovered_source});
    }
  }
}

TEST(PageSourceRecovery, AFailedLoadOfAnotherAddressIsThePagesBusiness) {
  RecoveryView view;
  view.recovery.started("http://127.0.0.1:5173/settings.html");
  EXPECT_FALSE(view.recovery.failed("Could not connect: Connection refused"));
  view.recovery.started("http://127.0.0.1:5173/");
  view.recovery.answered(200);
  view.recovery.loaded();
  EXPECT_FALSE(view.recovery.failed("a sub-resource's failure never comes here; after the load none counts"));
  EXPECT_TRUE(view.shown.empty());
  EXPECT_TRUE(view.loads.empty());
}

TEST(PageSourceRecovery, ASlowServerGetsTheWaitingPageAfterFiveSecondsAndAnAnswerInTimeKeepsThePage) {
  RecoveryView view;
  view.recovery.started(recovered_source);
  EXPECT_EQ(view.fire_last(), seconds(5));
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_NE(view.shown[0].find("no answer within 5 s"), std::string::npos) << view.shown[0];
  EXPECT_EQ(view.fire_last(), seconds(1));
  EXPECT_EQ(view.loads.size(), 1u);

  // The next try answers (late, but within its longer patience): its patience timer then does nothing.
  view.recovery.started(recovered_source);
  EXPECT_EQ(view.timers.back().delay, seconds(10));
  EXPECT_TRUE(view.recovery.answered(200));
  view.recovery.loaded();
  view.fire_last();
  EXPECT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.loads.size(), 1u);
}

TEST(PageSourceRecovery, ALoadAfterFailuresResetsTheBackoffAndIsLoggedOnce) {
  RecoveryView view;
  view.refused();
  view.fire_last();
  view.refused();
  EXPECT_EQ(view.timers.back().delay, seconds(2));
  view.fire_last();
  view.recovery.started(recovered_source);
  view.recovery.answered(200);
  view.recovery.loaded();
  view.recovery.loaded();  // a second finish of the same document says nothing more
  EXPECT_EQ(view.recovery.retry_delay(), seconds(1));
  EXPECT_EQ(view.recovery.patience(), seconds(5));

  const std::vector<std::string> expected = {
      "warn kelvo::page: the page source http://127.0.0.1:5173/ did not load: Could not connect: Connection refused",
      "info kelvo::page: loading the page source http://127.0.0.1:5173/ again (try 1)",
      "warn kelvo::page: the page source http://127.0.0.1:5173/ did not load: Could not connect: Connection refused",
      "info kelvo::page: loading the page source http://127.0.0.1:5173/ again (try 2)",
      "info kelvo::page: the page source http://127.0.0.1:5173/ answered again",
  };
  EXPECT_EQ(view.log, expected);

  // A later outage starts from the first delay again.
  view.refused();
  EXPECT_EQ(view.timers.back().delay, seconds(1));
}

TEST(PageSourceRecovery, TheUsersRetryIsATryOfItsOwnAndTheWaitingRetryThenDoesNothing) {
  RecoveryView view;
  view.refused();
  auto waiting_retry = std::move(view.timers.back().task);
  view.timers.clear();
  view.recovery.started(recovered_source);  // the Retry button's link
  waiting_retry();
  EXPECT_TRUE(view.loads.empty()) << "the retry that was waiting loaded the page as well";
  EXPECT_TRUE(view.recovery.failed("Could not connect: Connection refused"));
  EXPECT_EQ(view.timers.back().delay, seconds(2)) << "still failing in a row";
  // The shell's own page has no address that counts: loading it leaves the try's state alone.
  view.recovery.started("about:blank");
  view.fire_last();
  EXPECT_EQ(view.loads, std::vector<std::string>{recovered_source});
}

// A web view made anew loads the page source at once; the retry the waiting page had set does nothing, and
// nothing more is logged (the loss of the old one was).
TEST(PageSourceRecovery, ANewWebViewLoadsThePageSourceAndTheOldOnesRetryDoesNothing) {
  RecoveryView view;
  view.recovery.started("http://127.0.0.1:5173/devices");
  view.refused();
  const std::size_t logged = view.log.size();
  auto waiting_retry = std::move(view.timers.back().task);
  view.timers.clear();
  view.recovery.web_view_replaced();
  EXPECT_EQ(view.loads, std::vector<std::string>{recovered_source});
  waiting_retry();
  EXPECT_EQ(view.loads.size(), 1u) << "the old web view's retry loaded the page as well";
  EXPECT_EQ(view.log.size(), logged);
}

TEST(PageSourceRecovery, TheCrashNoticeLeadsToThePageSourceAndRetriesOnItsOwn) {
  RecoveryView view;
  view.recovery.started("http://127.0.0.1:5173/devices");  // the page went on to another address of its own
  for (int i = 0; i < 3; ++i) view.recovery.process_ended("crashed");
  EXPECT_EQ(view.loads, std::vector<std::string>(3, recovered_source)) << "a crash reloads the page source";
  EXPECT_TRUE(view.shown.empty());

  view.recovery.started("about:blank");
  view.recovery.process_ended("crashed");
  ASSERT_EQ(view.shown.size(), 1u);
  const std::string& notice = view.shown[0];
  EXPECT_NE(notice.find("The page stopped working"), std::string::npos) << notice;
  EXPECT_NE(notice.find("href=\"http://127.0.0.1:5173/\""), std::string::npos) << notice;
  EXPECT_EQ(notice.find("about:blank"), std::string::npos) << notice;
  EXPECT_NE(notice.find("Retrying in 1 s"), std::string::npos) << notice;

  // The process ends while the notice is shown: the notice comes again, still leading to the page source,
  // and waits longer; the earlier retry does nothing.
  auto earlier = std::move(view.timers.back().task);
  view.timers.clear();
  view.recovery.process_ended("killed");
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_NE(view.shown[1].find("href=\"http://127.0.0.1:5173/\""), std::string::npos);
  EXPECT_NE(view.shown[1].find("Retrying in 2 s"), std::string::npos);
  earlier();
  EXPECT_EQ(view.loads.size(), 3u);
  EXPECT_EQ(view.fire_last(), seconds(2));
  EXPECT_EQ(view.loads.size(), 4u);
  EXPECT_EQ(view.loads.back(), recovered_source);
  EXPECT_EQ(view.log.front(), "warn kelvo::page: the page process ended: crashed");
  EXPECT_EQ(view.log.back(), "info kelvo::page: loading the page source http://127.0.0.1:5173/ again (try 1)");
}

// Before its first load the web view has nothing to lose: a page process that ends then is logged, and the
// first load, once the setup has done what it waits for, brings the page. From then on an ending reloads it.
TEST(PageSourceRecovery, APageProcessThatEndsBeforeTheFirstLoadLoadsNothing) {
  RecoveryView view;
  view.recovery.process_ended("crashed");
  EXPECT_TRUE(view.loads.empty()) << "loaded before the setup was done";
  EXPECT_TRUE(view.shown.empty());
  EXPECT_TRUE(view.timers.empty());
  EXPECT_EQ(view.log, std::vector<std::string>{"warn kelvo::page: the page process ended: crashed"});
  // Asked for and not yet started (nor committed): the page source is loaded again.
  view.recovery.first_load_asked();
  view.recovery.process_ended("crashed");
  EXPECT_EQ(view.loads, std::vector<std::string>{recovered_source});
}

}  // namespace
}  // namespace kelvo::shell
