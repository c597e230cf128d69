#include "updater_extension.hpp"

#include <chrono>
#include <functional>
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
#include "updater/update_context.hpp"
#include "updater/updater_settings.hpp"

namespace kelvo::updater {
namespace {

using Json = nlohmann::ordered_json;

// How long an installation waits for the UI thread to release the page's objects before it goes on.
constexpr auto cleanup_wait = std::chrono::seconds(5);

// What a check found, held for the page until it lets go. Never changed: downloads and installations read it.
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

// A call of an updater command: the work runs on the application's background tasks.
struct Call : shell::CommandCall {
  shell::App& app;
  const std::shared_ptr<const UpdateContext>& context;
  const InstallHandover& handover;
  InstallationSlot& installations;
};

// The part of a command that answers later: run off the UI thread, its result (or failure) is the answer.
// Work that throws answers the call with the failure.
using Work = std::function<Result<Json>()>;

// A command that answers later, from the part that runs at once on the UI thread (reading what the work
// needs, or the failure the page is told at once) and gives the work. When no thread can be had, the call
// fails instead of blocking the page.
template <class Args>
auto answered_later(Result<Work> (*start)(Call&, Args)) {
  return [start](Call& call, Args args) {
    const shell::Responder& responder = call.invocation.responder;
    auto work = start(call, std::move(args));
    if (!work) return responder.reject(std::move(work.error().message));
    if (!call.app.tasks().spawn(responder, [responder, work = std::move(*work)] { responder.settle(work()); })) {
      responder.reject("the update task could not be started");
    }
  };
}

// A failure the page is told, written to the log first.
std::unexpected<Error> logged_failure(const std::string& what, std::string message) {
  log_error(what + ": " + message);
  return fail(std::move(message));
}

// The slot for an installation the page asked for; a refusal is logged.
Result<InstallationSlot::Claim> claim_installation(Call& call) {
  auto claim = call.installations.claim();
  if (!claim) return logged_failure("update installation refused", std::move(claim.error().message));
  return std::move(*claim);
}

// Installs, or says why not. The claim is let go before the answer, so a page that tries again at once
// finds the slot free. On success the process ends inside; the page gets no answer.
Result<Json> install_now(const UpdateContext& context, const InstallHandover& handover, const PendingUpdate& update,
                         std::span<const std::uint8_t> package, InstallationSlot::Claim claim) {
  log_info("installing update " + update.version);
  auto installed = install_package(context, update, package, handover);
  claim.reset();
  if (!installed) return logged_failure("update installation failed", std::move(installed.error().message));
  return Json(nullptr);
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

Result<Work> check(Call& call, CheckArgs args) {
  CheckOptions options{.headers = std::move(args.headers).value_or(HeaderList{}),
                       .timeout = args.timeout,
                       .proxy = std::move(args.proxy),
                       .target = std::move(args.target),
                       .allow_downgrades = args.allow_downgrades};
  return [&app = call.app, context = call.context, options = std::move(options),
          caller = call.invocation.caller]() -> Result<Json> {
    auto prepared = prepare_check(options, context);
    if (!prepared) return fail(std::move(prepared.error().message));
    prepared->cancelled = [&app] { return app.tasks().stopping(); };
    auto outcome = run_check(*prepared);
    if (!outcome) return logged_failure("update check failed", std::move(outcome.error().message));
    if (!*outcome) {
      log_info("no update available");
      return Json(nullptr);
    }

    auto resource = std::make_shared<PendingUpdateResource>(std::move(**outcome));
    const PendingUpdate& update = resource->update;
    log_info("update " + update.version + " is available");
    std::optional<std::string> date;
    if (update.date) {
      auto text = update.date->to_rfc3339();
      if (!text) return fail("Failed to format date");
      date = std::move(*text);
    }
    const std::uint32_t rid = app.pages().of(caller).add(resource);
    return summary(rid, update, std::move(date));
  };
}

// The package of a pending update, fetched and its signature verified, or why not.
UpdaterResult<PackageBuffer> fetch_and_verify(shell::App& app, const UpdateContext& context,
                                              const PendingUpdate& update, const DownloadArgs& args) {
  log_info("downloading update " + update.version + " from " + update.download_url.href());
  auto bytes = download_package(context.settings, update, args.headers, args.timeout,
                                progress_events(app, args.on_event.channel));
  if (!bytes) return bytes;
  log_info("downloaded update " + update.version + ": " + std::to_string(bytes->bytes().size()) +
           " bytes, signature verified");
  return bytes;
}

Result<Work> download(Call& call, DownloadArgs args) {
  auto pending = call.resources().get<PendingUpdateResource>(args.rid);
  if (!pending) return error_of(pending);
  return [&app = call.app, context = call.context, args = std::move(args), pending = std::move(*pending),
          caller = call.invocation.caller]() -> Result<Json> {
    auto bytes = fetch_and_verify(app, *context, pending->update, args);
    if (!bytes) return logged_failure("update download failed", std::move(bytes.error().message));
    return app.pages().of(caller).add(std::make_shared<DownloadedPackage>(std::move(*bytes)));
  };
}

Result<Work> download_and_install(Call& call, DownloadArgs args) {
  auto pending = call.resources().get<PendingUpdateResource>(args.rid);
  if (!pending) return error_of(pending);
  // Claimed here, on the UI thread, so that of two calls in a row the second is the one refused.
  auto claim = claim_installation(call);
  if (!claim) return error_of(claim);
  return [&app = call.app, context = call.context, &handover = call.handover, args = std::move(args),
          pending = std::move(*pending), claim = std::move(*claim)]() mutable -> Result<Json> {
    // Dropped before the call is answered, also when this run throws.
    InstallationSlot::Claim held = std::exchange(claim, nullptr);
    auto bytes = fetch_and_verify(app, *context, pending->update, args);
    if (!bytes) {
      held.reset();
      return logged_failure("update download failed", std::move(bytes.error().message));
    }
    return install_now(*context, handover, pending->update, bytes->bytes(), std::move(held));
  };
}

// The update and its package are looked up once both ids are read.
struct InstallArgs {
  std::uint32_t update_rid;
  std::uint32_t bytes_rid;
  static constexpr auto fields = std::tuple{required<std::uint32_t>("updateRid"), required<std::uint32_t>("bytesRid")};
};

Result<Work> install(Call& call, InstallArgs args) {
  auto& resources = call.resources();
  auto pending = resources.get<PendingUpdateResource>(args.update_rid);
  if (!pending) return error_of(pending);
  auto package = resources.get<DownloadedPackage>(args.bytes_rid);
  if (!package) return error_of(package);
  auto claim = claim_installation(call);
  if (!claim) return error_of(claim);
  // Both stay registered on failure, so the page may try again.
  return [context = call.context, &handover = call.handover, pending = std::move(*pending),
          package = std::move(*package), claim = std::move(*claim)]() mutable -> Result<Json> {
    return install_now(*context, handover, pending->update, package->bytes.bytes(), std::exchange(claim, nullptr));
  };
}

const shell::CommandTable<Call>& commands() {
  static const shell::CommandTable<Call> table{
      {"check", answered_later(check)},
      {"download", answered_later(download)},
      {"download_and_install", answered_later(download_and_install)},
      {"install", answered_later(install)},
  };
  return table;
}

}  // namespace

Result<void> UpdaterExtension::initialize(shell::App& app, const nlohmann::json& settings) {
  auto loaded = load_updater_settings(settings);
  if (!loaded) return fail(std::move(loaded.error().message));
  // Read-only from here on, and shared by every check, download and installation.
  context_ = std::make_shared<const UpdateContext>(make_update_context(std::move(*loaded), app.context().package_info));
  handover_ = system_handover([&app] { release_page_objects(app); });
  app_ = &app;
  return {};
}

shell::CommandLookup UpdaterExtension::invoke(shell::CommandCall& call) {
  return commands().invoke(Call{call, *app_, context_, handover_, installations_});
}

std::vector<std::string_view> UpdaterExtension::command_names() { return commands().names(); }

}  // namespace kelvo::updater
