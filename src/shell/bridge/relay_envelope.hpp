#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/event_loop.hpp"

namespace kelvo::shell {

// A call as the relay of the shell's own script world hands it over: one text, so that the engine carries
// it as a string rather than an object it would serialise member by member. Lines of what the engine knows
// of the document, then the page's message as it is:
//   main frame ("1" or "0") \n document id \n count of ancestors \n each ancestor's origin \n ...
//   origin \n address \n message
// Addresses and origins, as the engine serialises them, hold no line break.
struct RelayedCall {
  CallingDocument document;
  std::string message;
};

// The most frames around a document that the engine nests.
inline constexpr std::size_t max_relayed_ancestors = 1024;

// Nothing when the text is not such an envelope.
[[nodiscard]] std::optional<RelayedCall> read_relay_envelope(std::string_view text);

}  // namespace kelvo::shell
