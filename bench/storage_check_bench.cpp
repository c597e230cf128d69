// The start-up check of the profile and log folders, on a profile laid out as the engine leaves it: the
// cost every start pays before the engine opens its profile.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/folder_write_check.hpp"
#include "shell/storage_check.hpp"

namespace {

namespace fs = std::filesystem;

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string database(std::size_t pages) {
  std::string bytes(pages * 4096, '\0');
  std::memcpy(bytes.data(), "SQLite format 3\0", 16);
  bytes[16] = 0x10;
  bytes[18] = bytes[19] = 1;
  bytes[21] = 64;
  bytes[22] = bytes[23] = 32;
  return bytes;
}

// A profile of `origins` sites, each with IndexedDB and local storage and their journals.
fs::path make_profile(int origins) {
  const fs::path root = fs::temp_directory_path() / ("kelvo-storage-bench-" + std::to_string(std::random_device{}()));
  write_bytes(root / "cookies.sqlite", database(16));
  write_bytes(root / "cookies.sqlite-wal", "");
  for (int i = 0; i < origins; ++i) {
    const std::string origin = "http_127.0.0.1_" + std::to_string(8000 + i);
    const fs::path indexeddb = root / "databases/indexeddb/v1" / origin / "82E64648D9ABEFEF";
    write_bytes(indexeddb / "IndexedDB.sqlite3", database(8));
    write_bytes(indexeddb / "IndexedDB.sqlite3-wal", "");
    write_bytes(root / "localstorage" / (origin + ".localstorage"), database(2));
  }
  write_bytes(root / "cache/WebKitCache/Version 17/salt", "salt");
  return root;
}

void BM_StorageCheck(benchmark::State& state) {
  const fs::path profile = make_profile(static_cast<int>(state.range(0)));
  const kelvo::shell::StorageFolders folders{.profiles = {profile}, .log = profile / "logs"};
  for (auto _ : state) {
    auto check = kelvo::shell::check_storage(folders, kelvo::platform::WebEngine::WebKitGtk,
                                             std::chrono::system_clock::now(), kelvo::platform::check_folder_writable);
    benchmark::DoNotOptimize(check);
  }
  fs::remove_all(profile);
}

BENCHMARK(BM_StorageCheck)->Arg(1)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
