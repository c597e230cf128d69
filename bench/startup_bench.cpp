// Start-up: the shell against the bare engine window (kelvo_minimal_webkit_page), each started on the same
// page, which makes one call and ends the program. Alternating run by run on one virtual display: the
// medians of the wall time from start to exit and of the peak resident memory, then the steps of a start
// from each program's own record (the shell's debug log, the reference's KELVO_PHASES lines), and the time
// to the window being mapped against a bare GTK window.
// Usage: kelvo_startup_bench [runs]   (default 20 per program; the steps take a quarter of that)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "median.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "x_display.hpp"

using namespace std::chrono;
using kelvo::e2e::ChildProcess;
using kelvo::e2e::XClient;

extern char** environ;

namespace {

struct Program {
  const char* name;
  std::string path;
  std::vector<std::string> arguments;
  std::map<std::string, std::string> phase_environment;  // what makes it write its steps
  std::regex phase_line;                                  // a step and its time, from its standard error
};

struct Run {
  double wall_ms = 0;
  double peak_kib = 0;       // the program's own process
  double tree_peak_kib = 0;  // the peaks of it and every process under it, added up
  std::string standard_error;
};

using kelvo::bench::median;

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

std::vector<int> children_of(int pid) {
  std::vector<int> found;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream list(task.path() / "children");
    for (int child = 0; list >> child;) found.push_back(child);
  }
  return found;
}

// The high-water mark of a process's resident memory, in KiB; 0 once it is gone.
double peak_kib_of(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

// Reads the peaks of the program and all its descendants every few milliseconds while it runs; each
// process keeps the last value read (the mark only rises).
class PeakWatch {
 public:
  explicit PeakWatch(int pid) : pid_(pid), thread_([this] { watch(); }) {}
  ~PeakWatch() { stop(); }
  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] double own_kib() const { return peaks_.contains(pid_) ? peaks_.at(pid_) : 0; }
  [[nodiscard]] double tree_kib() const {
    double sum = 0;
    for (const auto& [pid, peak] : peaks_) sum += peak;
    return sum;
  }

 private:
  void watch() {
    while (running_) {
      std::vector<int> pending{pid_};
      while (!pending.empty()) {
        const int pid = pending.back();
        pending.pop_back();
        if (const double peak = peak_kib_of(pid); peak > 0) peaks_[pid] = std::max(peaks_[pid], peak);
        for (const int child : children_of(pid)) pending.push_back(child);
      }
      std::this_thread::sleep_for(milliseconds(5));
    }
  }

  int pid_;
  std::map<int, double> peaks_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!extra.contains(text.substr(0, text.find('=')))) environment.push_back(text);
  }
  for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);
  return environment;
}

// The data, state and cache folders of each program, kept from run to run as a user's are.
const std::filesystem::path& home_of(const Program& program) {
  static std::map<const Program*, kelvo::e2e::ScratchFolder> homes;
  return homes[&program].path();
}

// Starts the program and waits for it to end by itself.
Run run_once(const Program& program, const std::map<std::string, std::string>& extra_environment) {
  const std::filesystem::path& home = home_of(program);
  std::map<std::string, std::string> extra = extra_environment;
  for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    extra[name] = (home / name).string();
  }
  auto environment = environment_with(extra);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv{const_cast<char*>(program.path.c_str())};
  for (const auto& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string error_file = (home / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  const auto start = steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, program.path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", program.path.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  PeakWatch peaks(pid);
  std::atomic<bool> ended{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !ended; ++i) std::this_thread::sleep_for(milliseconds(100));
    if (!ended) kill(pid, SIGKILL);
  });
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wall_ms = duration<double, std::milli>(steady_clock::now() - start).count();
  ended = true;
  watchdog.join();
  peaks.stop();
  run.peak_kib = peaks.own_kib();
  run.tree_peak_kib = peaks.tree_kib();
  std::ifstream error_text(error_file);
  run.standard_error.assign(std::istreambuf_iterator<char>(error_text), {});
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not end by the page's call (status %d): %s\n", program.name, status,
                 run.standard_error.c_str());
    std::exit(1);
  }
  return run;
}

