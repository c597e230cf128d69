#include "shell/storage_check.hpp"

#include <array>
#include <fstream>
#include <system_error>

#include "shell/damaged_store.hpp"
#include "shell/profile_stores.hpp"
#include "shell/sqlite_header.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

void log_error(const std::string& text) { util::log(util::LogLevel::Error, storage_log_target, text); }

// Why the store is damaged, if it is.
std::optional<std::string> store_fault(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return std::nullopt;  // gone meanwhile, or unreadable: the engine meets it as it is
  std::array<std::uint8_t, sqlite_header_size> header{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  const auto read = static_cast<std::size_t>(in.gcount());
  return sqlite_header_fault(std::span(header.data(), read), size);
}

void set_aside_damaged_stores(const fs::path& profile, platform::WebEngine engine,
                              std::chrono::system_clock::time_point now) {
  for (const ProfileStore& store : find_profile_stores(profile, engine)) {
    const auto fault = store_fault(store.file);
    if (!fault) continue;
    const std::string what = "the profile's " + std::string(store.kind) + " " + text_of(store.file) +
                             " is damaged (" + *fault + ")";
    auto aside = set_aside_damaged_store(store.file, now);
    if (aside) {
      log_error(what + ": moved it aside to " + text_of(*aside) + "; the web view starts a new one");
    } else {
      log_error(what + " and could not be moved aside: " + aside.error().message);
    }
  }
}

}  // namespace

StorageCheck check_storage(const StorageFolders& folders, platform::WebEngine engine,
                           std::chrono::system_clock::time_point now,
                           const std::function<Result<void>(const fs::path&)>& try_write) {
  StorageCheck check;
  std::vector<std::string> told;
  for (const fs::path& profile : std::set<fs::path>(folders.profiles.begin(), folders.profiles.end())) {
    if (auto writable = try_write(profile); !writable) {
      log_error("the profile folder " + text_of(profile) + " cannot be written (" + writable.error().message +
                "): the web view keeps what pages store for this run only");
      told.push_back("Kelvo cannot write in its data folder " + text_of(profile) + " (" + writable.error().message +
                     "). The panel works, but what it stores, such as sign-ins and settings, is lost when Kelvo "
                     "closes.");
      check.unusable_profiles.insert(profile);
      continue;
    }
    set_aside_damaged_stores(profile, engine, now);
  }
  if (folders.log) {
    if (auto writable = try_write(*folders.log); !writable) {
      // The log's own file cannot take this record: it reaches standard error.
      log_error("the log folder " + text_of(*folders.log) + " cannot be written (" + writable.error().message +
                "): records go to standard error only");
      told.push_back("Kelvo cannot write its log in " + text_of(*folders.log) + " (" + writable.error().message +
                     "). Problems are not recorded.");
    }
  }
  if (!told.empty()) {
    std::string notice;
    for (const std::string& text : told) notice += (notice.empty() ? "" : "\n\n") + text;
    check.notice = std::move(notice);
  }
  return check;
}

}  // namespace kelvo::shell
