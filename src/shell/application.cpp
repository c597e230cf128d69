/*
 * Takes the application from its configuration to an exit code, and holds the members of App that
 * route commands and exits. The setup in run goes in a fixed order: the event loop, the App around
 * it, the invoke key and bridge, the built-in groups, the loop's observer, then the extensions.
 * Windows are created only once the loop reports ready, and page messages then travel through the
 * bridge to App::run, which finds the command's extension. When the loop has ended, background
 * tasks are joined before page objects and exit handlers are dealt with, and failures take
 * precedence over the loop's own code.
 */
#include "shell/application.hpp"

#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "permissions/gate.hpp"
#include "permissions/origin.hpp"
#include "platform/environment.hpp"
#include "platform/folder_write_check.hpp"
#include "platform/path_utf8.hpp"
#include "platform/process.hpp"
#include "shell/bridge/page_scripts.hpp"
#include "shell/page_policy.hpp"
#include "shell/builtin/app_group.hpp"
#include "shell/builtin/base_directory.hpp"
#include "shell/builtin/channel_data_group.hpp"
#include "shell/builtin/event_group.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/builtin/menu_group.hpp"
#include "shell/builtin/path_group.hpp"
#include "shell/builtin/resources_group.hpp"
#include "shell/builtin/tray_group.hpp"
#include "shell/builtin/webview_group.hpp"
#include "shell/builtin/window_group.hpp"
#include "shell/command_group.hpp"
#include "shell/exit_code.hpp"
#include "shell/main_window.hpp"
#include "shell/native_ui.hpp"
#include "shell/page_limits.hpp"
#include "shell/setup_failure.hpp"
#include "shell/startup_phases.hpp"
#include "shell/storage_check.hpp"
#include "shell/window_json.hpp"
#include "util/log.hpp"
#include "util/log_redaction.hpp"
#include "util/report.hpp"

