#pragma once

#include <memory>

namespace kelvo {

// Tells callbacks queued for later (posted tasks, engine completions, toolkit signals) whether the object
// that queued them still exists. The owner holds a Lifetime and ends it when it goes; each callback keeps a
// Watch and does nothing once the lifetime has ended. Used on the owner's thread.
class Lifetime {
 public:
  class Watch {
   public:
    Watch() = default;
    [[nodiscard]] explicit operator bool() const { return alive_ && *alive_; }

   private:
    friend class Lifetime;
    explicit Watch(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<const bool> alive_;
  };

  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  // Callbacks watching from now on do nothing; the owner may end it before its members go.
  void end() { *alive_ = false; }
  [[nodiscard]] Watch watch() const { return Watch(alive_); }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelvo
