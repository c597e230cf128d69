// Updater throughput: reading manifests, parsing URLs (compare bench/url_parse_node.mjs on the same inputs)
// and whole checks against a loopback server (tests/integration/servers/peers.py, started here).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/check.hpp"
#include "updater/manifest.hpp"
#include "net/url.hpp"
#include "util/json_depth.hpp"

// Times the updater from the inside out: manifest text is depth-checked, parsed and read, URLs are
// parsed one by one, and whole checks run against a local peer process. The manifest benchmarks
// share one constant text, so their times can be set against each other. The check benchmarks get
// their port from a single peer process that is started on first use, then hand a prepared check
// to a common loop. Input building and process start stay outside the timed loops.
extern char** environ;

namespace {

using namespace kelvo;

const std::string manifest_text = R"({
  "version": "v1.4.2",
  "notes": "Faster start-up, fewer reconnects and a new screen-group view.",
  "pub_date": "2025-01-31T12:00:00+02:00",
  "platforms": {
    "windows-x86_64-nsis": {"url": "https://dl.example.com/kelvo/1.4.2/Kelvo_1.4.2_x64-setup.exe", "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRPT0K"},
    "windows-x86_64-msi": {"url": "https://dl.example.com/kelvo/1.4.2/Kelvo_1.4.2_x64_en-US.msi", "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRPT0K"},
    "windows-x86_64": {"url": "https://dl.example.com/kelvo/1.4.2/Kelvo_1.4.2_x64-setup.exe", "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRPT0K"},
    "linux-x86_64-deb": {"url": "https://dl.example.com/kelvo/1.4.2/kelvo_1.4.2_amd64.deb", "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRPT0K"},
    "linux-x86_64-appimage": {"url": "https://dl.example.com/kelvo/1.4.2/kelvo_1.4.2_amd64.AppImage", "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRPT0K"},
    "darwin-aarch64": {"url": "https://dl.example.com/kelvo/1.4.2/Kelvo.app.tar.gz", "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIG1pbmlzaWduIHNlY3JldCBrZXkKUlVRPT0K"}
  }
})";

void ParseAndReadManifest(benchmark::State& state) {
  // Both steps are timed here; subtracting the time of ReadParsedManifest leaves roughly the cost
  // of the JSON parse.
  for (auto _ : state) {
    auto document = nlohmann::ordered_json::parse(manifest_text);
    auto manifest = updater::read_manifest(document);
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * manifest_text.size()));
}
BENCHMARK(ParseAndReadManifest);

// The depth check every body passes before it is parsed: one pass over the text, next to the parse itself.
void CheckManifestDepth(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(util::json_nests_deeper_than(manifest_text, updater::max_manifest_depth));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * manifest_text.size()));
}
BENCHMARK(CheckManifestDepth);

// A body nested 20,000 levels deep is refused after reading its first 129 brackets.
void RefuseDeeplyNestedBody(benchmark::State& state) {
  // The body is 40,000 bytes and is built before the loop. No byte rate is reported, since the
  // refusal leaves nearly all of it unread.
  const std::string body = std::string(20000, '[') + std::string(20000, ']');
  for (auto _ : state) benchmark::DoNotOptimize(updater::parse_manifest_body(body));
}
BENCHMARK(RefuseDeeplyNestedBody);

void ReadParsedManifest(benchmark::State& state) {
  const auto document = nlohmann::ordered_json::parse(manifest_text);
  for (auto _ : state) {
    auto manifest = updater::read_manifest(document);
    benchmark::DoNotOptimize(manifest);
  }
}
BENCHMARK(ReadParsedManifest);

// Returns one input per non-blank line, so a file of "a", "" and "b" gives two. A file that cannot
// be opened yields no lines and ends in the same exception as an empty one. KELVO_URL_INPUTS must
// be a string literal, because the message joins it to another literal.
std::vector<std::string> url_inputs() {
  std::ifstream file(KELVO_URL_INPUTS);
  std::vector<std::string> inputs;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) inputs.push_back(line);
  }
  if (inputs.empty()) throw std::runtime_error("no inputs in " KELVO_URL_INPUTS);
  return inputs;
}

