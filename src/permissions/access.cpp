/*
 * Filters the set's entries for an identifier, by origin first and by label second, and collects
 * pointers to those that pass. A denial ends the search before any entry is looked at. Up to four
 * pointers stay inline; from the fifth on, the whole list lives in a vector.
 */
#include "permissions/access.hpp"

#include <algorithm>
#include <utility>

namespace kelvo::permissions {
namespace {

bool origin_matches(const GrantEntry& entry, const OriginClass& origin) noexcept {
  if (entry.origin != origin.kind) return false;
  // A local origin needs no address. For the others, an entry without a remote address never
  // matches.
  return origin.is_local() || (entry.remote_address && entry.remote_address->matches(origin.address.href()));
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) noexcept {
  return std::ranges::any_of(patterns, [label](const GlobPattern& p) { return p.matches(label); });
}

bool labels_match(const GrantEntry& entry, std::string_view window_label,
                  std::string_view webview_label) noexcept {
  // One matching pattern in either list is enough; an empty list matches nothing.
  return any_matches(entry.webview_patterns, webview_label) ||
         any_matches(entry.window_patterns, window_label);
}

}  // namespace

// Zeroing the source's size keeps data() right: a size of 6 left behind would select its
// moved-from vector.
KeptEntries::KeptEntries(KeptEntries&& other) noexcept
    : inline_(other.inline_), spilled_(std::move(other.spilled_)), size_(std::exchange(other.size_, 0)) {}

KeptEntries& KeptEntries::operator=(KeptEntries&& other) noexcept {
  inline_ = other.inline_;
  spilled_ = std::move(other.spilled_);
  size_ = std::exchange(other.size_, 0);
  return *this;
}

void KeptEntries::push_back(const GrantEntry& entry) {
  if (size_ < inline_capacity) {
    inline_[size_++] = &entry;
    return;
  }
  // The fifth push copies the four inline pointers first, so that entries() can span one
  // contiguous list.
  if (size_ == inline_capacity) spilled_.assign(inline_.begin(), inline_.end());
  spilled_.push_back(&entry);
  ++size_;
}

KeptEntries resolve_access(const PermissionSet& set, std::string_view identifier,
                           std::string_view window_label, std::string_view webview_label,
                           const OriginClass& origin) {
  KeptEntries kept;
  // Denial depends on the identifier alone and outranks every grant, whatever the origin or
  // labels.
  if (set.denied(identifier) != nullptr) return kept;
  const std::vector<GrantEntry>* entries = set.permitted(identifier);
  if (entries == nullptr) return kept;
  for (const GrantEntry& entry : *entries) {
    if (origin_matches(entry, origin) && labels_match(entry, window_label, webview_label))
      kept.push_back(entry);
  }
  return kept;
}

}  // namespace kelvo::permissions
