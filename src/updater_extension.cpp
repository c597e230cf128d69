#include "updater_extension.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_table.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "updater/updater_log.hpp"
#include "updater/updater_settings.hpp"

namespace kelvo::updater {
namespace {

using Json = nlohmann::ordered_json;

// How long an installation waits for the UI thread to release the page's objects before it goes on.
constexpr auto cleanup_wait = std::chrono::seconds(5);

// What a check found, held for the page until it lets go. Never changed: each download works on a copy.
struct PendingUpdateResource final : shell::Resource {
  explicit PendingUpdateResource(PendingUpdate pending) : update(std::move(pending)) {}
  const PendingUpdate update;
};

// A package whose signature has been verified.
struct DownloadedPackage final : shell::Resource {
  explicit DownloadedPackage(PackageBuffer package) : bytes(std::move(package)) {}
  const PackageBuffer bytes;
};

// The shell's clean-up before an installer takes over: the page's native objects go, on the UI thread.
void release_page_objects(shell::App& app) {
  auto done = std::make_shared<std::promise<void>>();
  auto released = done->get_future();
  app.run_on_ui_thread([&app, done] {
    app.clear_resources();
    done->set_value();
  });
  (void)released.wait_for(cleanup_wait);  // a UI thread that has stopped must not hold the update back
}

Json summary(std::uint32_t rid, const PendingUpdate& update, std::optional<std::string> date) {
  Json body = update.body ? Json(*update.body) : Json(nullptr);
  return Json{{"rid", rid},
              {"currentVersion", update.current_version},
              {"version", update.version},
              {"date", date ? Json(*date) : Json(nullptr)},
              {"body", std::move(body)},
              {"rawJson", update.raw_json}};
}

// Arguments of `download` and `download_and_install`, in the order they are read.
struct DownloadArgs {
  std::uint32_t rid = 0;
  std::optional<shell::Channel> on_event;
  std::optional<HeaderList> headers;
  std::optional<std::uint64_t> timeout;
};

Result<DownloadArgs> read_download_args(const shell::CommandCall& call) {
  const shell::CommandArgs& args = call.args;
  DownloadArgs read;
  auto rid = args.required_u32("rid");
  if (!rid) return error_of(rid);
  read.rid = *rid;
  auto reference = args.required("onEvent");
  if (!reference) return error_of(reference);
  auto channel = shell::Channel::from_argument(call.app, call.invocation.caller, **reference);
  if (!channel) return error_of(channel);
  read.on_event = *channel;
  auto headers = args.optional_string_pairs("headers");
  if (!headers) return error_of(headers);
  read.headers = std::move(*headers);
  auto timeout = args.optional_u64("timeout");
  if (!timeout) return error_of(timeout);
  read.timeout = *timeout;
  return read;
}

// Progress goes to the page's channel: Started with the first chunk, one Progress per chunk, Finished.
DownloadProgress progress_events(shell::App& app, const shell::Channel& channel) {
  auto started = std::make_shared<bool>(false);
  return DownloadProgress{
      .on_chunk =
          [channel, started](std::size_t length, std::optional<std::uint64_t> content_length) {
            if (!*started) {
              *started = true;
              channel.send(Json{{"event", "Started"},
                                {"data", {{"contentLength", content_length ? Json(*content_length) : Json(nullptr)}}}});
            }
            channel.send(Json{{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
          },
      .on_finish = [channel] { channel.send(Json{{"event", "Finished"}}); },
      .cancelled = [&app] { return app.tasks().stopping(); },
  };
}

// Runs `work` off the UI thread; when no thread can be had, the call fails instead of blocking the page.
void in_background(shell::App& app, const shell::Responder& responder, std::function<void()> work) {
  if (!app.tasks().spawn(std::move(work))) responder.reject("the update task could not be started");
}

void check(shell::CommandCall& call) {
  shell::App& app = call.app;
  const shell::Invocation& invocation = call.invocation;
  const shell::CommandArgs& args = call.args;
  CheckOptions options;
  auto headers = args.optional_string_pairs("headers");
  if (!headers) return invocation.responder.reject(headers.error().message);
  options.headers = headers->value_or(HeaderList{});
  auto timeout = args.optional_u64("timeout");
  if (!timeout) return invocation.responder.reject(timeout.error().message);
  options.timeout = *timeout;
  auto proxy = args.optional_string("proxy");
  if (!proxy) return invocation.responder.reject(proxy.error().message);
  options.proxy = *proxy;
  auto target = args.optional_string("target");
  if (!target) return invocation.responder.reject(target.error().message);
  options.target = *target;
  auto allow_downgrades = args.optional_bool("allowDowngrades");
  if (!allow_downgrades) return invocation.responder.reject(allow_downgrades.error().message);
  options.allow_downgrades = *allow_downgrades;

  in_background(app, invocation.responder,
                [&app, options = std::move(options), responder = invocation.responder, caller = invocation.caller] {
                  auto context =
                      make_check_context(*app.state().get<UpdaterSettings>(), app.context().package_info);
                  auto prepared = prepare_check(options, std::move(context));
                  if (!prepared) return responder.reject(prepared.error().message);
                  prepared->cancelled = [&app] { return app.tasks().stopping(); };
                  auto outcome = run_check(*prepared);
                  if (!outcome) {
                    log_error("update check failed: " + outcome.error().message);
                    return responder.reject(outcome.error().message);
                  }
                  if (!*outcome) {
                    log_info("no update available");
                    return responder.resolve(nullptr);
                  }

                  PendingUpdate update = std::move(**outcome);
                  log_info("update " + update.version + " is available");
                  std::optional<std::string> date;
                  if (update.date) {
                    auto text = update.date->to_rfc3339();
                    if (!text) return responder.reject("Failed to format date");
                    date = std::move(*text);
                  }
                  update.on_before_exit = [&app] { release_page_objects(app); };
                  auto resource = std::make_shared<PendingUpdateResource>(std::move(update));
                  const std::uint32_t rid = app.resources(caller).add(resource);
                  responder.resolve(summary(rid, resource->update, std::move(date)));
                });
}

void download(shell::CommandCall& call, bool then_install) {
  shell::App& app = call.app;
  const shell::Invocation& invocation = call.invocation;
  auto args = read_download_args(call);
  if (!args) return invocation.responder.reject(args.error().message);
  auto pending = app.resources(invocation.caller).get<PendingUpdateResource>(args->rid);
  if (!pending) return invocation.responder.reject(pending.error().message);

  in_background(app, invocation.responder,
                [&app, args = std::move(*args), pending = std::move(*pending), then_install,
                 responder = invocation.responder, caller = invocation.caller] {
                  const PendingUpdate& update = pending->update;
                  log_info("downloading update " + update.version + " from " + update.download_url.href());
                  auto bytes = download_package(update, args.headers, args.timeout, progress_events(app, *args.on_event));
                  if (!bytes) {
                    log_error("update download failed: " + bytes.error().message);
                    return responder.reject(bytes.error().message);
                  }
                  log_info("downloaded update " + update.version + ": " + std::to_string(bytes->bytes().size()) +
                           " bytes, signature verified");
                  if (then_install) {
                    // On success the process ends inside; the page gets no answer.
                    log_info("installing update " + update.version);
                    auto installed = install_package(update, bytes->bytes());
                    if (!installed) {
                      log_error("update installation failed: " + installed.error().message);
                      return responder.reject(installed.error().message);
                    }
                    return responder.resolve(nullptr);
                  }
                  const std::uint32_t rid =
                      app.resources(caller).add(std::make_shared<DownloadedPackage>(std::move(*bytes)));
                  responder.resolve(rid);
                });
}

void install(shell::CommandCall& call) {
  shell::App& app = call.app;
  const shell::Invocation& invocation = call.invocation;
  const shell::CommandArgs& args = call.args;
  auto update_rid = args.required_u32("updateRid");
  if (!update_rid) return invocation.responder.reject(update_rid.error().message);
  auto bytes_rid = args.required_u32("bytesRid");
  if (!bytes_rid) return invocation.responder.reject(bytes_rid.error().message);
  auto& resources = app.resources(invocation.caller);
  auto pending = resources.get<PendingUpdateResource>(*update_rid);
  if (!pending) return invocation.responder.reject(pending.error().message);
  auto package = resources.get<DownloadedPackage>(*bytes_rid);
  if (!package) return invocation.responder.reject(package.error().message);

  in_background(app, invocation.responder,
                [pending = std::move(*pending), package = std::move(*package), responder = invocation.responder] {
                  // Both stay registered on failure, so the page may try again.
                  log_info("installing update " + pending->update.version);
                  auto installed = install_package(pending->update, package->bytes.bytes());
                  if (!installed) {
                    log_error("update installation failed: " + installed.error().message);
                    return responder.reject(installed.error().message);
                  }
                  responder.resolve(nullptr);
                });
}

const shell::CommandTable<>& commands() {
  static const shell::CommandTable<> table{
      {"check", check},
      {"download", [](shell::CommandCall& call) { download(call, false); }},
      {"download_and_install", [](shell::CommandCall& call) { download(call, true); }},
      {"install", install},
  };
  return table;
}

}  // namespace

Result<void> UpdaterExtension::initialize(shell::App& app, const nlohmann::json& settings) {
  auto loaded = load_updater_settings(settings);
  if (!loaded) return fail(std::move(loaded.error().message));
  // Read-only from here on: every check and pending update takes its own copy.
  app.state().manage(std::move(*loaded));
  return {};
}

shell::CommandLookup UpdaterExtension::invoke(shell::App& app, shell::Invocation& invocation) {
  return commands().invoke(shell::CommandCall(app, invocation));
}

std::vector<std::string_view> UpdaterExtension::command_names() { return commands().names(); }

}  // namespace kelvo::updater