// Per parse, as the Node script reports it.
void ParseUrl(benchmark::State& state) {
  const auto inputs = url_inputs();
  for (auto _ : state) {
    for (const auto& input : inputs) {
      auto url = net::Url::parse(input);
      benchmark::DoNotOptimize(url);
    }
  }
  // One iteration parses the whole list: 1,000 iterations over 50 inputs count as 50,000 items.
  // The item rate is therefore per URL, while the reported time is per pass over the list.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * inputs.size()));
}
BENCHMARK(ParseUrl);

// The loopback peers, started for the check benchmarks and ended with the process.
class LoopbackPeers {
 public:
  LoopbackPeers() {
    // The process id keeps two benchmark runs at the same time from sharing a folder.
    folder_ = std::filesystem::temp_directory_path() / ("kelvo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, which is how its first line
    // reaches this process.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // posix_spawn takes non-const char pointers, so the arguments live in strings that must
    // outlast the call. It does not search PATH, hence the full interpreter path.
    std::string python = "/usr/bin/python3";
    std::string script = KELVO_PEERS_SCRIPT;
    std::string folder = folder_.string();
    char* argv[] = {python.data(), script.data(), folder.data(), nullptr};
    if (posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ) != 0) {
      throw std::runtime_error("could not start " KELVO_PEERS_SCRIPT);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The peer describes itself in one line of JSON, and waiting for that line also holds the
    // benchmarks back until it is written. The parent's write end has to be closed first, or a
    // child that exits early would never produce end of file here.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // An empty or cut-off line makes this parse throw.
    description_ = nlohmann::json::parse(line);
  }
  // The peer is stopped and reaped before its folder is deleted, so it cannot write there during
  // the removal. The error_code overload keeps a failed removal from throwing out of the
  // destructor.
  ~LoopbackPeers() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Throws if the peer's description has no such name or its value is not a number.
  [[nodiscard]] int port(const char* name) const { return description_.at(name).get<int>(); }

 private:
  pid_t pid_ = 0;
  std::filesystem::path folder_;
  nlohmann::json description_;
};

const LoopbackPeers& peers() {
  // Constructed on the first call, so a run filtered to the other benchmarks starts no process.
  // Repeated calls of a benchmark function reuse the same peer.
  static const LoopbackPeers instance;
  return instance;
}

// Each value() throws on failure, so a bad endpoint or context stops the run before anything is
// timed.
updater::PreparedCheck prepared_check(const std::string& endpoint, bool any_certificate) {
  updater::UpdaterSettings settings;
  settings.pubkey = "k";
  settings.dangerous_insecure_transport_protocol = true;
  settings.dangerous_accept_invalid_certs = any_certificate;
  settings.endpoints.push_back(updater::EndpointTemplate::parse(endpoint).value());
  auto context = updater::make_update_context(std::move(settings), config::make_package_info({}).value());
  return updater::prepare_check({}, std::make_shared<const updater::UpdateContext>(std::move(context))).value();
}

void run_checks(benchmark::State& state, const updater::PreparedCheck& check) {
  for (auto _ : state) {
    auto outcome = updater::run_check(check);
    // The outcome has two layers: an error, or a success that may hold no update. Only a success
    // with an update counts, so a quick failure cannot pass for a fast check.
    if (!outcome || !outcome->has_value()) {
      state.SkipWithError(outcome ? "no update" : outcome.error().message.c_str());
      // SkipWithError does not leave a range-for loop by itself.
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// A whole check: new client, connection, request, manifest, decision, pending update.
void CheckOverHttp(benchmark::State& state) {
  const auto endpoint = "http://127.0.0.1:" + std::to_string(peers().port("http")) + "/echo?version=1.0.0";
  run_checks(state, prepared_check(endpoint, false));
}
// Wall time is used because much of a check is spent waiting on another process, which this
// process's CPU time would leave out.
BENCHMARK(CheckOverHttp)->UseRealTime();

// The same over HTTPS: a TLS handshake per check, since no connection is reused.
void CheckOverHttps(benchmark::State& state) {
  const auto endpoint =
      "https://localhost:" + std::to_string(peers().port("self_signed")) + "/echo?version=1.0.0";
  // Passing true accepts the peer's certificate without validation; the HTTP benchmark leaves that
  // setting off.
  run_checks(state, prepared_check(endpoint, true));
}
BENCHMARK(CheckOverHttps)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
