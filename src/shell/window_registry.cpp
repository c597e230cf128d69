/*
 * Keeps the window records by label and words the errors for missing and duplicate labels.
 */
#include "shell/window_registry.hpp"

namespace kelvo::shell {

std::unexpected<Error> window_not_found(std::string_view label) {
  return fail("window `" + std::string(label) + "` not found");
}

std::unexpected<Error> no_window_labelled(std::string_view label) {
  return fail("there is no window labelled `" + std::string(label) + "`");
}

Result<void> WindowRegistry::check_free(std::string_view label) const {
  if (records_.contains(label)) return fail("a window labelled `" + std::string(label) + "` already exists");
  return {};
}

// An existing record under the same label is replaced and destroyed, so call check_free first. The
// reference holds until the record is removed.
NativeWindow& WindowRegistry::add(std::string label, std::unique_ptr<NativeWindow> window) {
  return *records_.insert_or_assign(std::move(label), std::move(window)).first->second;
}

bool WindowRegistry::remove(std::string_view label) {
  const auto it = records_.find(label);
  if (it == records_.end()) return false;
  // Destroys the record too, ending pointers that find returned for it.
  records_.erase(it);
  return true;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> labels;
  labels.reserve(records_.size());
  for (const auto& [label, record] : records_) labels.push_back(label);
  return labels;
}

}  // namespace kelvo::shell
