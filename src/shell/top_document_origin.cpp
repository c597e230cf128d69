#include "shell/top_document_origin.hpp"

#include <utility>

#include "shell/csp_sandbox.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view opaque = "null";

// A request never carries the address's fragment; the navigation's address may.
std::string_view without_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

}  // namespace

void TopDocumentOrigin::navigation_starting(std::uint64_t navigation, std::string_view address) {
  // A redirect's own response says nothing of the document: only the last address's does.
  under_way_ = {navigation, std::string(without_fragment(address)), false, false};
}

void TopDocumentOrigin::response_received(std::string_view address, std::string_view content_security_policy) {
  const bool sandboxed = csp_sandboxes_origin(content_security_policy);
  address = without_fragment(address);
  if (under_way_.id != shown_.id && address == under_way_.address) {
    under_way_.response_seen = true;
    under_way_.sandboxed = under_way_.sandboxed || sandboxed;
  }
  if (shown_.address.empty() || address != shown_.address) return;
  // A sandbox, once seen for the document's address, stays: a later response for it (the page fetching its
  // own address) cannot lift it.
  shown_.sandboxed = shown_.sandboxed || sandboxed;
  if (!shown_known_) {
    shown_.response_seen = true;
    settle();
  }
}

void TopDocumentOrigin::document_shown(std::uint64_t navigation, bool has_response) {
  // Calls of the document that went are not waited for: their answers would find it gone.
  waiting_.clear();
  if (navigation == under_way_.id) {
    shown_ = under_way_;
  } else {
    shown_ = {navigation, {}, false, false};
  }
  shown_known_ = !has_response || shown_.response_seen;
}

void TopDocumentOrigin::navigation_completed(std::uint64_t navigation) {
  if (navigation != shown_.id || shown_known_) return;
  settle();
}

void TopDocumentOrigin::when_known(Call call) {
  if (shown_known_) {
    call(shown_.sandboxed ? opaque : std::string_view());
    return;
  }
  if (waiting_.size() >= max_waiting) {
    util::log(util::LogLevel::Warn, "kelvo::webview",
              "the page made too many calls before its response was seen: its document is taken as opaque");
    shown_.sandboxed = true;
    settle();
    call(opaque);
    return;
  }
  waiting_.push_back(std::move(call));
}

void TopDocumentOrigin::settle() {
  shown_known_ = true;
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& call : waiting) call(shown_.sandboxed ? opaque : std::string_view());
}

}  // namespace kelvo::shell
