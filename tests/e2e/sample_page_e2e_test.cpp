// The sample page in the real window: it runs through (its tray icon docks), paints, and its screenshot is
// kept in the build folder for people to look at.
#include <gtest/gtest.h>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "screenshot_pixel.hpp"
#include "tray_host.hpp"
#include "x_display.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;

TEST(SamplePage, RunsThroughPaintsAndIsSavedAsAScreenshot) {
  TrayHost tray;
  ScratchFolder data;
  PageServer server("index.html", KELVO_E2E_PORT, KELVO_PAGE_CLIENT);
  ChildProcess shell(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", data.path().string()}});
  XClient x;
  const auto window = x.wait_for_window("Kelvo", 60s);
  ASSERT_TRUE(window) << shell.standard_error();
  // The tray icon is the page script's last step.
  ASSERT_TRUE(tray.wait_for_dock(90s)) << shell.standard_error();

  // The header's teal shows once the page has painted.
  const std::string screenshot = KELVO_SCREENSHOT;
  std::string header;
  for (int attempt = 0; attempt < 100 && header != "srgb(15,157,143)"; ++attempt) {
    ChildProcess import("/usr/bin/import", {"-window", std::to_string(*window), screenshot});
    ASSERT_EQ(import.wait_for_exit(30s), 0) << import.standard_error();
    header = screenshot_pixel(screenshot, 5, 5);
  }
  EXPECT_EQ(header, "srgb(15,157,143)") << "see " << screenshot;

  x.request_close(*window);
  EXPECT_EQ(shell.wait_for_exit(30s), 0) << shell.standard_error();
}

}  // namespace
}  // namespace kelvo::e2e
