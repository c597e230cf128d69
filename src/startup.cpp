#include "startup.hpp"

#include <exception>
#include <optional>
#include <string>

#include "app_identifier.hpp"
#include "frame_rate.hpp"
#include "platform/crash_report.hpp"
#include "platform/process_clock.hpp"
#include "process_extension.hpp"
#include "program_log.hpp"
#include "shell/exit_code.hpp"
#include "shell/startup_phases.hpp"
#include "system_end.hpp"
#include "updater_extension.hpp"
#include "util/report.hpp"

namespace kelvo {

namespace {

using shell::failure_exit_code;
constexpr platform::ThreadOptions context_thread{.stack_size = 8 * 1024 * 1024, .name = "gen-app-context"};

}  // namespace

Result<shell::ApplicationContext> make_application_context(const config::BuildOverrides& overrides) {
  auto app_config = config::make_app_config(overrides);
  if (!app_config) return error_of(app_config);
  auto package_info = config::make_package_info(overrides);
  if (!package_info) return error_of(package_info);
  auto permission_set = permissions::make_permission_set();
  if (!permission_set) return error_of(permission_set);
  return shell::ApplicationContext{
      .config = std::move(*app_config),
      .package_info = std::move(*package_info),
      .default_icon = config::default_window_icon(),
      .permissions = std::move(*permission_set),
      .assets = {},
  };
}

int start(const StartupSeams& seams) {
  if (seams.become_dpi_aware) seams.become_dpi_aware();
  shell::ExtensionList extensions;
  extensions.add(std::make_unique<updater::UpdaterExtension>());
  extensions.add(std::make_unique<ProcessExtension>(seams.relaunch));
  extensions.add(std::make_unique<FrameRateExtension>());

  // The context is built on a thread of its own with a large stack; nothing else runs meanwhile.
  std::optional<Result<shell::ApplicationContext>> context;
  auto spawned = seams.run_on_thread(context_thread, [&] {
    try {
      context = seams.make_context();
    } catch (const std::exception& e) {
      context = fail(e.what());
    } catch (...) {
      context = fail("unknown error");
    }
  });
  if (!spawned) {
    util::report_error("unable to create thread with 8MiB stack: " + spawned.error().message);
    return failure_exit_code;
  }
  if (!context || !context->has_value()) {
    util::report_error("thread '" + std::string(context_thread.name) + "' failed: " +
                       (context ? context->error().message : std::string("no result")));
    util::report_error("the generated application context failed during creation");
    return failure_exit_code;
  }

  // Before anything opens the profile: a second start hands over to the first and ends here.
  InstanceClaim claim;
  if (seams.claim_instance) claim = seams.claim_instance(**context);
  if (claim.handed_over) return 0;

  return shell::run(std::move(extensions), std::move(**context), seams.make_loop, [&](shell::App& app) {
    shell::Attachments attached = seams.attach_system ? seams.attach_system(app) : shell::Attachments{};
    if (claim.lock) attached.push_back(show_on_request(*claim.lock, app));
    return attached;
  });
}

int run_program(shell::EventLoopFactory native_loop) {
  const auto entered = platform::time_since_process_start();
  const auto log = open_program_log(config::app_identifier);
  shell::mark_startup_phase(shell::StartupPhase::ProgramEntered, entered);
  if (log->file()) {
    const auto overrides = config::build_overrides();
    platform::install_crash_report(*log->file(), overrides.version.empty() ? config::project_version : overrides.version);
  }
  return start({.make_loop = std::move(native_loop),
                .claim_instance = claim_profile,
                .attach_system = [](shell::App& app) {
                  platform::register_for_system_restart(restart_after_system_end);
                  return shell::Attachments{end_on_system_requests(app)};
                }});
}

}  // namespace kelvo
