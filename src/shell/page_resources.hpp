#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/event_loop.hpp"
#include "shell/resource_table.hpp"
#include "shell/webview_ref.hpp"

namespace kelvo::shell {

// The native objects each web view's page holds by resource id.
class PageResources {
 public:
  explicit PageResources(EventLoop& loop) : loop_(loop) {}
  PageResources(const PageResources&) = delete;
  PageResources& operator=(const PageResources&) = delete;

  // The web view's table, made when first asked for (any thread).
  [[nodiscard]] ResourceTable& of(const WebviewRef& webview);
  // Releases every object held for pages: part of the clean-up before the process ends.
  void clear();
  // The web view's documents were replaced: its objects go a slice per turn of the loop, none while a
  // modal loop runs inside a handler that may still use them, and the memory freed goes back to the system
  // once they are all gone (UI thread).
  void release(std::string_view webview_label);

 private:
  void release_slice();

  EventLoop& loop_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<ResourceTable>, std::less<>> tables_;
  // Objects of replaced documents waiting to be released, and whether a slice of them is queued (UI thread).
  std::deque<std::shared_ptr<Resource>> releasing_;
  bool release_queued_ = false;
};

}  // namespace kelvo::shell
