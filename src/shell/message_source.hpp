#pragma once

// Whether a page message can come from the document the engine now shows. No order is promised between a
// runtime's messages and its navigation events: a message the previous document sent just before it left
// may arrive after the next document has replaced it, and must not be credited to that one.

#include <string_view>

namespace kelvo::shell {

// `source` is the sending document's address as the runtime reports it with the message; `document` the
// address of the document the engine recorded from the runtime's navigation events (empty: none yet). True
// when both have the same origin; when that origin is opaque (about:blank, data:), only the same address.
// An address that does not parse matches nothing.
[[nodiscard]] bool sent_by_document(std::string_view source, std::string_view document);

}  // namespace kelvo::shell
