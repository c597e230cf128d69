#include "shell/profile_stores.hpp"
#include "platform/path_utf8.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <system_error>

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

// A store's place in the profile, one pattern per path step: "*" is any folder, "*.x" any file ending so.
struct StorePattern {
  std::string_view kind;
  std::array<std::string_view, 6> steps;  // empty steps end the pattern
};

constexpr std::array webkit_stores{
    StorePattern{"cookie store", {"cookies.sqlite"}},
    StorePattern{"IndexedDB database", {"databases", "indexeddb", "v1", "*", "*", "IndexedDB.sqlite3"}},
    StorePattern{"IndexedDB database", {"storage", "*", "*", "IndexedDB", "*", "IndexedDB.sqlite3"}},
    StorePattern{"local storage", {"localstorage", "*.localstorage"}},
    StorePattern{"local storage", {"storage", "*", "*", "LocalStorage", "localstorage.sqlite3"}},
};
// The runtime keeps IndexedDB and local storage in another format; its cookies are a database.
constexpr std::array webview2_stores{
    StorePattern{"cookie store", {"EBWebView", "Default", "Network", "Cookies"}},
};

bool matches(std::string_view step, const fs::path& name) {
  const std::string text = platform::utf8_text(name);
  if (step == "*") return true;
  if (step.starts_with('*')) return text.size() >= step.size() && text.ends_with(step.substr(1));
  return text == step;
}

void collect(const fs::path& folder, std::string_view kind, std::span<const std::string_view> steps,
             std::vector<ProfileStore>& found) {
  const std::string_view step = steps.front();
  const bool last = steps.size() == 1 || steps[1].empty();
  if (!step.contains('*')) {
    const fs::path next = folder / platform::utf8_path(step);
    std::error_code error;
    if (last) {
      if (fs::is_regular_file(next, error) && found.size() < profile_stores_looked_at) found.push_back({kind, next});
    } else if (fs::is_directory(next, error)) {
      collect(next, kind, steps.subspan(1), found);
    }
    return;
  }
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (entries.size() == profile_stores_looked_at) break;
    std::error_code kind_error;
    const bool wanted = last ? it->is_regular_file(kind_error) : it->is_directory(kind_error);
    if (wanted && matches(step, it->path().filename())) entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    if (found.size() == profile_stores_looked_at) return;
    if (last) {
      found.push_back({kind, entry});
    } else {
      collect(entry, kind, steps.subspan(1), found);
    }
  }
}

}  // namespace

std::vector<ProfileStore> find_profile_stores(const fs::path& profile, platform::WebEngine engine) {
  const std::span<const StorePattern> patterns =
      engine == platform::WebEngine::WebView2 ? std::span<const StorePattern>(webview2_stores) : webkit_stores;
  std::vector<ProfileStore> found;
  for (const StorePattern& pattern : patterns) collect(profile, pattern.kind, pattern.steps, found);
  return found;
}

}  // namespace kelvo::shell