// Each step's time as the program recorded it, by name.
std::map<std::string, double> phases_of(const Program& program, const std::string& text) {
  std::map<std::string, double> phases;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (std::regex_search(line, found, program.phase_line)) phases[found[1]] = std::stod(found[2]);
  }
  return phases;
}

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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  kelvo::e2e::VirtualDisplay display;
  kelvo::e2e::PageServer server("first_call.html", KELVO_E2E_PORT, KELVO_BENCH_PAGES);
  const std::string address = "http://127.0.0.1:" + std::to_string(KELVO_E2E_PORT) + "/";
  const Program shell{"kelvo", KELVO_E2E_PROGRAM, {}, {{"KELVO_LOG", "debug"}},
                      std::regex(R"(DEBUG kelvo::startup: (.+) at ([0-9.]+) ms)")};
  const Program floor{"bare WebKitGTK", KELVO_MINIMAL_WEBKIT_PROGRAM, {address}, {{"KELVO_PHASES", "1"}},
                      std::regex(R"(^phase (.+) at ([0-9.]+) ms)")};
  const Program* programs[] = {&shell, &floor};

  for (const Program* program : programs) run_once(*program, {});  // warm the file cache for both
  std::map<const Program*, std::vector<Run>> results;
  for (int i = 0; i < runs; ++i) {
    for (const Program* program : programs) results[program].push_back(run_once(*program, {}));
  }
  std::printf("start to exit after one call, %d alternated runs each\n", runs);
  std::map<const Program*, double> wall, peak, tree;
  for (const Program* program : programs) {
    std::vector<double> walls, peaks, trees;
    for (const Run& run : results[program]) {
      walls.push_back(run.wall_ms);
      peaks.push_back(run.peak_kib / 1024);
      trees.push_back(run.tree_peak_kib / 1024);
    }
    wall[program] = median(walls);
    peak[program] = median(peaks);
    tree[program] = median(trees);
    std::printf("  %-15s wall median %7.1f ms  p90 %7.1f ms   peak RSS median %6.1f MiB   processes' peaks added %6.1f MiB\n",
                program->name, wall[program], percentile(walls, 0.9), peak[program], tree[program]);
  }
  std::printf("  wall ratio (median) %.3f   peak RSS %+.1f MiB   processes' peaks %+.1f MiB\n",
              wall[&shell] / wall[&floor], peak[&shell] - peak[&floor], tree[&shell] - tree[&floor]);

  // The steps, from runs that write them down.
  const int phase_runs = std::max(1, runs / 4);
  std::map<const Program*, std::map<std::string, std::vector<double>>> steps;
  for (int i = 0; i < phase_runs; ++i) {
    for (const Program* program : programs) {
      const Run run = run_once(*program, program->phase_environment);
      for (const auto& [name, at] : phases_of(*program, run.standard_error)) steps[program][name].push_back(at);
      steps[program]["exit"].push_back(run.wall_ms);
    }
  }
  std::printf("steps of a start, ms since the process started (median of %d runs; exit: as the bench saw it)\n",
              phase_runs);
  const char* order[] = {"program entered",         "loop ready",   "scripts in place", "web view created",
                         "window shown",        "profile cleared", "navigation committed",
                         "first call answered", "exit"};
  std::printf("  %-22s %10s %16s\n", "", shell.name, floor.name);
  for (const char* name : order) {
    std::printf("  %-22s", name);
    for (const Program* program : programs) {
      const auto found = steps[program].find(name);
      if (found == steps[program].end()) {
        std::printf(" %*s", program == &shell ? 10 : 16, "-");
      } else {
        std::printf(" %*.1f", program == &shell ? 10 : 16, median(found->second));
      }
    }
    std::printf("\n");
  }

  XClient x;
  std::vector<double> shell_maps, gtk_maps;
  time_to_map_ms(x, KELVO_PROGRAM);  // warm the file cache for both
  time_to_map_ms(x, KELVO_MINIMAL_GTK_PROGRAM);
  for (int i = 0; i < phase_runs; ++i) {
    shell_maps.push_back(time_to_map_ms(x, KELVO_PROGRAM));
    gtk_maps.push_back(time_to_map_ms(x, KELVO_MINIMAL_GTK_PROGRAM));
  }
  std::printf("start-up to window mapped, %d runs each\n", phase_runs);
  std::printf("  kelvo        median %7.1f ms  p90 %7.1f ms\n", median(shell_maps), percentile(shell_maps, 0.9));
  std::printf("  minimal GTK  median %7.1f ms  p90 %7.1f ms\n", median(gtk_maps), percentile(gtk_maps, 0.9));
  std::printf("  ratio (median) %.3f\n", median(shell_maps) / median(gtk_maps));
  return 0;
}
