#pragma once

// The top document's security origin for an engine that reports the document's response apart from its
// navigation, with no order promised between them (WebView2): the response's CSP may sandbox the document,
// making its origin opaque whatever its address. Until the shown document's response is known, its calls
// wait, so that none is decided on its address alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell {

class TopDocumentOrigin {
 public:
  // Gets the origin the gate is to be given: "null" for an opaque one, empty to go by the address.
  using Call = std::function<void(std::string_view origin)>;
  // Calls of one document that may wait for its response; past this, the document is taken as opaque.
  static constexpr std::size_t max_waiting = 256;

  // A top navigation (or a redirect of it) to `address` under way: the next response for that address is its
  // document's.
  void navigation_starting(std::uint64_t navigation, std::string_view address);
  // A response the engine reports, with its Content-Security-Policy values joined by ",".
  void response_received(std::string_view address, std::string_view content_security_policy);
  // The navigation's document is shown now (an error page or a document the shell gave: no response to wait
  // for when `has_response` is false).
  void document_shown(std::uint64_t navigation, bool has_response);
  // The navigation ended: no response of its document comes any more.
  void navigation_completed(std::uint64_t navigation);

  // Runs `call` for a call of the shown document: now when its origin is known, else once it is.
  void when_known(Call call);

 private:
  void settle();

  struct Navigation {
    std::uint64_t id = 0;
    std::string address;
    bool response_seen = false;
    bool sandboxed = false;
  };
  Navigation under_way_;
  Navigation shown_;
  bool shown_known_ = true;
  std::vector<Call> waiting_;
};

}  // namespace kelvo::shell
