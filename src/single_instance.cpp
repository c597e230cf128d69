#include "single_instance.hpp"

#include <cstdint>
#include <thread>

#include "platform/path_utf8.hpp"
#include "platform/process.hpp"
#include "shell/main_window.hpp"
#include "shell/native_windows.hpp"
#include "util/log.hpp"

namespace kelvo {
namespace {

constexpr std::string_view instance_log_target = "kelvo::instance";
constexpr std::chrono::milliseconds lock_poll{100};
constexpr std::size_t identifier_kept = 64;

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string instance_name(std::string_view identifier, const std::filesystem::path& profile) {
  std::string name;
  for (const char c : identifier.substr(0, identifier_kept)) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    name += kept ? c : '_';
  }
  std::error_code error;
  auto absolute = std::filesystem::absolute(profile, error);
  if (error) absolute = profile;
  // The generic form ('/' between names), as UTF-8.
  const std::string path = platform::utf8_text(
      std::filesystem::path(absolute.lexically_normal().generic_string<std::filesystem::path::value_type>()));
  std::uint64_t hash = fnv1a(path);
  std::string hex(16, '0');
  for (std::size_t i = hex.size(); i-- > 0; hash >>= 4) hex[i] = "0123456789abcdef"[hash & 0xf];
  return name + "-" + hex;
}

InstanceClaim claim_instance(const std::string& name, bool relaunched, const InstanceLockSeams& seams) {
  const auto sleep = [&](std::chrono::milliseconds pause) {
    if (seams.sleep) {
      seams.sleep(pause);
    } else {
      std::this_thread::sleep_for(pause);
    }
  };
  std::chrono::milliseconds waited{0};
  for (;;) {
    auto lock = seams.try_lock(name);
    if (!lock) {
      // No lock to be had from the system (no private folder, say): the user's start still runs.
      util::log(util::LogLevel::Warn, instance_log_target, "cannot take the instance lock: " + lock.error().message);
      return {};
    }
    if (*lock) return {.lock = std::move(*lock)};
    if (!relaunched || waited >= relaunch_patience) break;
    sleep(lock_poll);
    waited += lock_poll;
  }
  util::log(util::LogLevel::Info, instance_log_target, "another instance is running: handing over");
  if (auto asked = seams.ask_to_show(name); !asked) {
    util::log(util::LogLevel::Warn, instance_log_target, "the running instance was not reached: " + asked.error().message);
  }
  return {.lock = nullptr, .handed_over = true};
}

InstanceClaim claim_profile(const shell::ApplicationContext& context) {
  const bool relaunched = platform::take_relaunch_mark();
  const auto& windows = context.config.windows;
  const auto profile = webview_data_folder(context.config, windows.empty() ? config::WindowConfig{} : windows.front());
  if (!profile) return {};
  return claim_instance(instance_name(context.config.identifier, *profile), relaunched);
}

std::shared_ptr<void> show_on_request(platform::InstanceLock& lock, shell::App& app) {
  lock.on_show_requested([&app, label = main_window_label(app.context().config)] {
    app.ui_thread().run([&app, label] {
      shell::NativeWindows* windows = app.loop().native_windows();
      if (windows == nullptr || !windows->bring_to_front(label)) return;
      util::log(util::LogLevel::Info, instance_log_target, "brought the window forward for a second launch");
    });
  });
  // Once dropped, a request finds no application to show.
  struct StopShowing {
    platform::InstanceLock& lock;
    ~StopShowing() { lock.on_show_requested({}); }
  };
  return std::make_shared<StopShowing>(lock);
}

}  // namespace kelvo
