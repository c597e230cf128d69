/*
 * Tries each profile folder for writing, then examines the stores of those that pass and moves
 * damaged ones aside, before it tries the log folder. Faults go to the log as they are found; only
 * folders that cannot be written also add to the user's notice. Nothing here stops the start: the
 * caller gets the unusable profiles and the notice in one result. It has to run before the engine
 * opens the stores, since files are moved.
 */
#include "shell/storage_check.hpp"

#include <array>
#include <system_error>

#include "platform/file_stream.hpp"
#include "platform/path_utf8.hpp"
#include "shell/damaged_store.hpp"
#include "shell/profile_stores.hpp"
#include "shell/sqlite_header.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

void log_error(const std::string& text) { util::log(util::LogLevel::Error, storage_log_target, text); }

// Why the store is damaged, if it is.
std::optional<std::string> store_fault(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) return std::nullopt;  // gone meanwhile, or unreadable: the engine meets it as it is
  std::array<std::uint8_t, sqlite_header_size> header{};
  // A store that cannot be opened counts as having no known fault, so it is left in place.
  const platform::FileStream in = platform::open_file_stream(file, platform::FileStreamMode::Read);
  if (!in) return std::nullopt;
  // A short read is passed on at its true length, so the header test sees only bytes that came
  // from the file.
  const std::size_t read = std::fread(header.data(), 1, header.size(), in.get());
  return sqlite_header_fault(std::span(header.data(), read), size);
}

void set_aside_damaged_stores(const fs::path& profile, platform::WebEngine engine,
                              std::chrono::system_clock::time_point now) {
  for (const ProfileStore& store : find_profile_stores(profile, engine)) {
    const auto fault = store_fault(store.file);
    if (!fault) continue;
    const std::string what = "the profile's " + std::string(store.kind) + " " + platform::utf8_text(store.file) +
                             " is damaged (" + *fault + ")";
    // A failed move is logged and the loop goes on, so one stuck store does not keep the others
    // from being checked.
    auto aside = set_aside_damaged_store(store.file, now);
    if (aside) {
      log_error(what + ": moved it aside to " + platform::utf8_text(*aside) + "; the web view starts a new one");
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
  // The set drops duplicates: web views sharing a profile folder have it tested, logged and told
  // once.
  for (const fs::path& profile : std::set<fs::path>(folders.profiles.begin(), folders.profiles.end())) {
    if (auto writable = try_write(profile); !writable) {
      log_error("the profile folder " + platform::utf8_text(profile) + " cannot be written (" + writable.error().message +
                "): the web view keeps what pages store for this run only");
      told.push_back("Kelvo cannot write in its data folder " + platform::utf8_text(profile) + " (" + writable.error().message +
                     "). The panel works, but what it stores, such as sign-ins and settings, is lost when Kelvo "
                     "closes.");
      check.unusable_profiles.insert(profile);
      // The stores of a folder that cannot be written are not examined, as moving one aside would
      // need to write there.
      continue;
    }
    set_aside_damaged_stores(profile, engine, now);
  }
  if (folders.log) {
    if (auto writable = try_write(*folders.log); !writable) {
      // The log's own file cannot take this record: it reaches standard error.
      log_error("the log folder " + platform::utf8_text(*folders.log) + " cannot be written (" + writable.error().message +
                "): records go to standard error only");
      told.push_back("Kelvo cannot write its log in " + platform::utf8_text(*folders.log) + " (" + writable.error().message +
                     "). Problems are not recorded.");
    }
  }
  // Stays without a notice when the only faults were damaged stores, which are logged but not told
  // to the user.
  if (!told.empty()) {
    std::string notice;
    // A blank line separates the texts, with none before the first.
    for (const std::string& text : told) notice += (notice.empty() ? "" : "\n\n") + text;
    check.notice = std::move(notice);
  }
  return check;
}

}  // namespace kelvo::shell
