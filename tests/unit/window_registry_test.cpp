/*
 * Checks the bookkeeping of windows by label through a fake event loop: creation and lookup first,
 * then closing windows until run() returns its exit code. Each test builds its own loop, so no
 * labels pass between them.
 */
#include <gtest/gtest.h>

#include "fake_event_loop.hpp"
#include "shell/window_registry.hpp"

namespace kelvo {
namespace {

using testing::FakeEventLoop;

config::WindowConfig window(std::string label) {
  config::WindowConfig entry;
  entry.label = std::move(label);
  return entry;
}

TEST(WindowRegistry, OneWindowPerLabelAndTheTextsForNone) {
  FakeEventLoop loop;
  ASSERT_TRUE(loop.create_window(window("main"), {}));
  const auto again = loop.create_window(window("main"), {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window labelled `main` already exists");
  EXPECT_EQ(loop.setups.size(), 1u) << "the backend was not asked twice";

  ASSERT_TRUE(loop.create_window(window("b"), {}));
  // "main" was created before "b", so the expected list follows the labels' sort order, not
  // creation.
  EXPECT_EQ(loop.windows().labels(), (std::vector<std::string>{"b", "main"}));
  EXPECT_NE(loop.windows().find<shell::NativeWindow>("main"), nullptr);
  EXPECT_EQ(loop.windows().find<shell::NativeWindow>("c"), nullptr);
  EXPECT_EQ(loop.windows().require<shell::NativeWindow>("c").error().message, "there is no window labelled `c`");
  EXPECT_EQ(shell::window_not_found("c").error().message, "window `c` not found");
}

TEST(WindowRegistry, TheLoopEndsWithZeroWhenTheLastWindowCloses) {
  FakeEventLoop loop;
  std::vector<std::string> destroyed;
  // The label arrives as a view; emplace_back copies its text into a string that can be compared
  // after run() returns.
  loop.set_observer({.window_destroyed = [&](std::string_view label) { destroyed.emplace_back(label); },
                     .theme_changed = {},
                     .documents_replaced = {},
                     .session_ending = {},
                     .session_ended = {}});
  const int code = loop.run([&] {
    // A failed ASSERT_TRUE here leaves only this lambda, not the test.
    ASSERT_TRUE(loop.create_window(window("main"), {}));
    ASSERT_TRUE(loop.create_window(window("other"), {}));
    loop.close_window("nobody");  // never recorded: neither reported nor counted
    loop.close_window("other");
    EXPECT_TRUE(loop.running()) << "one window is left";
    // Posted, so the last close is handed to the loop as a task instead of being called directly
    // here.
    loop.post([&] { loop.close_window("main"); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"other", "main"}));
}

}  // namespace
}  // namespace kelvo
