// Two windows of one program, each with its WebView2 engine, alive at once on one scripted runtime: the
// environments share the browser process of their user data folder, and each window's page talks to its own
// web view only.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_run.hpp"

namespace kelvo::shell {
namespace {

constexpr wchar_t window_call[] = L"{\"cmd\":\"plugin:app|version\"}";

using Texts = std::vector<std::string>;

class TwoWindows : public ScriptedEngine {};

TEST_F(TwoWindows, EachPagesCallsAreAnsweredInItsOwnWebViewAndClosingOneLeavesTheOther) {
  HWND second_window = make_window();
  ASSERT_NE(second_window, nullptr);
  EngineRun run(window_, {});
  ASSERT_NE(run.engine, nullptr) << run.creation_error;
  run.complete();
  run.runtime.navigate(page_address);

  config::WindowConfig config = EngineRun::main_window();
  config.label = "second";
  auto second = run.open(second_window, config);
  ASSERT_NE(second, nullptr) << run.creation_error;
  run.complete();
  ASSERT_EQ(run.runtime.view_count(), 2) << "the second window got no web view of its own";
  EXPECT_EQ(run.runtime.parent_window(), second_window);
  run.runtime.navigate(page_address);
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate", 0, 0), Texts{page_url});
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.Navigate", 0, 1), Texts{page_url});

  // Both pages ask before either is answered; the answers come back in the other order.
  run.runtime.address_view(0);
  run.runtime.web_message(page_address, window_call);
  run.runtime.address_view(1);
  run.runtime.web_message(page_address, window_call);
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_NE(run.calls[0].document.id, run.calls[1].document.id);
  run.calls[1].deliver("to the second");
  run.calls[0].deliver("to the first");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0, 0), Texts{"to the first"});
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0, 1), Texts{"to the second"});

  // The first window goes; the second's page goes on being answered.
  run.engine.reset();
  DestroyWindow(std::exchange(window_, nullptr));
  run.run_posted();
  run.runtime.address_view(0);
  EXPECT_TRUE(run.runtime.closed());
  run.runtime.address_view(1);
  EXPECT_FALSE(run.runtime.closed());
  run.runtime.web_message(page_address, window_call);
  run.run_posted();
  ASSERT_EQ(run.calls.size(), 3u);
  run.calls[2].deliver("still answered");
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0, 1),
            (Texts{"to the second", "still answered"}));
  EXPECT_EQ(run.runtime.texts_of("ICoreWebView2.PostWebMessageAsString", 0, 0), Texts{"to the first"});

  // A window opened now gets a web view of its own, whichever the test addressed.
  HWND third_window = make_window();
  run.runtime.address_view(0);
  auto third = run.open(third_window, config);
  ASSERT_NE(third, nullptr) << run.creation_error;
  run.complete();
  EXPECT_EQ(run.runtime.view_count(), 3);
  EXPECT_EQ(run.runtime.addressed_view(), 2);
  EXPECT_FALSE(run.runtime.closed());
  third.reset();
  DestroyWindow(third_window);

  run.runtime.address_view(1);
  second.reset();
  run.run_posted();
  EXPECT_TRUE(run.runtime.closed());
  for (const auto& held : run.runtime.outside_references()) ADD_FAILURE() << "still held: " << held;
  expect_clean(run.runtime);
  DestroyWindow(second_window);
}

TEST_F(TwoWindows, TheBrowserProcessTheyShareTakesBothWebViewsWithIt) {
  HWND second_window = make_window();
  ASSERT_NE(second_window, nullptr);
  EngineRun run(window_, {});
  run.complete();
  run.runtime.navigate(page_address);
  auto second = run.open(second_window, EngineRun::main_window());
  ASSERT_NE(second, nullptr) << run.creation_error;
  run.complete();
  run.runtime.navigate(page_address);
  ASSERT_EQ(run.runtime.view_count(), 2);

  run.runtime.browser_process_exited(1);
  for (const int view : {0, 1}) {
    run.runtime.address_view(view);
    EXPECT_TRUE(run.runtime.closed_with_browser_process()) << "web view " << view;
  }
  run.engine.reset();
  second.reset();
  run.run_posted();
  for (const auto& held : run.runtime.outside_references()) ADD_FAILURE() << "still held: " << held;
  expect_clean(run.runtime);
  DestroyWindow(second_window);
}

}  // namespace
}  // namespace kelvo::shell
