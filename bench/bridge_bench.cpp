// The bridge's own share of a page call's round trip, without an engine: the call text as the page bridge
// sends it, through parsing, the invoke key, the gate and the command, to the answer's text. A headless loop
// runs the program's start-up; the benchmarks run inside it on the UI thread, as page calls do.
// Usage: kelvo_bridge_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fake_event_loop.hpp"
#include "startup.hpp"

namespace {

using kelvo::testing::FakeEventLoop;

FakeEventLoop* running_loop = nullptr;

std::string invoke_key() {
  const std::string& page = running_loop->setups.at(0).page_script;
  const auto at = page.find("const invokeKey = \"") + 19;
  return page.substr(at, page.find('"', at) - at);
}

// In the page bridge's order: the arguments last.
std::string call_text(const std::string& cmd, const std::string& payload) {
  return R"({"cmd":")" + cmd + R"(","callback":7,"error":8,"options":{},"key":")" + invoke_key() + R"(","payload":)" +
         payload + "}";
}

// One call from the main document of the development address; the answer's text must come back.
void round_trip(benchmark::State& state, const std::string& text) {
  const kelvo::shell::CallingDocument document{
      .url = "http://localhost:5173/", .origin = "http://localhost:5173", .id = "bench-document", .main_frame = true};
  auto& on_message = running_loop->setups.at(0).on_message;
  std::size_t answered = 0;
  for (auto _ : state) {
    on_message(document, text, [&](std::string answer) { answered += answer.size(); });
  }
  if (answered == 0) state.SkipWithError("no answer");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_version(benchmark::State& state) { round_trip(state, call_text("plugin:app|version", "{}")); }

// A call with a larger argument: an event of 64 KiB of text, which nobody listens to.
void BM_emit_64k(benchmark::State& state) {
  round_trip(state, call_text("plugin:event|emit", R"({"event":"bench","payload":")" + std::string(65536, 'x') + "\"}"));
}

// A listener made and removed: the path that counts what a document holds.
void BM_listen_unlisten(benchmark::State& state) {
  const std::string listen = call_text("plugin:event|listen", R"({"event":"bench","handler":"__CHANNEL__:1"})");
  const std::string unlisten = call_text("plugin:event|unlisten", R"({"event":"bench","eventId":0})");
  const kelvo::shell::CallingDocument document{
      .url = "http://localhost:5173/", .origin = "http://localhost:5173", .id = "bench-document", .main_frame = true};
  auto& on_message = running_loop->setups.at(0).on_message;
  for (auto _ : state) {
    std::string answer;
    on_message(document, listen, [&](std::string text) { answer = std::move(text); });
    const auto id = nlohmann::json::parse(answer)["value"].get<std::uint32_t>();
    std::string removal = unlisten;
    removal.replace(removal.find("\"eventId\":0"), 11, "\"eventId\":" + std::to_string(id));
    on_message(document, removal, [](std::string) {});
  }
}

// An event whose payload is an array of 1,000,000 empty objects (3 MB), which nobody listens to: the call is
// read in time linear in its length.
void BM_million_empty_objects(benchmark::State& state) {
  std::string objects = "[";
  for (int i = 0; i < 1'000'000; ++i) objects += i == 0 ? "{}" : ",{}";
  objects += "]";
  round_trip(state, call_text("plugin:event|emit", R"({"event":"bench","payload":)" + objects + "}"));
}

// The same call from a document without the invoke key: dropped once its top level is read.
void BM_million_empty_objects_without_key(benchmark::State& state) {
  std::string objects = "[";
  for (int i = 0; i < 1'000'000; ++i) objects += i == 0 ? "{}" : ",{}";
  objects += "]";
  const std::string text = R"({"cmd":"plugin:bench|none","callback":7,"error":8,"key":"wrong","payload":{"items":)" +
                           objects + "}}";
  const kelvo::shell::CallingDocument document{
      .url = "http://localhost:5173/", .origin = "http://localhost:5173", .id = "bench-document", .main_frame = true};
  auto& on_message = running_loop->setups.at(0).on_message;
  for (auto _ : state) on_message(document, text, [](std::string) {});
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_version);
BENCHMARK(BM_emit_64k);
BENCHMARK(BM_listen_unlisten);
BENCHMARK(BM_million_empty_objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_million_empty_objects_without_key)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kelvo::StartupSeams seams;
  seams.make_loop = []() -> kelvo::Result<std::unique_ptr<kelvo::shell::EventLoop>> {
    auto made = std::make_unique<FakeEventLoop>();
    running_loop = made.get();
    made->post([] {
      benchmark::RunSpecifiedBenchmarks();
      running_loop->close_window("main");
    });
    return made;
  };
  return kelvo::start(seams) == 0 ? 0 : 1;
}
