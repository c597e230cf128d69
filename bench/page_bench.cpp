// Time to page loaded, and bridge round trips against the engine's raw message round trip, measured in
// one run on one virtual display: the shell's e2e build against a minimal WebKitGTK program.
// Round trips: 2,000 sequential calls timed in blocks of 50 (the page's clock is coarse), median and p99 of
// the blocks' per-call means. Usage: page_bench [loads]   (default 10)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "compared_program.hpp"
#include "median.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "x_display.hpp"

using namespace std::chrono;
using namespace kelvo::e2e;

namespace {

using Program = kelvo::bench::ComparedProgram;
using kelvo::bench::median;

double time_to_loaded_ms(PageServer& server, const Program& program, const ScratchFolder& data) {
  const auto start = steady_clock::now();
  ChildProcess child(program.path, program.arguments, {{"XDG_DATA_HOME", data.path().string()}});
  if (!server.wait_for_report("loaded", seconds(60))) {
    std::fprintf(stderr, "%s did not load the page: %s\n", program.name, child.standard_error().c_str());
    std::exit(1);
  }
  return duration<double, std::milli>(steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int loads = argc > 1 ? std::atoi(argv[1]) : 10;
  VirtualDisplay display;
  ScratchFolder data;
  const std::string port = std::to_string(KELVO_E2E_PORT);
  const Program shell{"kelvo", KELVO_E2E_PROGRAM, {}};
  const Program reference{"minimal WebKitGTK", KELVO_MINIMAL_WEBKIT_PROGRAM, {"http://127.0.0.1:" + port + "/"}};

  {
    PageServer server("loaded.html", KELVO_E2E_PORT, KELVO_BENCH_PAGES);
    std::vector<double> shell_times, reference_times;
    time_to_loaded_ms(server, shell, data);  // warm caches for both
    time_to_loaded_ms(server, reference, data);
    for (int i = 0; i < loads; ++i) {
      shell_times.push_back(time_to_loaded_ms(server, shell, data));
      reference_times.push_back(time_to_loaded_ms(server, reference, data));
    }
    std::printf("start to page loaded, median of %d\n", loads);
    std::printf("  kelvo              %7.1f ms\n", median(shell_times));
    std::printf("  minimal WebKitGTK  %7.1f ms\n", median(reference_times));
    std::printf("  ratio %.3f\n", median(shell_times) / median(reference_times));
  }

  PageServer server("roundtrip.html", KELVO_E2E_PORT, KELVO_BENCH_PAGES);
  std::printf("sequential round trips (2000 calls, per-call means of 50-call blocks)\n");
  double bridge_median = 0, raw_median = 0;
  for (const Program* program : {&shell, &reference}) {
    ChildProcess child(program->path, program->arguments, {{"XDG_DATA_HOME", data.path().string()}});
    const auto result = server.wait_for_report("roundtrip", minutes(5));
    if (!result) {
      std::fprintf(stderr, "%s reported no round trips: %s\n", program->name, child.standard_error().c_str());
      return 1;
    }
    const double median_us = (*result)["median_us"], p99_us = (*result)["p99_us"];
    (program == &shell ? bridge_median : raw_median) = median_us;
    std::printf("  %-18s median %7.1f us  p99 %7.1f us\n", program->name, median_us, p99_us);
  }
  std::printf("  ratio (median) %.3f\n", bridge_median / raw_median);
  return 0;
}
