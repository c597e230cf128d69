/*
 * Moves a database file out of the way by renaming it and its journal companions with one shared,
 * dated suffix. The suffix is settled before anything moves: candidates are tested until one is
 * free for the store and its companions alike, so the set keeps matching names.
 */
#include "shell/damaged_store.hpp"

#include <array>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform/path_utf8.hpp"
#include "util/utc_time.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

// SQLite's companions of a database file; left beside a fresh database they would be read as its own.
constexpr std::array<std::string_view, 3> companions{"-wal", "-shm", "-journal"};
// Counts the plain dated name too: the numbered ones run from "-2" to "-100", then the search
// gives up.
constexpr int names_tried = 100;

fs::path with_suffix(const fs::path& file, std::string_view suffix) {
  fs::path named = file;
  named += platform::utf8_path(suffix);
  return named;
}

// An error while looking counts as taken, since a rename could otherwise replace an existing file.
bool name_taken(const fs::path& store, const std::string& suffix) {
  std::error_code error;
  if (fs::exists(with_suffix(store, suffix), error) || error) return true;
  for (const std::string_view companion : companions) {
    if (fs::exists(with_suffix(with_suffix(store, companion), suffix), error) || error) return true;
  }
  return false;
}

}  // namespace

std::string damaged_suffix(std::chrono::system_clock::time_point when) {
  const util::UtcTime t = util::utc_time(when);
  char text[40];
  std::snprintf(text, sizeof text, ".damaged-%04d%02u%02uT%02d%02d%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

Result<fs::path> set_aside_damaged_store(const fs::path& store, std::chrono::system_clock::time_point when) {
  const std::string dated = damaged_suffix(when);
  std::string suffix = dated;
  for (int attempt = 2; name_taken(store, suffix); ++attempt) {
    if (attempt > names_tried) return fail("every name for it is taken");
    suffix = dated + "-" + std::to_string(attempt);
  }
  std::error_code error;
  const fs::path aside = with_suffix(store, suffix);
  // The store goes first: if this fails, its companions are still beside it under the names SQLite
  // looks for.
  fs::rename(store, aside, error);
  if (error) return fail(error.message());
  for (const std::string_view companion : companions) {
    const fs::path file = with_suffix(store, companion);
    if (!fs::exists(file, error)) continue;
    // Left in place it would be taken for the fresh database's journal; removed it would lose data.
    fs::rename(file, with_suffix(file, suffix), error);
  }
  return aside;
}

}  // namespace kelvo::shell
