// A large signed package over loopback, three ways, on one server: plain `curl -o /dev/null`, `minisign -V`
// of the same file, and the updater's download with verification (in a child process, so its peak memory
// is its own). Prints the medians and the ratio to the slower of the two tools.
//
//   kelvo_download_bench [size in MiB = 256] [runs = 5]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "updater/download.hpp"
#include "util/base64.hpp"

// Run without `--download`, the program writes a random package, signs it with a fresh key, then
// times the tools and its own child process against one FileServer thread. The child starts this
// same binary again, and download_once does the work there. Both roles meet only through the
// scratch folder, by the names package.bin, package.bin.minisig and key.pub. The package must be
// complete before it is signed, and signed before the first run.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Answers every GET with the whole file through sendfile, one connection at a time: the network side costs
// next to nothing, so the clients' own work is what is measured.
class FileServer {
 public:
  // The port is left zero, so the kernel picks a free one and getsockname reads it back for url().
  // The thread starts last because serve() uses the listener at once.
  explicit FileServer(const fs::path& file) : file_(file) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The flag is set before the shutdown, which wakes a blocked accept with an error; serve() then
  // sees the flag and leaves its loop. A connection being answered is finished first, as join
  // waits for it.
  ~FileServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/package.bin"; }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      char request[4096];
      std::string head;
      // A request can arrive in pieces, so reading goes on to the blank line that ends its head.
      // The text is not looked at further: whatever the path, the answer is the package.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = read(connection, request, sizeof request);
        if (got <= 0) break;
        head.append(request, static_cast<std::size_t>(got));
      }
      const int file = open(file_.c_str(), O_RDONLY);
      struct stat info{};
      fstat(file, &info);
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(info.st_size) + "\r\nConnection: close\r\n\r\n";
      (void)!write(connection, answer.data(), answer.size());
      off_t offset = 0;
      // sendfile may send less than asked. It moves offset on by what it sent, so each turn asks
      // only for the rest.
      while (offset < info.st_size) {
        if (sendfile(connection, file, &offset, static_cast<std::size_t>(info.st_size - offset)) <= 0) break;
      }
      close(file);
      close(connection);
    }
  }

  fs::path file_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

struct Run {
  double seconds = 0;
  long peak_kib = 0;
  int code = -1;
};

// Runs a program to its end: wall time, peak resident memory and exit code.
Run run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The pointers reach into the caller's strings, which must stay alive until the spawn returns.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is discarded; the child's errors still reach the terminal.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child, so one run's peak doesn't mix with another's. Linux
  // counts ru_maxrss in KiB.
  wait4(pid, &status, 0, &usage);
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

// Sorts its own copy, so the caller's order stays. Five values give index 2, the middle; four also
// give index 2, the upper of the two. It needs at least one value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Child mode: one verified download, as the updater does it.
int download_once(const std::string& url, const fs::path& folder) {
  kelvo::updater::PendingUpdate update;
  update.download_url = kelvo::net::Url::parse(url).value();
  // The signature and the key are passed as base64 of the whole minisign files, comment lines
  // included.
  update.signature = kelvo::util::base64_encode(read_file(folder / "package.bin.minisig"));
  kelvo::updater::UpdaterSettings settings;
  settings.pubkey = kelvo::util::base64_encode(read_file(folder / "key.pub"));
  std::size_t chunks = 0;
  const auto package = kelvo::updater::download_package(settings, update, std::nullopt, std::nullopt,
                                                        {.on_chunk = [&](std::size_t, auto) { ++chunks; }});
  if (!package) {
    std::fprintf(stderr, "download failed: %s\n", package.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before the numbers are read, since std::stoul would throw on "--download".
  if (argc == 4 && std::string(argv[1]) == "--download") return download_once(argv[2], argv[3]);
  const std::size_t mebibytes = argc > 1 ? std::stoul(argv[1]) : 256;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;

  const fs::path folder = fs::temp_directory_path() / ("kelvo-download-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path package = folder / "package.bin";
  {
    // 2^17 words of 8 bytes make 1 MiB, so each turn of the loop below writes one MiB. The fixed
    // seed gives the same bytes every time, and the end of this scope closes the file before
    // minisign reads it.
    std::vector<std::uint64_t> block(1 << 17);
    std::mt19937_64 random(42);
    std::ofstream out(package, std::ios::binary);
    for (std::size_t written = 0; written < mebibytes; ++written) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  // -W makes a key without a password, so signing can run with no terminal to ask at.
  const std::string keys = "minisign -G -W -f -p " + (folder / "key.pub").string() + " -s " +
                           (folder / "key.key").string() + " </dev/null >/dev/null";
  const std::string sign = "minisign -S -s " + (folder / "key.key").string() + " -m " + package.string() +
                           " </dev/null >/dev/null";
  if (std::system(keys.c_str()) != 0 || std::system(sign.c_str()) != 0) {
    std::fprintf(stderr, "minisign failed\n");
    return 2;
  }

  FileServer server(package);
  std::vector<double> curl, minisign, kelvo;
  long kelvo_peak = 0;
  for (int i = 0; i < runs; ++i) {
    const Run fetched = run({"curl", "-s", "-o", "/dev/null", server.url()});
    const Run verified = run({"minisign", "-V", "-q", "-p", (folder / "key.pub").string(), "-m", package.string()});
    const Run ours = run({"/proc/self/exe", "--download", server.url(), folder.string()});
    // A run that failed early would look fast and pull its median down, so one failure ends the
    // bench.
    if (fetched.code != 0 || verified.code != 0 || ours.code != 0) {
      std::fprintf(stderr, "a run failed: curl %d, minisign %d, kelvo %d\n", fetched.code, verified.code, ours.code);
      return 1;
    }
    curl.push_back(fetched.seconds);
    minisign.push_back(verified.seconds);
    kelvo.push_back(ours.seconds);
    // Memory is kept as the worst run, not the median.
    kelvo_peak = std::max(kelvo_peak, ours.peak_kib);
  }
  fs::remove_all(folder);

  const double slower_tool = std::max(median(curl), median(minisign));
  std::printf("package            %zu MiB, %d runs, medians\n", mebibytes, runs);
  std::printf("curl -o /dev/null  %7.1f ms\n", median(curl) * 1000);
  std::printf("minisign -V        %7.1f ms\n", median(minisign) * 1000);
  std::printf("kelvo download     %7.1f ms  (%.2fx the slower tool; aim <= 1.10x)\n", median(kelvo) * 1000,
              median(kelvo) / slower_tool);
  // With a 256 MiB package, a peak of 294912 KiB is 288 MiB and prints as package + 32.0.
  std::printf("kelvo peak memory  %7.1f MiB (package + %.1f MiB; aim <= package + 64 MiB)\n", kelvo_peak / 1024.0,
              kelvo_peak / 1024.0 - static_cast<double>(mebibytes));
  return 0;
}
