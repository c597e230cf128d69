// Sequential round trips of an admitted call through the shell's bridge against the bare engine's
// script-message round trip with reply (kelvo_minimal_webkit_page), in alternated runs on one virtual
// display: 20,000 calls after a warm-up, each run's rate, and the medians' ratio.
// Usage: kelvo_round_trip_bench [runs]   (default 5 per program)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// Calls a second, from one start of the program.
double calls_per_second(PageServer& server, const Program& program, const ScratchFolder& data) {
  ChildProcess child(program.path, program.arguments, {{"XDG_DATA_HOME", data.path().string()}});
  const auto result = server.wait_for_report("round-trips", minutes(5));
  if (!result) {
    std::fprintf(stderr, "%s reported no round trips: %s\n", program.name, child.standard_error().c_str());
    std::exit(1);
  }
  const double calls = (*result)["calls"], elapsed_ms = (*result)["elapsed_ms"];
  return calls / (elapsed_ms / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  VirtualDisplay display;
  ScratchFolder data;
  PageServer server("round_trips.html", KELVO_E2E_PORT, KELVO_BENCH_PAGES);
  const Program shell{"kelvo", KELVO_E2E_PROGRAM, {}};
  const Program floor{"bare WebKitGTK", KELVO_MINIMAL_WEBKIT_PROGRAM,
                      {"http://127.0.0.1:" + std::to_string(KELVO_E2E_PORT) + "/"}};
  std::vector<double> shell_rates, floor_rates;
  for (int i = 0; i < runs; ++i) {
    shell_rates.push_back(calls_per_second(server, shell, data));
    floor_rates.push_back(calls_per_second(server, floor, data));
  }
  std::printf("sequential round trips, 20000 calls after 2000, %d alternated runs each\n", runs);
  for (const auto& [program, rates] : {std::pair{&shell, &shell_rates}, std::pair{&floor, &floor_rates}}) {
    std::printf("  %-15s median %8.0f calls/s  (%5.1f us a call)  runs:", program->name, median(*rates),
                1e6 / median(*rates));
    for (const double rate : *rates) std::printf(" %.0f", rate);
    std::printf("\n");
  }
  std::printf("  ratio (median rates) %.3f\n", median(shell_rates) / median(floor_rates));
  return 0;
}
