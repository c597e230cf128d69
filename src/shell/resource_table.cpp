/*
 * Hands out ids for shared objects and looks them up under one mutex. Removal moves objects out of
 * the map while locked and lets go of them afterwards, so a destructor that uses the table again
 * does not deadlock.
 */
#include "shell/resource_table.hpp"

namespace kelvo::shell {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  while (resources_.contains(next_rid_) || next_rid_ == 0) ++next_rid_;
  // Ids count up from 1. After 4294967295 the counter wraps to 0, which the loop skips, as it does
  // ids still in use.
  const std::uint32_t rid = next_rid_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

Result<void> ResourceTable::close(std::uint32_t rid) {
  std::shared_ptr<Resource> released;  // destroyed after the lock is let go
  std::lock_guard lock(mutex_);
  const auto it = resources_.find(rid);
  if (it == resources_.end()) return fail(invalid_id_text(rid));
  released = std::move(it->second);
  resources_.erase(it);
  return {};
}

void ResourceTable::clear() {
  // Declared before the lock, so destroyed after it: the objects go with the mutex free.
  std::map<std::uint32_t, std::shared_ptr<Resource>> released;
  std::lock_guard lock(mutex_);
  released.swap(resources_);
}

std::vector<std::shared_ptr<Resource>> ResourceTable::take_all() {
  std::map<std::uint32_t, std::shared_ptr<Resource>> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(resources_);
  }
  std::vector<std::shared_ptr<Resource>> objects;
  objects.reserve(taken.size());
  // Objects come out in ascending id order, the order of the map.
  for (auto& [rid, object] : taken) objects.push_back(std::move(object));
  return objects;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

std::string ResourceTable::invalid_id_text(std::uint32_t rid) {
  return "The resource id " + std::to_string(rid) + " is invalid.";
}

}  // namespace kelvo::shell
