#include "updater_extension.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/command_table.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "updater/installation_slot.hpp"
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
  app.ui_thread().run([&app, done] {
    app.pages().clear();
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

}  // namespace

// The channel of a download's progress. A malformed reference is answered with the channel's own text,
// without the argument's name, as pages of the updater have always seen it.
struct ProgressChannel {
  shell::Channel channel;
};

}  // namespace kelvo::updater

namespace kelvo::shell {
template <>
struct ArgumentValue<updater::ProgressChannel> {
  static Result<updater::ProgressChannel> read(const CommandCall& call, std::string_view, const nlohmann::json& value) {
    auto channel =
        Channel::from_argument(call.channels, call.resources().allowances(), call.invocation.caller, value);
    if (!channel) return error_of(channel);
    return updater::ProgressChannel{std::move(*channel)};
  }
};
}  // namespace kelvo::shell

namespace kelvo::updater {
namespace {

using shell::field::optional;
using shell::field::required;

// Arguments of `download` and `download_and_install`. The update is looked up once every argument is read.
struct DownloadArgs {
  std::uint32_t rid;
  ProgressChannel on_event;
  std::optional<HeaderList> headers;
  std::optional<std::uint64_t> timeout;
  static constexpr auto fields =
      std::tuple{required<std::uint32_t>("rid"), required<ProgressChannel>("onEvent"),
                 optional<HeaderList>("headers"), optional<std::uint64_t>("timeout")};
};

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
// Work that throws answers the call with the failure.
void in_background(shell::App& app, const shell::Responder& responder, std::function<void()> work) {
  if (!app.tasks().spawn(responder, std::move(work))) {
    responder.reject("the update task could not be started");
  }
}

// A call of an updater command: the work runs on the application's background tasks.
struct Call : shell::CommandCall {
  shell::App& app;
  InstallationSlot& installations;
};

// The slot for an installation the page asked for; a refusal is answered here.
std::optional<InstallationSlot::Claim> claim_installation(Call& call) {
  auto claim = call.installations.claim();
  if (claim) return std::move(*claim);
  log_error("update installation refused: " + claim.error().message);
  call.invocation.responder.reject(std::move(claim.error().message));
  return std::nullopt;
}

// Installs, or answers why not. The claim is let go before the answer, so a page that tries again at once
// finds the slot free.
void install_or_answer(const PendingUpdate& update, std::span<const std::uint8_t> package,
                       InstallationSlot::Claim claim, const shell::Responder& responder) {
  log_info("installing update " + update.version);
  auto installed = install_package(update, package);
  claim.reset();
  if (!installed) {
    log_error("update installation failed: " + installed.error().message);
    return responder.reject(installed.error().message);
  }
  responder.resolve(nullptr);
}

struct CheckArgs {
  std::optional<HeaderList> headers;
  std::optional<std::uint64_t> timeout;
  std::optional<std::string> proxy;
  std::optional<std::string> target;
  std::optional<bool> allow_downgrades;
  static constexpr auto fields =
      std::tuple{optional<HeaderList>("headers"), optional<std::uint64_t>("timeout"), optional<std::string>("proxy"),
                 optional<std::string>("target"), optional<bool>("allowDowngrades")};
};

void check(Call& call, CheckArgs args) {
  shell::App& app = call.app;
  const shell::Invocation& invocation = call.invocation;
  CheckOptions options{.headers = std::move(args.headers).value_or(HeaderList{}),
                       .timeout = args.timeout,
                       .proxy = std::move(args.proxy),
                       .target = std::move(args.target),
                       .allow_downgrades = args.allow_downgrades};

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
                  const std::uint32_t rid = app.pages().of(caller).add(resource);
                  responder.resolve(summary(rid, resource->update, std::move(date)));
                });
}

void download(Call& call, DownloadArgs args, bool then_install) {
  shell::App& app = call.app;
  const shell::Invocation& invocation = call.invocation;
  auto pending = call.resources().get<PendingUpdateResource>(args.rid);
  if (!pending) return invocation.responder.reject(pending.error().message);
  // Claimed here, on the UI thread, so that of two calls in a row the second is the one refused.
  InstallationSlot::Claim claim;
  if (then_install) {
    auto claimed = claim_installation(call);
    if (!claimed) return;
    claim = std::move(*claimed);
  }

  in_background(app, invocation.responder,
                [&app, args = std::move(args), pending = std::move(*pending), then_install,
                 responder = invocation.responder, caller = invocation.caller,
                 claim = std::move(claim)]() mutable {
                  // Dropped before the call is answered, also when this run throws.
                  InstallationSlot::Claim held = std::move(claim);
                  const PendingUpdate& update = pending->update;
                  log_info("downloading update " + update.version + " from " + update.download_url.href());
                  auto bytes = download_package(update, args.headers, args.timeout, progress_events(app, args.on_event.channel));
                  if (!bytes) {
                    held.reset();
                    log_error("update download failed: " + bytes.error().message);
                    return responder.reject(bytes.error().message);
                  }
                  log_info("downloaded update " + update.version + ": " + std::to_string(bytes->bytes().size()) +
                           " bytes, signature verified");
                  // On success the process ends inside; the page gets no answer.
                  if (then_install) {
                    return install_or_answer(update, bytes->bytes(), std::move(held), responder);
                  }
                  const std::uint32_t rid =
                      app.pages().of(caller).add(std::make_shared<DownloadedPackage>(std::move(*bytes)));
                  responder.resolve(rid);
                });
}

// The update and its package are looked up once both ids are read.
struct InstallArgs {
  std::uint32_t update_rid;
  std::uint32_t bytes_rid;
  static constexpr auto fields = std::tuple{required<std::uint32_t>("updateRid"), required<std::uint32_t>("bytesRid")};
};

void install(Call& call, const InstallArgs& args) {
  shell::App& app = call.app;
  const shell::Invocation& invocation = call.invocation;
  auto& resources = call.resources();
  auto pending = resources.get<PendingUpdateResource>(args.update_rid);
  if (!pending) return invocation.responder.reject(pending.error().message);
  auto package = resources.get<DownloadedPackage>(args.bytes_rid);
  if (!package) return invocation.responder.reject(package.error().message);
  auto claim = claim_installation(call);
  if (!claim) return;

  in_background(app, invocation.responder,
                [pending = std::move(*pending), package = std::move(*package),
                 responder = invocation.responder, claim = std::move(*claim)]() mutable {
                  // Both stay registered on failure, so the page may try again.
                  install_or_answer(pending->update, package->bytes.bytes(), std::move(claim), responder);
                });
}

const shell::CommandTable<Call>& commands() {
  static const shell::CommandTable<Call> table{
      {"check", check},
      {"download", [](Call& call, DownloadArgs args) { download(call, std::move(args), false); }},
      {"download_and_install", [](Call& call, DownloadArgs args) { download(call, std::move(args), true); }},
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
  app_ = &app;
  return {};
}

shell::CommandLookup UpdaterExtension::invoke(shell::CommandCall& call) {
  return commands().invoke(Call{call, *app_, installations_});
}

std::vector<std::string_view> UpdaterExtension::command_names() { return commands().names(); }

}  // namespace kelvo::updater
