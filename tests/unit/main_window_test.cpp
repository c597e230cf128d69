// What the main window's web view is handed: its page address, its profile folder and the text the web
// view runtime's browser process starts with.
#include <gtest/gtest.h>

#include "startup.hpp"
#include "shell/main_window.hpp"
#include "platform/known_folders.hpp"

namespace kelvo {
namespace {

struct ShippedContext {
  shell::ApplicationContext context = *make_application_context({});
  const config::WindowConfig& main() const { return context.config.windows.front(); }
};

TEST(MainWindow, BrowserArgumentsAreTheDefaultSwitchesWithTheProxyAppendedOrTheConfiguredOnes) {
  constexpr std::string_view defaults =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required";
  const ShippedContext shipped;
  struct Case {
    std::optional<std::string> additional;
    std::optional<std::string> proxy;
    std::string expected;
  };
  const Case cases[] = {
      {{}, {}, std::string(defaults)},
      {{}, "http://proxy.test:3128", std::string(defaults) + " --proxy-server=http://proxy.test:3128"},
      {"--lang=de", {}, "--lang=de"},
      {"--lang=de", "socks5://127.0.0.1:1080", "--lang=de --proxy-server=socks5://127.0.0.1:1080"},
  };
  for (const Case& c : cases) {
    config::WindowConfig window = shipped.main();
    window.additional_browser_args = c.additional;
    window.proxy_url = c.proxy;
    EXPECT_EQ(browser_arguments(window), c.expected);
  }
}

TEST(MainWindow, PageAddressIsTheDevelopmentAddressItselfAndOtherPagesResolveAgainstIt) {
  ShippedContext shipped;
  EXPECT_EQ(resolve_page_address(shipped.context.config, shipped.main())->href(), "http://localhost:5173/");

  config::WindowConfig window = shipped.main();
  window.url = config::AppPage{"settings/index.html"};
  EXPECT_EQ(resolve_page_address(shipped.context.config, window)->href(), "http://localhost:5173/settings/index.html");
  // The scheme setting changes only the internal origin, which the development address stands in for.
  window.url = config::AppPage{"index.html"};
  window.use_https_scheme = true;
  EXPECT_EQ(resolve_page_address(shipped.context.config, window)->href(), "http://localhost:5173/");

  // Without one, pages come from the internal origin as this platform's engine serves it.
  shipped.context.config.build.dev_url.reset();
  EXPECT_EQ(resolve_page_address(shipped.context.config, window)->href(), permissions::internal_origin(true).href());
  window.use_https_scheme = false;
  window.url = config::AppPage{"about.html"};
  EXPECT_EQ(resolve_page_address(shipped.context.config, window)->href(), permissions::internal_origin(false).href() + "about.html");
}

TEST(MainWindow, ProfileFolderIsTheIdentifierInTheLocalDataFolderUnlessTheWindowNamesOne) {
  const ShippedContext shipped;
  const auto local_data = platform::local_data_folder();
  ASSERT_TRUE(local_data);
  EXPECT_EQ(webview_data_folder(shipped.context.config, shipped.main()), *local_data / "com.velmarks.cms");

  config::WindowConfig window = shipped.main();
  window.data_directory = "profile-of-its-own";
  EXPECT_EQ(webview_data_folder(shipped.context.config, window), std::filesystem::path("profile-of-its-own"));
}

// The configuration's text is UTF-8 on every system, also where the system's narrow texts are not.
TEST(MainWindow, AFolderOfItsOwnIsNamedByItsUtf8Text) {
  const ShippedContext shipped;
  config::WindowConfig window = shipped.main();
  window.data_directory = "Profil-Données-データ";
  EXPECT_EQ(webview_data_folder(shipped.context.config, window), std::filesystem::path(u8"Profil-Données-データ"));
}

}  // namespace
}  // namespace kelvo

namespace kelvo::shell {
namespace {

// Debug builds open the tools for whoever debugs the page; release builds only when the window asks.
TEST(MainWindow, DeveloperToolsAreAsConfiguredElseOnInDebugBuildsOnly) {
#ifdef NDEBUG
  constexpr bool debug_build = false;
#else
  constexpr bool debug_build = true;
#endif
  config::WindowConfig window;
  EXPECT_EQ(devtools_enabled(window), debug_build);
  window.devtools = true;
  EXPECT_TRUE(devtools_enabled(window));
  window.devtools = false;
  EXPECT_FALSE(devtools_enabled(window));
}

}  // namespace
}  // namespace kelvo::shell
