#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "shell/page_limits.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// Keeps its share of an allowance taken while any copy of it lives; the share goes back with the last one,
// whoever holds it then (a menu the window still shows, a channel in a listener).
using AllowanceHold = std::shared_ptr<const void>;

// What a page holds of one kind, against its limit. Safe from any thread.
class Allowance {
 public:
  Allowance(std::uint64_t limit, std::string refusal)
      : state_(std::make_shared<State>(limit, std::move(refusal))) {}

  // `amount` more, or the refusal when that would pass the limit (nothing is taken then).
  [[nodiscard]] Result<AllowanceHold> take(std::uint64_t amount = 1);
  [[nodiscard]] std::uint64_t held() const;

 private:
  struct State {
    State(std::uint64_t l, std::string r) : limit(l), refusal(std::move(r)) {}
    std::mutex mutex;
    std::uint64_t limit;
    std::uint64_t held = 0;
    std::string refusal;
  };
  std::shared_ptr<State> state_;
};

// The allowances of one page.
struct PageAllowances {
  Allowance images{page_limits::images, page_limits::too_many_text("images", page_limits::images)};
  Allowance image_pixels{page_limits::page_image_pixels, page_limits::image_pixels_over_page_text()};
  Allowance readback_pixels{page_limits::readback_pixels, page_limits::readback_over_page_text()};
  Allowance channels{page_limits::channels, page_limits::too_many_text("channels", page_limits::channels)};
  Allowance menu_items{page_limits::menu_items, page_limits::too_many_text("menu items", page_limits::menu_items)};
  Allowance tray_icons{page_limits::tray_icons, page_limits::too_many_text("tray icons", page_limits::tray_icons)};
};

}  // namespace kelvo::shell
