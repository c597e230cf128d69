#include "shell/page_source_recovery.hpp"

#include <algorithm>
#include <utility>

#include "shell/own_pages.hpp"
#include "util/log.hpp"

namespace kelvo::shell {
namespace {

constexpr std::string_view log_target = "kelvo::page";

std::string_view without_fragment(std::string_view address) { return address.substr(0, address.find('#')); }

// `first` doubled `times` times, no more than `longest`.
std::chrono::milliseconds doubled(std::chrono::milliseconds first, unsigned times, std::chrono::milliseconds longest) {
  auto value = first;
  for (unsigned i = 0; i < times && value < longest; ++i) value *= 2;
  return std::min(value, longest);
}

std::chrono::seconds whole_seconds(std::chrono::milliseconds delay) {
  return std::chrono::ceil<std::chrono::seconds>(delay);
}

}  // namespace

PageSourceRecovery::PageSourceRecovery(std::string page_source, RecoveryActions actions,
                                       std::function<Clock::time_point()> now)
    : page_source_(std::move(page_source)), actions_(std::move(actions)), now_(std::move(now)) {}

std::chrono::milliseconds PageSourceRecovery::retry_delay() const {
  return doubled(first_delay, failures_ == 0 ? 0 : failures_ - 1, longest_delay);
}

std::chrono::milliseconds PageSourceRecovery::patience() const {
  return doubled(first_patience, failures_, longest_patience);
}

bool PageSourceRecovery::is_page_source(std::string_view address) const {
  return without_fragment(address) == without_fragment(page_source_);
}

void PageSourceRecovery::first_load_asked() { opened_ = true; }

void PageSourceRecovery::started(std::string_view address) {
  opened_ = true;
  // The shell's own pages have no address of their own: they leave the state as it is.
  if (address == "about:blank" || address.starts_with("data:")) return;
  loading_page_source_ = is_page_source(address);
  if (!loading_page_source_) return;
  // A new try (the user's Retry, a reload): the timers of the last one are moot.
  const std::uint64_t generation = ++generation_;
  answered_ = false;
  const auto limit = patience();
  actions_.after(limit, [this, generation, limit] {
    if (generation != generation_ || !loading_page_source_ || answered_) return;
    give_up("no answer within " + std::to_string(whole_seconds(limit).count()) + " s");
  });
}

bool PageSourceRecovery::answered(int http_status) {
  if (!loading_page_source_) return true;
  answered_ = true;
  if (http_status >= 500 && http_status <= 599) {
    give_up("the server answered " + std::to_string(http_status));
    return false;
  }
  return true;
}

bool PageSourceRecovery::failed(std::string_view reason) {
  if (!loading_page_source_) return false;
  give_up(reason);
  return true;
}

void PageSourceRecovery::loaded() {
  if (!loading_page_source_ || !answered_) return;
  loading_page_source_ = false;
  if (failures_ > 0) util::log(util::LogLevel::Info, log_target, "the page source " + page_source_ + " answered again");
  failures_ = 0;
  attempt_ = 0;
}

void PageSourceRecovery::give_up(std::string_view reason) {
  loading_page_source_ = false;
  ++failures_;
  const std::uint64_t generation = ++generation_;
  const auto delay = retry_delay();
  util::log(util::LogLevel::Warn, log_target,
            "the page source " + page_source_ + " did not load: " + std::string(reason));
  actions_.show(waiting_page(page_source_, reason, whole_seconds(delay)));
  actions_.after(delay, [this, generation] { retry(generation); });
}

void PageSourceRecovery::retry(std::uint64_t generation) {
  if (generation != generation_) return;
  ++attempt_;
  util::log(util::LogLevel::Info, log_target,
            "loading the page source " + page_source_ + " again (try " + std::to_string(attempt_) + ")");
  actions_.load(page_source_);
}

void PageSourceRecovery::process_ended(std::string_view reason) {
  loading_page_source_ = false;
  const std::uint64_t generation = ++generation_;
  util::log(util::LogLevel::Warn, log_target, "the page process ended: " + std::string(reason));
  if (!opened_) return;
  if (crashes_.on_process_ended(now_()) == PageRecovery::Step::Reload) {
    actions_.load(page_source_);
    return;
  }
  ++failures_;
  const auto delay = retry_delay();
  actions_.show(page_process_ended_page(page_source_, whole_seconds(delay)));
  actions_.after(delay, [this, generation] { retry(generation); });
}

void PageSourceRecovery::web_view_replaced() {
  loading_page_source_ = false;
  ++generation_;
  actions_.load(page_source_);
}

}  // namespace kelvo::shell
