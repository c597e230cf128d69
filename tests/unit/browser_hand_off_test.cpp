// New-window requests on their way to the user's browser: one per user gesture, however many the page asks for.
#include <gtest/gtest.h>

#include <string>

#include "shell/browser_hand_off.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

using namespace std::chrono_literals;
constexpr auto address = "https://example.com/";

TEST(BrowserHandOff, OneClickHandsOneAddressAndTheNextClickAnother) {
  BrowserHandOff hand_off;
  const auto click = BrowserHandOff::Clock::time_point{} + 1h;
  EXPECT_EQ(hand_off.take(address, true, click), std::optional<std::string>(address));
  // The rest of what one click's script asks for, however long it keeps asking.
  int handed = 0;
  for (int request = 1; request <= 2000; ++request) {
    handed += hand_off.take(address, true, click + 2ms * request).has_value() ? 1 : 0;
  }
  EXPECT_EQ(handed, 0);
  const auto last = click + 4000ms;
  EXPECT_FALSE(hand_off.take(address, true, last + BrowserHandOff::gesture_span - 1ms));
  EXPECT_TRUE(hand_off.take(address, true, last + 2 * BrowserHandOff::gesture_span));
}

TEST(BrowserHandOff, ThePressOfAButtonOrKeyIsANewGesture) {
  BrowserHandOff hand_off;
  const auto click = BrowserHandOff::Clock::time_point{} + 1h;
  EXPECT_TRUE(hand_off.take(address, true, click));
  hand_off.user_input();
  EXPECT_TRUE(hand_off.take(address, true, click + 100ms));
  EXPECT_FALSE(hand_off.take(address, true, click + 101ms));
  hand_off.user_input();
  hand_off.user_input();
  EXPECT_TRUE(hand_off.take(address, true, click + 200ms));
  EXPECT_FALSE(hand_off.take(address, true, click + 201ms));
}

TEST(BrowserHandOff, WhatIsNotHandedOffSpendsNothing) {
  BrowserHandOff hand_off;
  const auto now = BrowserHandOff::Clock::time_point{} + 1h;
  EXPECT_FALSE(hand_off.take(address, false, now));                 // no gesture
  EXPECT_FALSE(hand_off.take("file:///etc/passwd", true, now));     // an address that never leaves
  EXPECT_TRUE(hand_off.take(address, true, now + 1ms));
}

TEST(BrowserHandOff, AGesturesDroppedRequestsAreLoggedOnce) {
  int records = 0;
  util::set_log_sink([&](util::LogLevel, std::string_view, std::string_view) { ++records; });
  BrowserHandOff hand_off;
  const auto click = BrowserHandOff::Clock::time_point{} + 1h;
  for (int gesture = 0; gesture < 2; ++gesture) {
    const auto at = click + gesture * 2 * BrowserHandOff::gesture_span;
    for (int request = 0; request < 50; ++request) (void)hand_off.take(address, true, at + 1ms * request);
  }
  util::set_log_sink({});
  EXPECT_EQ(records, 2);
}

}  // namespace
}  // namespace kelvo::shell
