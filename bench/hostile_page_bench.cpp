// Whether the shell's UI thread keeps answering while a page attacks its bounds, and whether memory comes back
// after the page reloads. One run of the e2e build on a virtual display: the page waits until the bench has
// taken the shell's resident memory, then sends a 256 MiB call, a PNG that decodes to 16384 x 16384 (as bytes
// and as a file), 10,000 tray icons, 5,000 listeners and 2,000 images, then reloads. Meanwhile the window is
// pinged from outside (_NET_WM_PING, answered by the toolkit's event loop) every 100 ms.
// Usage: hostile_page_bench   Prints the longest wait for an answer, and the resident memory before the
// attack and after the reload.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "child_process.hpp"
#include "decompression_bomb.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "window_answers.hpp"
#include "x_display.hpp"

using namespace std::chrono;
using namespace kelvo::e2e;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void give_up(const std::string& why, ChildProcess& shell) {
  std::fprintf(stderr, "%s\n%s\n", why.c_str(), shell.standard_error().c_str());
  std::exit(1);
}

}  // namespace

int main() {
  VirtualDisplay display;
  ScratchFolder data, site;
  fs::copy_file(fs::path(KELVO_BENCH_PAGES) / "attack.html", site.path() / "attack.html");
  fs::copy_file(fs::path(KELVO_E2E_PAGES) / "report.js", site.path() / "report.js");
  if (!write_decompression_bomb(site.path() / "bomb.png", 16384)) return 1;
  std::ofstream(site.path() / "bomb.json") << "{\"path\": \"" << (site.path() / "bomb.png").string() << "\"}";

  PageServer server("attack.html", KELVO_E2E_PORT, site.path().string());
  ChildProcess shell(KELVO_E2E_PROGRAM, {}, {{"XDG_DATA_HOME", data.path().string()}});
  if (!server.wait_for_report("ready", seconds(60))) give_up("the page did not load", shell);
  std::this_thread::sleep_for(seconds(2));  // let the first load settle
  const double before = resident_mib(shell.pid());

  WindowAnswers answers("Kelvo", seconds(60));
  std::ofstream(site.path() / "go") << "go";
  const auto attacked = server.wait_for_report("attacked", seconds(600));
  if (!attacked) give_up("the attack did not finish", shell);
  if (!server.wait_for_report("reloaded", seconds(120))) give_up("the page did not reload", shell);
  std::this_thread::sleep_for(seconds(2));  // as before the attack
  const double after = resident_mib(shell.pid());
  const auto seen = answers.stop();

  std::printf("attack (ms as the page saw them, and outcomes): %s\n", attacked->dump().c_str());
  std::printf("longest wait for the UI thread: %lld ms (%d pings unanswered within 60 s)\n",
              static_cast<long long>(seen.longest.count()), seen.missed);
  std::printf("resident memory of the shell: %.1f MiB before the attack, %.1f MiB after the reload (%+.1f)\n", before,
              after, after - before);
}