namespace kelvo::shell {
namespace {

// A fixed-runtime install tells the web view where its runtime lives; other modes leave the
// environment as the process inherited it.
void apply_webview_runtime_location(const config::BundleConfig& bundle) {
  // get_if gives null for every other install mode, so the variable is then not touched at all.
  if (const auto* fixed = std::get_if<config::FixedRuntime>(&bundle.webview_install_mode)) {
    const auto folder = platform::resource_folder() / platform::utf8_path(fixed->path);
    platform::set_environment_variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", platform::utf8_text(folder));
  }
}

// Rethrows to get back at the exception's type. The pointer must not be null, which is why run
// calls this only after testing it.
std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The shell's own command groups, each given the parts of the application it uses.
void add_builtin_groups(App& app) {
  const ApplicationContext& context = app.context();
  app.add_builtin_group(
      std::make_unique<CommandGroup<>>(permissions::channel_extension, channel_data_commands()));
  app.add_builtin_group(std::make_unique<CommandGroup<AppGroupUses>>(
      "app", app_commands(),
      AppGroupUses{app.app_listeners(), context.package_info, context.config.identifier}));
  app.add_builtin_group(std::make_unique<CommandGroup<>>("resources", resources_commands()));
  app.add_builtin_group(std::make_unique<CommandGroup<PathGroupUses>>(
      "path", path_commands(), PathGroupUses{context.config.identifier}));
  app.add_builtin_group(std::make_unique<CommandGroup<EventGroupUses>>("event", event_commands(),
                                                                       EventGroupUses{app.events()}));
  app.add_builtin_group(std::make_unique<CommandGroup<ImageGroupUses>>(
      "image", image_commands(), ImageGroupUses{app.ui_thread(), app.tasks()}));
  // The application's menu bar belongs to the main window: the first of the configuration.
  const std::string main_window = main_window_label(context.config);
  // The groups are owned by the App they refer to, so capturing it by reference holds for as long
  // as they exist. Quitting from the menu takes App::request_exit, not the loop's own, so that
  // page listeners hear of the exit first.
  app.add_builtin_group(
      std::make_unique<MenuGroup>(MenuGroupUses{app.loop(), main_window, [&app] { app.request_exit(0); }}));
  app.add_builtin_group(std::make_unique<TrayGroup>(TrayGroupUses{app.loop(), context.default_icon}));
  const NativeWindowsUses native_windows{app.loop()};
  app.add_builtin_group(
      std::make_unique<CommandGroup<NativeWindowsUses>>("window", window_commands(), native_windows));
  app.add_builtin_group(
      std::make_unique<CommandGroup<NativeWindowsUses>>("webview", webview_commands(), native_windows));
}

// The folders the web views and the log write in, checked before any engine opens its profile.
StorageCheck check_startup_storage(const config::AppConfig& config) {
  // Windows that are not created at start are left out, as on_ready skips them too. A window
  // without a data folder adds no profile, and an unresolved log folder leaves that field at its
  // default.
  StorageFolders folders;
  for (const auto& window : config.windows) {
    if (!window.create) continue;
    if (auto folder = webview_data_folder(config, window)) folders.profiles.push_back(std::move(*folder));
  }
  if (auto log = resolve_base_directory(BaseDirectory::AppLog, config.identifier)) folders.log = std::move(*log);
  return check_storage(folders, platform::native_web_engine, std::chrono::system_clock::now(),
                       platform::check_folder_writable);
}

// Gathers what the loop needs to create one window's web view. The callbacks outlive this call, so
// they hold copies of the addresses and labels; only the App is held by reference, and the assets
// by a pointer into its context.
Result<WebviewSetup> webview_setup(App& app, const config::WindowConfig& window, const StorageCheck& storage) {
  const auto& config = app.context().config;
  auto address = resolve_page_address(config, window);
  if (!address) return error_of(address);
  // The window's web view carries the window's label.
  WebviewRef webview{.window_label = window.label, .webview_label = window.label, .document = {}};
  WebviewSetup setup{
      .icon = app.context().default_icon,
      .url = address->href(),
      .data_folder = webview_data_folder(config, window),
      .browser_arguments = browser_arguments(window),
      .page_script = page_world_script(app.bridge().key().text(), webview.window_label, webview.webview_label,
                                       printing_origins(config.build.dev_url,
                                                        permissions::internal_origin(window.use_https_scheme))),
      .on_message =
          [&app, webview](const CallingDocument& document, const std::string& message,
                          std::function<void(std::string)> deliver) {
            // The captured reference has no document yet. The bridge copies it and fills in the id
            // of the calling document, so one callback serves each document the web view shows.
            app.bridge().handle(webview, document, message, std::move(deliver));
          },
      .is_local_address =
          [page_source = config.build.dev_url, internal = permissions::internal_origin(window.use_https_scheme)](
              std::string_view document_address) {
            return permissions::origin_class(document_address, "", page_source, internal).is_local();
          },
      .may_load = [page_source = *address](std::string_view document) { return window_may_load(document, page_source); },
      .keeps_site_data = [page_source = *address](std::string_view site) { return keep_site_data(site, page_source); },
      .assets = &app.context().assets,
  };
  // The folder comes from the same webview_data_folder call that check_startup_storage made, so
  // the two values can be compared directly. A window without a data folder is left as it is.
  if (setup.data_folder && storage.unusable_profiles.contains(*setup.data_folder)) {
    use_run_only_profile(setup, platform::native_web_engine, config.identifier);
  }
  return setup;
}

}  // namespace

// Built-in groups are looked up first, so an extension registered under a name such as "window" or
// "path" cannot be reached through here. Null means neither list has the name.
Extension* App::find_extension(std::string_view name) const {
  if (Extension* group = builtin_groups_.find(name)) return group;
  return extensions_.find(name);
}

// True means the exit was accepted, not that the loop has ended: listeners may hold it for up to
// exit_grace, 3000 ms. When the loop is not running nothing is announced.
bool App::request_exit(int code) {
  if (!loop_->running()) return false;
  loop_->reserve_exit_code(code);
  app_listeners_.announce_exit(code, exit_grace, [this, code] {
    // The wait may end on a timer thread or on whichever thread removed the last listener, so the
    // request is brought back to the UI thread before it reaches the loop.
    ui_thread_.run([this, code] { loop_->request_exit(code); });
  });
  return true;
}

CommandRunner::Outcome App::run(std::string_view extension, Invocation& invocation) {
  Extension* found = find_extension(extension);
  if (found == nullptr) return Outcome::NoExtension;
  // The call lives on this stack frame and the invocation on the bridge's, so work that goes on
  // after invoke returns must not keep references to either. An exception from a command passes
  // through here to the bridge, which rejects the page's call with its text.
  CommandCall call(pages_, channels_, invocation);
  return found->invoke(call) == CommandLookup::Found ? Outcome::Ran : Outcome::NoCommand;
}

void App::drop_documents(std::string_view webview_label) {
  events_.drop_webview(webview_label);
  app_listeners_.drop_webview(webview_label);
  channels_.drop_webview(webview_label);
  pages_.release(webview_label);
}

void App::run_exit_handlers() {
  // Emptying the member first means a second call runs nothing, and a handler that registers
  // another one does not disturb the iteration. A handler added that way waits for a later call.
  auto handlers = std::move(exit_handlers_);
  for (auto& handler : handlers) handler();
}

int run(ExtensionList extensions, ApplicationContext context, const EventLoopFactory& make_loop,
        const Attach& attach) {
  // Comes before make_loop so that the variable is set before the loop or any web view exists.
  apply_webview_runtime_location(context.config.bundle);

  auto loop = make_loop();
  if (!loop) {
    util::report_error("error while running the application: " + loop.error().message);
    return failure_exit_code;
  }
  App app(std::move(context), std::move(extensions), std::move(*loop));
  // From here on, work given to ui_thread() on this thread runs at once instead of being queued,
  // so run must be called on the thread that will run the loop.
  app.mark_ui_thread();

  auto key = InvokeKey::generate();
  if (!key) {
    util::report_error("error while running the application: cannot draw the invoke key: " + key.error().message);
    return failure_exit_code;
  }
  // Has to come before set_bridge, which moves the key away, and before any page script carries
  // its text.
  util::keep_out_of_log(key->text());
  // webview_setup dereferences the bridge for each window, so it must exist before the loop
  // becomes ready.
  app.set_bridge(std::move(*key));
  add_builtin_groups(app);
  // Listeners go with their window's web view, and whatever a document held goes when the web view shows
  // another; theme changes reach the application's listeners.
  app.loop().set_observer({
      .window_destroyed =
          [&app](std::string_view window_label) {
            // A closed window also stops holding up an announced exit: once its listeners are
            // gone, the exit no longer waits for them.
            app.events().drop_window(window_label);
            app.app_listeners().drop_window(window_label);
          },
      .theme_changed =
          [&app](Theme theme) {
            app.app_listeners().raise(AppEvent::ThemeChanged, {{"theme", theme_name(theme)}});
          },
      .documents_replaced = [&app](std::string_view webview_label) { app.drop_documents(webview_label); },
      .session_ending =
          [&app] {
            util::log(util::LogLevel::Info, "kelvo::process", "ending on session end");
            (void)app.request_exit(0);
          },
      // What follows the loop's end below, done here: the process may not outlive the backend's return.
      .session_ended =
          [&app](int code) {
            // Tasks are joined first because they may still be using page objects or what the exit
            // handlers tear down.
            app.tasks().stop_and_wait();
            app.pages().clear();
            app.run_exit_handlers();
            platform::exit_process(app.final_exit_code().value_or(code));
          },
  });

  for (const auto& extension : app.extensions().entries()) {
    const auto& plugins = app.context().config.plugins;
    const auto block = plugins.find(extension->name());
    // An extension without a settings block gets a JSON null, not an empty object. Initialization
    // follows list order, before any window exists, and the first failure ends the start.
    auto initialized = extension->initialize(app, block == plugins.end() ? nlohmann::json() : block->second);
    if (!initialized) {
      util::report_error("error while running the application: the `" + std::string(extension->name()) +
                         "` settings block of `plugins` could not be read from the application "
                         "configuration: " +
                         initialized.error().message);
      return failure_exit_code;
    }
  }

  // Declared after app, so it is destroyed before it. The test is needed because calling an empty
  // std::function throws.
  const Attachments attached = attach ? attach(app) : Attachments{};

  StorageCheck storage = check_startup_storage(app.context().config);
  std::optional<std::string> setup_failure;
  // Captures locals by reference, which holds because it is used while loop().run below is still
  // on the stack.
  auto on_ready = [&] {
    mark_startup_phase(StartupPhase::LoopReady);
    for (const auto& window : app.context().config.windows) {
      if (!window.create) continue;
      auto setup = webview_setup(app, window, storage);
      // A failure to prepare the web view and a failure to create the window end up in the same
      // result, so both are handled once below.
      auto created = setup ? app.loop().create_window(window, std::move(*setup))
                           : Result<void>(error_of(setup));
      if (!created) {
        setup_failure = setup_failure_text(created.error().message);
        // Goes straight to the loop, so the pages of windows already created are not asked and no
        // grace period applies. The return skips the remaining windows and the storage notice.
        app.loop().request_exit(failure_exit_code);
        return;
      }
      // Runs per window, after that window exists: two windows and three extensions make six
      // calls, the first window's three before the second is created.
      for (const auto& extension : app.extensions().entries()) extension->on_webview_created(app, window.label);
    }
    // Over the main window, which goes on working meanwhile.
    if (auto notice = storage.take_notice()) {
      if (NativeUi* ui = app.loop().native_ui()) {
        ui->show_notice(main_window_label(app.context().config), std::string(storage_notice_title), *notice);
      }
    }
  };

  int exit_code = 0;
  std::exception_ptr failure;
  try {
    // An exception is kept instead of being let through, so the teardown below runs however the
    // loop ended.
    exit_code = app.loop().run(on_ready);
  } catch (...) {
    failure = std::current_exception();
  }
  app.tasks().stop_and_wait();
  app.pages().clear();
  app.run_exit_handlers();

  // An exception wins over a setup failure, and both win over a code set by set_final_exit_code.
  if (failure) {
    util::report_error(describe(failure));
    return failure_exit_code;
  }
  if (setup_failure) {
    util::report_error(*setup_failure);
    return failure_exit_code;
  }
  // If the loop returned 3 and an extension had set 0, the process ends with 0; with nothing set
  // it ends with 3.
  return app.final_exit_code().value_or(exit_code);
}

}  // namespace kelvo::shell
