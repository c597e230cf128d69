// libFuzzer target: ZIP extraction into a fresh folder. Whatever the archive holds, nothing may appear
// outside the folder, nothing inside may be a symbolic link, and an accepted archive's every entry name
// must map to a plain relative path below the folder.
//
//   clang++-16 -std=c++2b -D__cpp_concepts=202002L -Wno-macro-redefined -O1 -g \
//     -fsanitize=fuzzer,address,undefined -Isrc fuzz/zip_extract_fuzz.cpp src/updater/zip_extract.cpp \
//     -lzip -o build/zip_extract_fuzz
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "updater/zip_extract.hpp"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fault(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

// <temp>/kelvo-zip-fuzz-<pid>/inside is the extraction folder; its parent must hold nothing else.
const fs::path& root() {
  static const fs::path path = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root(), ignored);
    });
    return fs::temp_directory_path() / ("kelvo-zip-fuzz-" + std::to_string(::getpid()));
  }();
  return path;
}

void check_names(std::span<const std::uint8_t> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) {
    if (source) zip_source_free(source);
    fault("accepted archive that libzip cannot open", "");
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    const auto relative = kelvo::updater::entry_relative_path(name ? name : "");
    if (!relative) fault("accepted archive with a refused entry", name ? name : "(no name)");
    if (relative->is_absolute() || relative->has_root_path()) fault("absolute entry path", name);
    for (const auto& part : *relative) {
      if (part == ".." || part == ".") fault("entry path with a dot part", name);
    }
  }
  zip_discard(archive);
  zip_error_fini(&error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = root() / "inside";
  fs::remove_all(root());
  fs::create_directories(folder);
  const std::span bytes(data, size);

  const auto result = kelvo::updater::extract_zip(bytes, folder);
  if (!result && !result.error().message.starts_with("invalid Zip archive: ") &&
      !result.error().message.starts_with("unsupported Zip archive: ") &&
      result.error().message != "i/o error") {
    fault("unexpected failure text", result.error().message);
  }
  if (result) check_names(bytes);

  for (const auto& entry : fs::directory_iterator(root())) {
    if (entry.path() != folder) fault("written outside the folder", entry.path().string());
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) fault("symbolic link extracted", entry.path().string());
  }
  return 0;
}
