#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/page_recovery.hpp"

namespace kelvo::shell {

// What a web view does when its page source recovery asks (UI thread).
struct RecoveryActions {
  std::function<void(const std::string& address)> load;   // the top document navigates to the address
  // Shows a page of the shell's own, as a document of no origin (about:blank), so no call from it is local.
  std::function<void(const std::string& document)> show;
  // Runs `task` on the UI thread after `delay`; never once the web view has gone.
  std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
};

// Keeps a web view on its page source (the address it was opened on) through a server that is late, down or
// broken, and through page processes that end. The engine reports what its top document and page process do;
// this decides whether to show the waiting page or the crash notice, when to try again, and what to load:
// always the page source, never whatever the engine's current address says.
class PageSourceRecovery {
 public:
  using Clock = PageRecovery::Clock;
  // Retries wait 1 s, then twice as long each time the page source fails again, up to 30 s.
  static constexpr std::chrono::milliseconds first_delay{1000};
  static constexpr std::chrono::milliseconds longest_delay{30000};
  // How long a load of the page source may go without an answer before the waiting page is shown. A slow
  // server must still get through: each failure in a row doubles the patience of the next attempt, so a
  // server that takes 40 s is loaded by the fourth try. The cap keeps a server that accepts connections and
  // never answers from holding a try for long.
  static constexpr std::chrono::milliseconds first_patience{5000};
  static constexpr std::chrono::milliseconds longest_patience{120000};

  PageSourceRecovery(std::string page_source, RecoveryActions actions,
                     std::function<Clock::time_point()> now = &Clock::now);

  // The web view asks for the page source the first time, its setup done (the engine ready, the profile
  // cleared). A page process that ends before this, or before a navigation started, loads nothing: the first
  // load is still to come, and loading earlier would skip what the setup waits for.
  void first_load_asked();
  // A navigation of the top document to `address` started (a redirect is part of the navigation it
  // belongs to, not a new one).
  void started(std::string_view address);
  // The top document's response arrived (0: not an HTTP answer, or its status is not known yet). False when
  // it is taken as the page source failing (a 5xx): the engine does not show it.
  bool answered(int http_status);
  // The top document did not load: a connection refused or cut, a redirect loop, … (a load the engine gave
  // up for another one is no failure). False when the load was not of the page source: the page's business.
  bool failed(std::string_view reason);
  // The top document finished loading.
  void loaded();
  // The page's process ended, for `reason`.
  void process_ended(std::string_view reason);
  // The web view was made anew (the old one's runtime had gone; that was logged): the page source is loaded
  // in it, and what was under way for the old one is moot.
  void web_view_replaced();

  [[nodiscard]] const std::string& page_source() const { return page_source_; }
  // The wait before the next retry, and the patience of the next attempt, after the failures so far.
  [[nodiscard]] std::chrono::milliseconds retry_delay() const;
  [[nodiscard]] std::chrono::milliseconds patience() const;

 private:
  void give_up(std::string_view reason);
  void retry(std::uint64_t generation);
  [[nodiscard]] bool is_page_source(std::string_view address) const;

  std::string page_source_;
  RecoveryActions actions_;
  std::function<Clock::time_point()> now_;
  PageRecovery crashes_;
  std::uint64_t generation_ = 0;  // a timer set before the last attempt, failure or crash does nothing
  bool opened_ = false;  // the first load was asked for, or a navigation started
  bool loading_page_source_ = false;
  bool answered_ = false;
  unsigned failures_ = 0;  // in a row, since the page source last loaded
  unsigned attempt_ = 0;   // retries since then, for the log
};

}  // namespace kelvo::shell
