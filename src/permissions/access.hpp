#pragma once

// The access decision for one page call.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "permissions/origin.hpp"
#include "permissions/permission_set.hpp"

namespace kelvo::permissions {

// The grant entries that admit a call, in table order; empty means no access. The entries belong to the
// permission set and stay valid as long as it does. Holds a few entries without allocating.
class KeptEntries {
 public:
  KeptEntries() = default;
  KeptEntries(const KeptEntries& other) = default;
  KeptEntries& operator=(const KeptEntries& other) = default;
  // A moved-from object is empty.
  KeptEntries(KeptEntries&& other) noexcept;
  KeptEntries& operator=(KeptEntries&& other) noexcept;
  ~KeptEntries() = default;

  void push_back(const GrantEntry& entry);

  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] std::span<const GrantEntry* const> entries() const noexcept { return {data(), size_}; }
  [[nodiscard]] const GrantEntry& operator[](std::size_t i) const noexcept { return *data()[i]; }

 private:
  static constexpr std::size_t inline_capacity = 4;

  [[nodiscard]] const GrantEntry* const* data() const noexcept {
    return size_ <= inline_capacity ? inline_.data() : spilled_.data();
  }

  std::array<const GrantEntry*, inline_capacity> inline_{};
  std::vector<const GrantEntry*> spilled_;
  std::size_t size_ = 0;
};

// Which grant entries admit `identifier` for the page in window `window_label`, web view
// `webview_label`, of origin `origin`: none when the identifier is denied or not permitted by its exact,
// case-sensitive text; otherwise those whose origin matches the caller's and whose web-view label
// patterns, or else window label patterns, match.
[[nodiscard]] KeptEntries resolve_access(const PermissionSet& set, std::string_view identifier,
                                         std::string_view window_label, std::string_view webview_label,
                                         const OriginClass& origin);

}  // namespace kelvo::permissions
