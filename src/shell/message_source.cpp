/*
 * Compares two parsed addresses by origin, and by the whole address where the origin cannot tell
 * documents apart.
 */
#include "shell/message_source.hpp"

#include "net/url.hpp"

namespace kelvo::shell {

bool sent_by_document(std::string_view source, std::string_view document) {
  if (source.empty() || document.empty()) return false;
  auto sender = net::Url::parse(source);
  auto shown = net::Url::parse(document);
  if (!sender || !shown) return false;
  const std::string origin = sender->origin();
  if (origin != shown->origin()) return false;
  // Different opaque origins all read "null", so equal text proves nothing there.
  return origin != "null" || sender->href() == shown->href();
}

}  // namespace kelvo::shell
