/*
 * Runs the updater's check once per configured endpoint and, where a release is offered, downloads
 * its package too, giving one answer per endpoint in the order of the settings. A failure at one
 * endpoint becomes the text of its answer and the loop goes on, so the function has no error
 * result of its own.
 */
#include "release/endpoint_check.hpp"

#include <memory>

#include "updater/check.hpp"
#include "updater/download.hpp"

namespace kelvo::release {

std::vector<EndpointAnswer> ask_endpoints(const updater::UpdaterSettings& settings, const util::Version& current_version) {
  std::vector<EndpointAnswer> answers;
  for (const auto& endpoint : settings.endpoints) {
    EndpointAnswer answer{.endpoint = endpoint.href(), .ok = false, .text = {}};
    updater::UpdaterSettings one = settings;
    // With a single endpoint in the copy, another endpoint's reply cannot stand in for this one's.
    one.endpoints = {endpoint};
    const config::PackageInfo package{.name = "Kelvo", .version = current_version, .authors = {}, .description = {}};
    // Asked as the installed copies are: the Windows program, whatever system this tool runs on.
    auto context = updater::make_update_context(std::move(one), package);
    context.os_name = "windows";
    context.arch = "x86_64";
    context.bundle_kind = std::string(config::bundle_type);
    const auto shared = std::make_shared<const updater::UpdateContext>(std::move(context));
    auto prepared = updater::prepare_check({}, shared);
    // A check that could not be prepared is folded into the same type as one that ran and failed,
    // so both are reported by the first branch below.
    const auto outcome = prepared ? updater::run_check(*prepared) : updater::CheckOutcome(std::unexpected(prepared.error()));
    if (!outcome) {
      answer.text = outcome.error().message;
    } else if (!*outcome) {
      // The outcome has two layers: the outer one holds an error or a finished check, the inner
      // one is empty when there is nothing to install. The latter counts as a healthy endpoint.
      answer.ok = true;
      answer.text = "no release newer than " + current_version.to_string();
    } else {
      const updater::PendingUpdate& update = **outcome;
      // `one` was moved into the context, so the settings are read through `shared` here.
      const auto package_bytes = updater::download_package(shared->settings, update, std::nullopt, std::nullopt, {});
      answer.ok = package_bytes.has_value();
      answer.text = update.version + " at " + update.download_url.href() +
                    (package_bytes ? " (" + std::to_string(package_bytes->bytes().size()) + " bytes, verified)"
                                   : ": " + package_bytes.error().message);
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace kelvo::release
