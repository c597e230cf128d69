// The program from entry to exit: every way it ends and the code it ends with.
#include <gtest/gtest.h>

#include "startup.hpp"
#include "system_end.hpp"
#include "fake_event_loop.hpp"

namespace kelvo {
namespace {

using testing::FakeEventLoop;

// The exit code starts at -1 and is replaced by what the program returns.
struct Outcome {
  int exit_code = -1;
  std::string standard_error;
};

// Starts the program with a headless loop; `drive` runs inside the loop once the windows exist.
class StartupTest : public ::testing::Test {
 protected:
  FakeEventLoop* loop = nullptr;  // valid only while the program runs
  // Shared with the loop, so it can still be read after the program has destroyed the loop. It is
  // null until a loop has been made.
  std::shared_ptr<FakeEventLoop::Journal> journal;
  bool loop_made = false;
  StartupSeams seams;

  void SetUp() override {
    seams.become_dpi_aware = [] {};  // the test process keeps its own
    seams.make_loop = [this]() -> Result<std::unique_ptr<shell::EventLoop>> {
      loop_made = true;
      auto made = std::make_unique<FakeEventLoop>();
      loop = made.get();
      journal = made->journal;
      return made;
    };
  }

  // Runs the whole program once and returns its exit code and error output. It wraps a copy of the
  // seams, so a test can call it several times without earlier drives piling up, and a loop
  // factory the test has replaced is still the one used.
  Outcome start_with(std::function<void(FakeEventLoop&)> drive) {
    StartupSeams driven = seams;
    driven.make_loop = [=, this]() -> Result<std::unique_ptr<shell::EventLoop>> {
      auto made = seams.make_loop();
      if (made && drive) {
        auto* fake = loop;
        // Posted before the program gets the loop, so it is the first task to run. The pointer and
        // the function are captured by value because this factory has returned by then.
        fake->post([fake, drive] { drive(*fake); });
      }
      return made;
    };
    ::testing::internal::CaptureStderr();
    Outcome run;
    run.exit_code = start(driven);
    run.standard_error = ::testing::internal::GetCapturedStderr();
    return run;
  }

  // Makes the usual context and lets the test change it before the program sees it. If making it
  // fails, the change is skipped and the error passed on.
  void replace_context(std::function<void(shell::ApplicationContext&)> change) {
    seams.make_context = [change]() -> Result<shell::ApplicationContext> {
      auto context = make_application_context({});
      if (context) change(*context);
      return context;
    };
  }
};

// The fake loop also ends, with 0, once nothing is left to do; a loop that closing did not end goes on to
// the task queued behind it, which ends with another code.
TEST_F(StartupTest, ClosingTheLastWindowEndsWithZero) {
  bool went_on = false;
  auto run = start_with([&](FakeEventLoop& fake) {
    ASSERT_EQ(fake.windows().labels(), std::vector<std::string>{"main"});
    // Queued before the window is closed, so it would run next if closing did not end the loop,
    // and the exit code would then be 5.
    fake.post([&went_on, &fake] {
      went_on = true;
      fake.request_exit(5);
    });
    fake.close_window("main");
  });
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(went_on) << "closing the last window did not end the loop";
  EXPECT_EQ(run.standard_error, "");
}

TEST_F(StartupTest, TheSystemAskingToEndEndsThroughTheLoopWithZeroAndASecondRequestEndsAtOnce) {
  std::shared_ptr<SystemEnd> end;
  std::vector<int> ended_at_once;
  seams.attach_system = [&](shell::App& app) {
    // The test keeps its own share of the object so that it can send requests from inside the
    // loop. The callback records the code where a real one would end the process.
    end = std::make_shared<SystemEnd>(app, [&](int code) { ended_at_once.push_back(code); });
    return shell::Attachments{end};
  };
  auto run = start_with([&](FakeEventLoop& fake) {
    end->request({.cause = "SIGTERM", .abrupt_exit_code = 143});
    EXPECT_TRUE(ended_at_once.empty());
    fake.request_exit(9);  // later than the end asked for: its 0 stands
    // The second request does not wait for the loop: it calls back at once with its own code, 130.
    // The first one's 143 is never used, as that end goes through the loop with 0.
    end->request({.cause = "SIGINT", .abrupt_exit_code = 130});
  });
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(ended_at_once, std::vector<int>{130});
}

TEST_F(StartupTest, RequestedExitEndsWithItsCode) {
  // The extreme values show that the code comes back from start as a full int, not cut to the
  // eight bits that some systems keep of it.
  for (int code : {7, 0, -1, 2147483647}) {
    auto run = start_with([code](FakeEventLoop& fake) { EXPECT_TRUE(fake.request_exit(code)); });
    EXPECT_EQ(run.exit_code, code);
  }
}

TEST_F(StartupTest, LaterExitRequestsAreAcceptedButTheFirstCodeStands) {
  auto run = start_with([](FakeEventLoop& fake) {
    EXPECT_TRUE(fake.request_exit(3));
    EXPECT_TRUE(fake.request_exit(4));
  });
  EXPECT_EQ(run.exit_code, 3);
}

TEST(EventLoop, RefusesExitRequestsWhenNotRunning) {
  FakeEventLoop fake;
  EXPECT_FALSE(fake.request_exit(1)) << "not started";
  fake.post([&] { fake.request_exit(2); });
  // The task posted beforehand runs inside the loop, so its request is accepted and its code
  // becomes the result. The same call is refused before and after the run.
  EXPECT_EQ(fake.run([] {}), 2);
  EXPECT_FALSE(fake.request_exit(3)) << "ended";
}

TEST_F(StartupTest, ExceptionEscapingAHandlerIsReportedAfterTheLoopAndEndsWith101) {
  bool later_task_ran = false;
  auto run = start_with([&](FakeEventLoop& fake) {
    // Queued before the throw, so it would run if the loop carried on past the failing handler.
    fake.post([&] { later_task_ran = true; });
    throw std::runtime_error("handler blew up");
  });
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.standard_error, "handler blew up\n");
  EXPECT_FALSE(later_task_ran) << "the loop ends at the failing handler";
}

TEST_F(StartupTest, UpdaterBlockWithoutPublicKeyStopsBeforeAnyWindow) {
  replace_context([](shell::ApplicationContext& context) {
    context.config.plugins["updater"] = {{"endpoints", nlohmann::json::array()}};
  });
  auto run = start_with(nullptr);
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_NE(run.standard_error.find("`updater` settings block of `plugins`"), std::string::npos) << run.standard_error;
  EXPECT_TRUE(run.standard_error.ends_with(": missing field `pubkey`\n")) << run.standard_error;
  // The journal can be read here only because the loop was made before the settings were found
  // wanting; it was just never run.
  EXPECT_FALSE(journal->ran);
  EXPECT_TRUE(journal->created_windows.empty());
}

TEST_F(StartupTest, ThreadCreationFailureAttemptsNothingElse) {
  bool context_made = false;
  seams.make_context = [&]() -> Result<shell::ApplicationContext> {
    context_made = true;
    return make_application_context({});
  };
  platform::ThreadOptions requested;
  // Fails without calling the function it is given, so neither the context nor the loop may be
  // made. The options are kept to check the stack size, 8 * 1024 * 1024 or 8388608 bytes.
  seams.run_on_thread = [&](const platform::ThreadOptions& options, std::function<void()>) -> Result<void> {
    requested = options;
    return fail("Resource temporarily unavailable (os error 11)");
  };
  auto run = start_with(nullptr);
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.standard_error, "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n");
  EXPECT_EQ(requested.stack_size, 8u * 1024 * 1024);
  EXPECT_FALSE(context_made);
  EXPECT_FALSE(loop_made);
}

