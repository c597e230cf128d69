#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "shell/app_state.hpp"
#include "shell/context.hpp"
#include "shell/event_loop.hpp"
#include "shell/extension_list.hpp"

namespace kelvo::shell {

using EventLoopFactory = std::function<Result<std::unique_ptr<EventLoop>>()>;

// The running application: the context, the extensions, their state and the UI loop.
class App {
 public:
  App(ApplicationContext context, ExtensionList extensions, std::unique_ptr<EventLoop> loop)
      : context_(std::move(context)), extensions_(std::move(extensions)), loop_(std::move(loop)) {}

  [[nodiscard]] const ApplicationContext& context() const { return context_; }
  [[nodiscard]] const ExtensionList& extensions() const { return extensions_; }
  [[nodiscard]] AppState& state() { return state_; }
  [[nodiscard]] EventLoop& loop() { return *loop_; }

  // Asks the loop to end with `code`; false when the loop is already gone.
  bool request_exit(int code) { return loop_->request_exit(code); }

  // Work that runs once the loop has ended, in registration order, before the process ends.
  void on_exit(std::function<void()> handler) { exit_handlers_.push_back(std::move(handler)); }
  void run_exit_handlers();

 private:
  ApplicationContext context_;
  ExtensionList extensions_;
  std::unique_ptr<EventLoop> loop_;
  AppState state_;
  std::vector<std::function<void()>> exit_handlers_;
};

// Builds the application from its extensions and context and runs the event loop. Returns the process
// exit code: the loop's, or 101 when building or setting up failed (the reason goes to standard error).
int run(ExtensionList extensions, ApplicationContext context, const EventLoopFactory& make_loop);

}  // namespace kelvo::shell
