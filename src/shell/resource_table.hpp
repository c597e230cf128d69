#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/page_allowance.hpp"

#include "util/error.hpp"

namespace kelvo::shell {

// A native object that the page holds by resource id.
class Resource {
 public:
  virtual ~Resource() = default;
};

// The page's native objects by resource id (`rid`). Locked for each single operation only.
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);

  // The object under `rid` when it exists and is a T; else the page's error text.
  template <class T>
  [[nodiscard]] Result<std::shared_ptr<T>> get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    const auto it = resources_.find(rid);
    if (it != resources_.end()) {
      if (auto typed = std::dynamic_pointer_cast<T>(it->second)) return typed;
    }
    return fail(invalid_id_text(rid));
  }

  [[nodiscard]] Result<void> close(std::uint32_t rid);
  void clear();
  // Empties the table, handing its objects to the caller to release (in slices, say).
  [[nodiscard]] std::vector<std::shared_ptr<Resource>> take_all();
  [[nodiscard]] std::size_t size() const;

  static std::string invalid_id_text(std::uint32_t rid);

  // What the page holds beyond ids: its objects take from these as they are made.
  [[nodiscard]] PageAllowances& allowances() { return allowances_; }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> resources_;
  std::uint32_t next_rid_ = 1;
  PageAllowances allowances_;
};

}  // namespace kelvo::shell