TEST_F(StartupTest, ContextCreationFailureEndsWith101) {
  seams.make_context = [] { return make_application_context({.dev_url = "/no-scheme", .updater_block = {}}); };
  auto run = start_with(nullptr);
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_TRUE(run.standard_error.ends_with("\nthe generated application context failed during creation\n"))
      << run.standard_error;
  EXPECT_FALSE(loop_made);

  // The first half returns an error and this one throws; both must end with 101 and leave the
  // reason in the error output.
  seams.make_context = []() -> Result<shell::ApplicationContext> { throw std::runtime_error("out of luck"); };
  run = start_with(nullptr);
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_NE(run.standard_error.find("out of luck"), std::string::npos) << run.standard_error;
}

TEST_F(StartupTest, WindowCreationFailureIsASetupFailure) {
  // The original factory is copied before the seam is overwritten and captured by value. Going
  // through the seam again from inside the replacement would make it call itself.
  auto make_loop = seams.make_loop;
  seams.make_loop = [&, make_loop] {
    auto made = make_loop();
    // Set after the factory has run, since that is what points the fixture at the new loop, and
    // before the program makes a window on it.
    loop->window_failure = "the web view runtime is not installed";
    return made;
  };
  auto run = start_with(nullptr);
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.standard_error, "Failed to setup app: the web view runtime is not installed\n");
}

TEST_F(StartupTest, TheProcessBecomesDpiAwareBeforeAnythingMakesAWindow) {
  std::vector<std::string> order;
  seams.become_dpi_aware = [&] { order.emplace_back("DPI awareness"); };
  seams.claim_instance = [&](const shell::ApplicationContext&) {
    order.emplace_back("instance lock");
    // An empty claim was not handed over, so the program goes on to make its loop.
    return InstanceClaim{};
  };
  auto make_loop = seams.make_loop;
  seams.make_loop = [&, make_loop] {
    order.emplace_back("loop");
    return make_loop();
  };
  auto run = start_with([](FakeEventLoop& fake) { fake.close_window("main"); });
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(order, (std::vector<std::string>{"DPI awareness", "instance lock", "loop"}));
}

TEST_F(StartupTest, LoopThatCannotStartIsARunFailure) {
  // With no loop there is nothing to post a drive to, and the error reaches the program as it is.
  seams.make_loop = []() -> Result<std::unique_ptr<shell::EventLoop>> { return fail("cannot open display"); };
  auto run = start_with(nullptr);
  EXPECT_EQ(run.exit_code, 101);
  EXPECT_EQ(run.standard_error, "error while running the application: cannot open display\n");
}

}  // namespace
}  // namespace kelvo
