#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kelvo::shell {

// Values that extensions keep for the life of the application, one per type.
class AppState {
 public:
  template <class T>
  void manage(T value) {
    std::lock_guard lock(mutex_);
    values_[typeid(T)] = std::make_shared<T>(std::move(value));
  }

  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    values_[typeid(T)] = std::move(value);
  }

  // The managed value of type T, or nullptr when none was managed.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(typeid(T));
    return it == values_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace kelvo::shell
