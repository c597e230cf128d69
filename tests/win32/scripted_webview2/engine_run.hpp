#pragma once

// One WebView2 engine over one scripted runtime on a real window, with the hooks a loop would give it:
// what the engine reports as a failure, the documents it replaces, and the work it posts, which a test runs
// when it chooses (the loop would, after the runtime's handler has returned).

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "scripted_loader.hpp"
#include "scripted_runtime.hpp"
#include "shell/page_policy.hpp"
#include "shell/win32/webview2_engine.hpp"

namespace kelvo::shell {

inline constexpr char page_url[] = "http://127.0.0.1:5173/";
inline constexpr wchar_t page_address[] = L"http://127.0.0.1:5173/";
inline constexpr char page_script[] = "/* the page world's script */ window.__scripted = 1;";
inline constexpr char browser_arguments[] = "--autoplay-policy=no-user-gesture-required";
inline constexpr wchar_t data_folder[] = L"C:\\kelvo-test\\EBWebView";

inline std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

inline HWND make_window() {
  return CreateWindowExW(0, L"STATIC", L"scripted engine", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

inline scripted_webview2::Script failing(const char* method, HRESULT result) {
  scripted_webview2::Script script;
  script.failures[method] = result;
  return script;
}

inline scripted_webview2::Script older_runtime(bool older) {
  scripted_webview2::Script script;
  script.older_runtime = older;
  return script;
}

// A page call as the shell received it, with the way back to the document that made it.
struct ReceivedCall {
  CallingDocument document;
  std::string text;
  std::function<void(std::string)> deliver;
};

struct EngineRun {
  EngineRun(HWND window, scripted_webview2::Script script, config::WindowConfig config = main_window(),
            const EmbeddedAssets* assets = nullptr)
      : runtime(std::move(script)) {
    engine = open(window, std::move(config), assets);
  }
  // One whose setup the test changes first.
  EngineRun(HWND window, scripted_webview2::Script script, std::function<void(WebviewSetup&)> adjust)
      : runtime(std::move(script)), adjust_setup(std::move(adjust)) {
    engine = open(window, main_window());
  }

  // Another engine on the same runtime and hooks, as the program's next window makes (null: creation_error
  // says why).
  std::unique_ptr<WebviewEngine> open(HWND window, config::WindowConfig config, const EmbeddedAssets* assets = nullptr) {
    auto setup = std::make_shared<WebviewSetup>();
    setup->assets = assets;
    setup->url = page_url;
    setup->data_folder = std::filesystem::path(data_folder);
    setup->browser_arguments = browser_arguments;
    setup->page_script = page_script;
    setup->may_load = [](std::string_view address) {
      return window_may_load(address, *net::Url::parse(page_url));
    };
    setup->on_message = [this](const CallingDocument& document, const std::string& text,
                               std::function<void(std::string)> deliver) {
      calls.push_back({document, text, std::move(deliver)});
    };
    if (adjust_setup) adjust_setup(*setup);
    WebviewHooks hooks{.guard =
                           [this](const std::function<void()>& handler) {
                             try {
                               handler();
                             } catch (const std::exception& failure) {
                               reported.push_back(failure.what());
                             }
                           },
                       .documents_replaced = [this] { ++documents_replaced; },
                       .post = [this](std::function<void()> task) { posted.push_back(std::move(task)); },
                       .post_after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
                         delayed.push_back({delay, std::move(task)});
                       },
                       .key_pressed = [this](const PressedKey& key) {
                         keys.push_back(key);
                         return key_taken;
                       }};
    auto created = create_webview2_engine(scripted_webview2::scripted_loader(), window, config, std::move(setup), std::move(hooks));
    if (!created) {
      creation_error = created.error().message;
      return nullptr;
    }
    return std::move(*created);
  }

  static config::WindowConfig main_window() {
    config::WindowConfig config;
    config.label = "main";
    return config;
  }

  // Creation as the runtime completes it: environment, controller, then the page scripts, after which the
  // engine navigates.
  void complete() {
    runtime.complete_environment();
    runtime.complete_controller();
    runtime.complete_scripts();
  }

  // Runs what the engine posted, as the loop would once the runtime's handler has returned.
  void run_posted() {
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.pop_front();
      task();
    }
  }

  // Runs the work the engine asked for last to run later, as the loop would once its delay passed; answers
  // that delay.
  std::chrono::milliseconds run_last_delayed() {
    if (delayed.empty()) {
      ADD_FAILURE() << "nothing was asked to run later";
      return {};
    }
    auto timer = std::move(delayed.back());
    delayed.pop_back();
    timer.task();
    return timer.delay;
  }

  scripted_webview2::ScriptedRuntime runtime;
  std::function<void(WebviewSetup&)> adjust_setup;
  struct Delayed {
    std::chrono::milliseconds delay;
    std::function<void()> task;
  };
  std::vector<Delayed> delayed;  // what the engine asked to run later, in order
  std::vector<std::string> reported;  // what reached hooks.guard as an exception
  std::vector<ReceivedCall> calls;
  int documents_replaced = 0;
  std::vector<PressedKey> keys;  // what the engine reported of the page's keys
  bool key_taken = false;        // what the window answers each
  std::deque<std::function<void()>> posted;
  std::string creation_error;
  std::unique_ptr<WebviewEngine> engine;
};

inline void expect_clean(const scripted_webview2::ScriptedRuntime& runtime) {
  for (const auto& problem : runtime.problems()) ADD_FAILURE() << problem;
}

class ScriptedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    window_ = make_window();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    CoUninitialize();
  }
  HWND window_ = nullptr;
};

}  // namespace kelvo::shell
