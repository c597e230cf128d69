#include "shell/run_storage.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "platform/file_stream.hpp"
#include "shell/random_id.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

// A folder that cannot be removed now is tried again at the next start.
void remove_logged(const std::filesystem::path& path) noexcept {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) {
    try {
      util::log(util::LogLevel::Warn, "kelvo::storage",
                "cannot remove what an earlier run kept in " + path.string() + ": " + error.message());
    } catch (...) {
    }
  }
}

}  // namespace

std::filesystem::path runs_folder(const std::filesystem::path& profile) { return profile / "runs"; }

std::filesystem::path new_run_folder(const std::filesystem::path& profile) {
  static unsigned fallback = 0;  // without the system's random source: the time and a count still differ
  const auto name =
      random_id().value_or(std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
                           std::to_string(++fallback));
  return runs_folder(profile) / name;
}

void remove_earlier_runs_now(const std::filesystem::path& profile, const std::filesystem::path& current,
                             const std::vector<std::filesystem::path>& also) noexcept {
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(runs_folder(profile), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (it->path() != current && it->path().filename() != clean_end_mark) remove_logged(it->path());
  }
  for (const auto& path : also) {
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) remove_logged(path);
  }
}

bool take_clean_end_mark(const std::filesystem::path& profile) noexcept {
  std::error_code error;
  return std::filesystem::remove(runs_folder(profile) / clean_end_mark, error) && !error;
}

void leave_clean_end_mark(const std::filesystem::path& profile) noexcept {
  std::error_code error;
  std::filesystem::create_directories(runs_folder(profile), error);
  // An empty file: closed again at once.
  const platform::FileStream mark =
      platform::open_file_stream(runs_folder(profile) / clean_end_mark, platform::FileStreamMode::Replace);
}

void remove_earlier_runs(const std::filesystem::path& profile, const std::filesystem::path& current,
                         std::vector<std::filesystem::path> also) {
  std::thread([profile, current, also = std::move(also)] {
    remove_earlier_runs_now(profile, current, also);
  }).detach();
}

}  // namespace kelvo::shell
