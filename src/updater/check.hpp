#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/update_context.hpp"
#include "updater/pending_update.hpp"
#include "updater/updater_error.hpp"
#include "net/url.hpp"

namespace kelvo::updater {

// What the page may pass to one check; everything is optional.
struct CheckOptions {
  HeaderList headers{};                    // in order; the last pair of a name wins
  std::optional<std::uint64_t> timeout{};  // milliseconds for each request, body included
  std::optional<std::string> proxy{};      // absolute URL; every request of the check goes through it
  std::optional<std::string> target{};     // replaces the OS name, and is the only platform key looked up
  std::optional<bool> allow_downgrades{};  // true: any different version is due
};

// A check whose options were validated; running it makes the requests.
struct PreparedCheck {
  std::shared_ptr<const UpdateContext> context;  // the updater's, shared by every check
  HeaderList headers;  // one value per name (compared without regard to case), without the Accept added later
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<net::Url> proxy;
  std::optional<std::string> target;
  bool allow_downgrades = false;
  std::filesystem::path extract_path;  // the folder of the program file
  std::function<bool()> cancelled{};   // asked before and during requests; true fails the check at once
};

// A pending update, no update (nullopt), or the reason the check failed.
using CheckOutcome = UpdaterResult<std::optional<PendingUpdate>>;

// Validates the options against the context; makes no request.
[[nodiscard]] UpdaterResult<PreparedCheck> prepare_check(const CheckOptions& options,
                                                        std::shared_ptr<const UpdateContext> context);

// Asks the endpoints in order, reads the manifest, applies the version rule and looks up this platform's
// package, with one client for all its requests. Blocks until done; shares only the read-only context, so
// any number may run at once on different threads.
[[nodiscard]] CheckOutcome run_check(const PreparedCheck& check);

}  // namespace kelvo::updater
