#include "system_end.hpp"

#include <string>

#include "platform/process.hpp"
#include "util/log.hpp"

namespace kelvo {
namespace {

constexpr std::string_view process_log_target = "kelvo::process";

}  // namespace

void SystemEnd::request(const platform::EndRequest& request) {
  if (requests_.fetch_add(1) > 0) {
    util::log(util::LogLevel::Warn, process_log_target, "ending at once on a second " + std::string(request.cause));
    end_at_once_(request.abrupt_exit_code);
    return;
  }
  util::log(util::LogLevel::Info, process_log_target, "ending on " + std::string(request.cause));
  app_.ui_thread().run([&app = app_] { (void)app.request_exit(0); });
}

std::shared_ptr<void> end_on_system_requests(shell::App& app) {
  auto end = std::make_shared<SystemEnd>(app, [](int code) { platform::exit_process(code); });
  auto watch = platform::watch_end_requests([end](const platform::EndRequest& request) { end->request(request); });
  // The watch is dropped first, so no request reaches the application after that.
  struct Attached {
    std::shared_ptr<SystemEnd> end;
    std::shared_ptr<void> watch;
  };
  return std::make_shared<Attached>(Attached{std::move(end), std::move(watch)});
}

}  // namespace kelvo
