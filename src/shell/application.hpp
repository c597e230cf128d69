#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/app_listeners.hpp"
#include "shell/app_state.hpp"
#include "shell/background_tasks.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/channel.hpp"
#include "shell/context.hpp"
#include "shell/event_bus.hpp"
#include "shell/event_loop.hpp"
#include "shell/extension.hpp"
#include "shell/extension_list.hpp"
#include "shell/page_resources.hpp"
#include "shell/ui_thread.hpp"

namespace kelvo::shell {

using EventLoopFactory = std::function<Result<std::unique_ptr<EventLoop>>()>;

// The running application: the context, the extensions, their state and the UI loop.
class App final : public CommandRunner {
 public:
  App(ApplicationContext context, ExtensionList extensions, std::unique_ptr<EventLoop> loop)
      : context_(std::move(context)), extensions_(std::move(extensions)), loop_(std::move(loop)) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  [[nodiscard]] const ApplicationContext& context() const { return context_; }
  [[nodiscard]] const ExtensionList& extensions() const { return extensions_; }
  [[nodiscard]] AppState& state() { return state_; }
  [[nodiscard]] EventLoop& loop() { return *loop_; }

  // How long an exit waits for the pages' exit listeners at most.
  static constexpr std::chrono::milliseconds exit_grace{3000};

  // Asks the loop to end with `code`, once the pages' exit listeners have heard of it (see AppListeners);
  // false when the loop is not running.
  bool request_exit(int code);

  // The shell's built-in command groups, reached like extensions but not part of the extension list.
  void add_builtin_group(std::unique_ptr<Extension> group) { builtin_groups_.add(std::move(group)); }
  [[nodiscard]] Extension* find_extension(std::string_view name) const;
  Outcome run(std::string_view extension, Invocation& invocation) override;

  void set_bridge(InvokeKey key) {
    bridge_.emplace(std::move(key), context_.config, context_.permissions, ui_thread_, channels_, *this);
  }
  [[nodiscard]] Bridge& bridge() { return *bridge_; }

  // Work for the UI thread: run at once when called there, else queued.
  [[nodiscard]] UiThread& ui_thread() { return ui_thread_; }
  void mark_ui_thread() { ui_thread_.mark(); }

  // The native objects the pages hold by resource id.
  [[nodiscard]] PageResources& pages() { return pages_; }
  // The web view's documents were replaced (navigation, reload, a crashed page process): drops the
  // listeners, channels, uncollected channel messages and native objects they held (UI thread).
  void drop_documents(std::string_view webview_label);

  [[nodiscard]] ChannelHub& channels() { return channels_; }
  // The event bus of pages and native code (`plugin:event|…`); usable from any thread.
  [[nodiscard]] EventBus& events() { return events_; }
  // The pages' listeners of application events (`plugin:app|register_listener`).
  [[nodiscard]] AppListeners& app_listeners() { return app_listeners_; }
  [[nodiscard]] BackgroundTasks& tasks() { return tasks_; }

  // Work that runs once the loop has ended, in registration order, before the process ends.
  void on_exit(std::function<void()> handler) { exit_handlers_.push_back(std::move(handler)); }
  void run_exit_handlers();
  // Replaces the code the process ends with once the loop has ended (a restart ends with 0).
  void set_final_exit_code(int code) { final_exit_code_ = code; }
  [[nodiscard]] std::optional<int> final_exit_code() const { return final_exit_code_; }

 private:
  ApplicationContext context_;
  ExtensionList extensions_;
  std::unique_ptr<EventLoop> loop_;
  AppState state_;
  ExtensionList builtin_groups_;
  UiThread ui_thread_{*loop_};
  std::optional<Bridge> bridge_;
  PageResources pages_{*loop_};
  ChannelHub channels_{ui_thread_};
  std::vector<std::function<void()>> exit_handlers_;
  std::optional<int> final_exit_code_;
  EventBus events_;
  // Its exit timer may still reach the loop while it stops.
  AppListeners app_listeners_;
  BackgroundTasks tasks_;  // ended before anything their work uses goes away
};

// What start-up ties to the built application before its loop runs (the system's requests to show the
// window or to end); dropped after the exit handlers, before the application is torn down.
using Attachments = std::vector<std::shared_ptr<void>>;
using Attach = std::function<Attachments(App& app)>;

// Builds the application from its extensions and context and runs the event loop. Returns the process
// exit code: the loop's, or 101 when building or setting up failed (the reason goes to standard error).
int run(ExtensionList extensions, ApplicationContext context, const EventLoopFactory& make_loop,
        const Attach& attach = {});

}  // namespace kelvo::shell
