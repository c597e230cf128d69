// The Win32 loop's hold on COM: the web view's objects live in a single-threaded apartment on the UI thread
// for the loop's life, and a thread already in another apartment cannot run the loop.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <thread>

#include "shell/native_event_loop.hpp"

namespace kelvo::shell {
namespace {

// Each case on a thread of its own, so the apartment starts out as the thread's first.
template <class Body>
void on_fresh_thread(Body body) {
  std::thread(body).join();
}

TEST(Win32EventLoop, HoldsASingleThreadedApartmentForItsLife) {
  on_fresh_thread([] {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    {
      auto loop = make_native_event_loop();
      ASSERT_TRUE(loop) << loop.error().message;
      ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
      EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
    }
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED) << "left when the loop went";
  });
}

TEST(Win32EventLoop, RefusesAThreadAlreadyInTheMultithreadedApartment) {
  on_fresh_thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    auto loop = make_native_event_loop();
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().message.find("cannot initialise COM on the UI thread: HRESULT 0x80010106"), std::string::npos)
        << loop.error().message;
    CoUninitialize();
  });
}

// Work after a delay runs on the loop's thread, once, through the loop's own guard.
TEST(Win32EventLoop, RunsDelayedWorkOnItsThreadOnce) {
  on_fresh_thread([] {
    auto loop = make_native_event_loop();
    ASSERT_TRUE(loop) << loop.error().message;
    EventLoop& running = **loop;
    const auto thread = std::this_thread::get_id();
    int ran = 0;
    const int code = running.run([&] {
      running.post_after(std::chrono::milliseconds(30), [&] {
        ++ran;
        EXPECT_EQ(std::this_thread::get_id(), thread);
        // A second timer after the first has run: the first does not come again.
        running.post_after(std::chrono::milliseconds(30), [&] { running.request_exit(7); });
      });
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(ran, 1);
  });
}

}  // namespace
}  // namespace kelvo::shell
