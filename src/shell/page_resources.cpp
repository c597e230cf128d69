#include "shell/page_resources.hpp"

#include "platform/free_memory.hpp"
#include "shell/page_limits.hpp"

namespace kelvo::shell {

ResourceTable& PageResources::of(const WebviewRef& webview) {
  std::lock_guard lock(mutex_);
  auto& table = tables_[webview.webview_label];
  if (!table) table = std::make_unique<ResourceTable>();
  return *table;
}

void PageResources::clear() {
  releasing_.clear();
  std::lock_guard lock(mutex_);
  for (auto& [label, table] : tables_) table->clear();
}

void PageResources::release(std::string_view webview_label) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = tables_.find(webview_label); it != tables_.end()) {
      for (auto& object : it->second->take_all()) releasing_.push_back(std::move(object));
    }
  }
  if (release_queued_) return;
  release_queued_ = true;
  loop_.post_outside_modal([this] { release_slice(); });
}

void PageResources::release_slice() {
  // Queued before a modal loop began: the handler that opened it may still use these objects.
  if (loop_.inside_modal()) {
    loop_.post_outside_modal([this] { release_slice(); });
    return;
  }
  // Some objects take long to release (a tray icon leaves the notification area): a few at a time keep the
  // loop answering between them.
  for (std::size_t i = 0; i < page_limits::release_slice && !releasing_.empty(); ++i) releasing_.pop_front();
  if (!releasing_.empty()) {
    loop_.post_outside_modal([this] { release_slice(); });
    return;
  }
  release_queued_ = false;
  platform::give_back_free_memory();
}

}  // namespace kelvo::shell
