// Image attacks of a page against the real program: while the page reads back and decodes the largest
// images it may make, the window keeps answering the window manager, the shell's memory stays bounded, and
// what the page took goes back with a reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "decompression_bomb.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "shell_session.hpp"
#include "wait_until.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;
using test::wait_until;

constexpr std::uint64_t mebibyte = 1024 * 1024;

// A memory figure of the process's status file ("VmRSS", "VmHWM"), in bytes; 0 when it cannot be read.
std::uint64_t status_bytes(int pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field + ":")) continue;
    std::istringstream value(line.substr(field.size() + 1));
    std::uint64_t kibibytes = 0;
    value >> kibibytes;
    return kibibytes * 1024;
  }
  return 0;
}

// Resets the process's peak to its present size, so the peak read later is the attack's.
void reset_peak(int pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

struct ImageAttack {
  const char* page;
  std::uint64_t most_growth;  // how far the shell's peak may rise over its size before the attack
  json expected;              // what the page reports it got
  friend void PrintTo(const ImageAttack& attack, std::ostream* out) { *out << attack.page; }
};

class ImageLimits : public ::testing::TestWithParam<ImageAttack> {};

TEST_P(ImageLimits, WindowAnswersMemoryStaysBoundedAndReturnsWithAReload) {
  const ImageAttack& attack = GetParam();
  ScratchFolder data, site;
  const fs::path pages = fs::path(KELVO_E2E_PAGES);
  for (const char* file : {attack.page, "attack.js"}) fs::copy_file(pages / "images" / file, site.path() / file);
  fs::copy_file(pages / "report.js", site.path() / "report.js");
  ASSERT_TRUE(write_decompression_bomb(site.path() / "bomb.png", 4096));
  // Large enough to be read back off the UI thread.
  ASSERT_TRUE(write_decompression_bomb(site.path() / "small.png", 512));

  PageServer local(attack.page, local_port, site.path().string());
  ShellSession session(data.path());
  const int pid = session.shell.pid();
  ASSERT_TRUE(local.wait_for_report("ready", 60s)) << session.shell.standard_error();
  const auto window = session.x.wait_for_window("Kelvo", 30s);
  ASSERT_TRUE(window);
  const std::uint64_t before = status_bytes(pid, "VmRSS");
  ASSERT_GT(before, 0u);
  reset_peak(pid);
  std::ofstream(site.path() / "go.json") << "{}";

  std::optional<json> attacked;
  std::chrono::milliseconds slowest{0};
  const auto deadline = std::chrono::steady_clock::now() + 300s;
  while (!attacked && std::chrono::steady_clock::now() < deadline) {
    const auto answered = session.x.ping(*window, 2s);
    ASSERT_TRUE(answered) << attack.page << ": the window did not answer within 2 s";
    slowest = std::max(slowest, *answered);
    attacked = local.wait_for_report("attacked", 100ms);
  }
  RecordProperty("slowest_ping_ms", static_cast<int>(slowest.count()));
  ASSERT_TRUE(attacked) << session.shell.standard_error();
  const std::uint64_t peak = status_bytes(pid, "VmHWM");
  EXPECT_EQ(*attacked, attack.expected);
  RecordProperty("size_before_mib", static_cast<int>(before / mebibyte));
  RecordProperty("peak_rise_mib", static_cast<int>((peak - before) / mebibyte));
  EXPECT_LT(peak, before + attack.most_growth)
      << attack.page << ": the peak rose " << (peak - before) / mebibyte << " MiB over " << before / mebibyte << " MiB";

  const auto reloaded = local.wait_for_report("reloaded", 60s);
  ASSERT_TRUE(reloaded) << session.shell.standard_error();
  EXPECT_EQ((*reloaded)["fair"], (json{{"ok", "0.1.0"}}));
  std::uint64_t after = 0;
  const bool returned = wait_until(
      [&] {
        after = status_bytes(pid, "VmRSS");
        return after < before + 20 * mebibyte;
      },
      30s, 200ms);
  RecordProperty("after_reload_mib", static_cast<int>(after / mebibyte));
  EXPECT_TRUE(returned) << attack.page << ": " << after / mebibyte << " MiB after the reload, "
                        << before / mebibyte << " MiB before the attack";
  EXPECT_EQ(session.close_and_wait(), 0) << session.shell.standard_error();
}

const json largest_pixels_read_back{{"length", 4096 * 4096 * 4}, {"head", {0, 0, 0, 255}}};

INSTANTIATE_TEST_SUITE_P(
    Attacks, ImageLimits,
    ::testing::Values(
        // Read-backs of the largest image: one at a time is written out, the others are refused at once.
        ImageAttack{"readback.html", 864 * mebibyte,
                    {{"together",
                      {largest_pixels_read_back,
                       {{"error", "too many image pixels being read back: a page may read back at most 16777216 at once"}},
                       {{"error", "too many image pixels being read back: a page may read back at most 16777216 at once"}}}},
                     {"after", largest_pixels_read_back}}},
        // Sixteen decodes at once: four take the page's pixels from their headers, the rest are refused before
        // decoding.
        ImageAttack{"decodes.html", 768 * mebibyte,
                    {{"made", 4}, {"refusals", {"too many image pixels: a page may hold at most 67108864"}}}}),
    [](const auto& tested) { const std::string page = tested.param.page; return page.substr(0, page.find(".")); });

}  // namespace
}  // namespace kelvo::e2e
