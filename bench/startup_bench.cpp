// Start-up to the window being mapped: the shell against a minimal GTK program, alternating in one run on
// one virtual display. Usage: startup_bench [runs]  (default 20 per program).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "x_display.hpp"

using namespace std::chrono;
using kelvo::e2e::ChildProcess;
using kelvo::e2e::XClient;

namespace {

double time_to_map_ms(XClient& x, const std::string& program) {
  x.watch_for_maps();
  const auto start = steady_clock::now();
  ChildProcess child(program);
  const auto window = x.next_map(seconds(60));
  const auto elapsed = duration<double, std::milli>(steady_clock::now() - start).count();
  if (!window) {
    std::fprintf(stderr, "%s mapped no window: %s\n", program.c_str(), child.standard_error().c_str());
    std::exit(1);
  }
  // The first window mapped need not be the one a person closes: the program's own window has the title.
  if (const auto main_window = x.wait_for_window("Kelvo", seconds(30))) x.request_close(*main_window);
  if (!child.wait_for_exit(seconds(30))) {
    std::fprintf(stderr, "%s did not end when its window was closed\n", program.c_str());
    std::exit(1);
  }
  return elapsed;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  kelvo::e2e::VirtualDisplay display;
  XClient x;
  std::vector<double> shell, reference;
  time_to_map_ms(x, KELVO_PROGRAM);  // warm the file cache for both
  time_to_map_ms(x, KELVO_MINIMAL_GTK_PROGRAM);
  for (int i = 0; i < runs; ++i) {
    shell.push_back(time_to_map_ms(x, KELVO_PROGRAM));
    reference.push_back(time_to_map_ms(x, KELVO_MINIMAL_GTK_PROGRAM));
  }
  const double shell_median = percentile(shell, 0.5), reference_median = percentile(reference, 0.5);
  std::printf("start-up to window mapped, %d runs each\n", runs);
  std::printf("  kelvo        median %7.1f ms  p90 %7.1f ms\n", shell_median, percentile(shell, 0.9));
  std::printf("  minimal GTK  median %7.1f ms  p90 %7.1f ms\n", reference_median, percentile(reference, 0.9));
  std::printf("  ratio (median) %.3f\n", shell_median / reference_median);
  return 0;
}
