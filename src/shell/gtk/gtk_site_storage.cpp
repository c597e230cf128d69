#include "shell/gtk/gtk_site_storage.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "shell/gtk/glib_ptr.hpp"
#include "shell/gtk/gtk_page_policy.hpp"
#include "shell/site_storage_bound.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

constexpr guint check_seconds = 2;

struct Watch {
  WebKitWebContext* context;
  std::filesystem::path folder;
  std::function<bool(std::string_view)> keep;
  bool busy = false;  // a measurement or a clearing under way
  // What the page source keeps: the smallest size the profile measured since the last clearing.
  std::optional<ProfileSize> kept;
  bool failure_logged = false;  // an engine that cannot clear says so once, not every few seconds
};

void measure_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* size = new ProfileSize(measure_profile(static_cast<const Watch*>(data)->folder));
  g_task_return_pointer(task, size, [](gpointer done) { delete static_cast<ProfileSize*>(done); });
}

void on_measured(GObject*, GAsyncResult* result, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const std::unique_ptr<ProfileSize> size(static_cast<ProfileSize*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (!size) {
    watch->busy = false;
    return;
  }
  // What the page source keeps is the smallest the profile measured since the last clearing: at first, as
  // the run found it, before the page stored much (earlier runs' folders may still be going meanwhile).
  if (!watch->kept || (size->complete && size->bytes < watch->kept->bytes)) {
    watch->kept = *size;
    watch->busy = false;
    return;
  }
  if (!profile_over_bound(*size, *watch->kept)) {
    watch->busy = false;
    return;
  }
  const std::uint64_t mebibytes = size->bytes / (1024 * 1024);
  clear_other_sites(
      watch->context, watch->keep,
      [watch](std::optional<std::string> failure) {
        watch->busy = false;
        watch->kept.reset();  // the next measurement is what stayed
        if (failure && !std::exchange(watch->failure_logged, true)) {
          util::log(util::LogLevel::Warn, "kelvo::page", "cannot clear what other sites stored: " + *failure);
        }
      },
      [mebibytes, complete = size->complete](std::size_t sites) {
        util::log(util::LogLevel::Warn, "kelvo::page",
                  "the profile holds " + std::string(complete ? "" : "more than ") + std::to_string(mebibytes) +
                      " MiB, over its bound: cleared what " + std::to_string(sites) + " other sites stored");
      });
}

gboolean on_check(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->busy) return G_SOURCE_CONTINUE;
  watch->busy = true;
  GObjectPtr<GTask> task(g_task_new(nullptr, nullptr, on_measured, watch));
  g_task_set_task_data(task.get(), watch, nullptr);
  g_task_run_in_thread(task.get(), measure_in_thread);
  return G_SOURCE_CONTINUE;
}

}  // namespace

double origin_storage_share(const std::filesystem::path& folder) {
  std::error_code error;
  const auto space = std::filesystem::space(folder, error);
  // The engine's quota is a share of the volume: the share that makes the shell's bound. No total share is
  // set: past it, the engine would evict the least recently used origins, the page source's among them.
  return origin_storage_ratio(error ? 0 : space.capacity);
}

void watch_site_storage(WebKitWebContext* context, std::filesystem::path folder,
                        std::function<bool(std::string_view site)> keep) {
  // Watched for the life of the process, as the context is kept.
  auto* watch = new Watch{.context = context, .folder = std::move(folder), .keep = std::move(keep), .kept = {}};
  on_check(watch);
  g_timeout_add_seconds(check_seconds, on_check, watch);
}

}  // namespace kelvo::shell
