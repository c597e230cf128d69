/*
 * Takes the application from startup to its exit code. `run` sets the environment, builds the
 * loop, initializes the extensions in order, then enters the loop, whose ready callback creates
 * the configured windows. Once the loop has ended, by return or by exception, the exit handlers
 * run before the result is chosen. Failures before the loop starts return early and skip those
 * handlers.
 */
#include "shell/app.hpp"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "util/report.hpp"

namespace kelvo::shell {
namespace {

constexpr int failure_exit_code = 101;

// A fixed-runtime install tells the web view where its runtime lives; other modes leave the
// environment as the process inherited it.
void apply_webview_runtime_location(const config::BundleConfig& bundle) {
  if (const auto* fixed = std::get_if<config::FixedRuntime>(&bundle.webview_install_mode)) {
    const auto folder = platform::resource_folder() / fixed->path;
    platform::set_environment_variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.string());
  }
}

std::string describe(const std::exception_ptr& failure) {
  // Rethrowing is the way to reach the object behind an exception_ptr; the pointer must not be
  // null.
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void App::run_exit_handlers() {
  // Moving the list out first means a second call repeats nothing, and a handler may register
  // another without disturbing this iteration.
  auto handlers = std::move(exit_handlers_);
  for (auto& handler : handlers) handler();
}

int run(ExtensionList extensions, ApplicationContext context, const EventLoopFactory& make_loop) {
  apply_webview_runtime_location(context.config.bundle);

  auto loop = make_loop();
  if (!loop) {
    util::report_error("error while running the application: " + loop.error().message);
    return failure_exit_code;
  }
  App app(std::move(context), std::move(extensions), std::move(*loop));

  for (const auto& extension : app.extensions().entries()) {
    const auto& plugins = app.context().config.plugins;
    const auto block = plugins.find(extension->name());
    // An extension without a block in `plugins` gets a null JSON value.
    auto initialized = extension->initialize(app, block == plugins.end() ? nlohmann::json() : block->second);
    if (!initialized) {
      util::report_error("error while running the application: the `" + std::string(extension->name()) +
                         "` settings block of `plugins` could not be read from the application "
                         "configuration: " +
                         initialized.error().message);
      return failure_exit_code;
    }
  }

  // The ready callback returns nothing, so it leaves its failure here and asks the loop to end;
  // windows after the failed one are not created.
  std::optional<std::string> setup_failure;
  auto on_ready = [&] {
    for (const auto& window : app.context().config.windows) {
      if (!window.create) continue;
      auto created = app.loop().create_window(window, app.context().default_icon);
      if (!created) {
        setup_failure = "Failed to setup app: " + created.error().message;
        app.request_exit(failure_exit_code);
        return;
      }
      for (const auto& extension : app.extensions().entries()) extension->on_webview_created(app, window.label);
    }
  };

  int exit_code = 0;
  std::exception_ptr failure;
  try {
    exit_code = app.loop().run(on_ready);
  } catch (...) {
    failure = std::current_exception();
  }
  app.run_exit_handlers();

  // An exception outranks a setup failure, and either one outranks the loop's own code.
  if (failure) {
    util::report_error(describe(failure));
    return failure_exit_code;
  }
  if (setup_failure) {
    util::report_error(*setup_failure);
    return failure_exit_code;
  }
  return exit_code;
}

}  // namespace kelvo::shell
