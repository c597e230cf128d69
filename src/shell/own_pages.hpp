#pragma once

// The small pages the shell shows itself in its web view, instead of the engine's own, when a page cannot
// be shown. Every text that comes from outside (an address, an engine's reason) is escaped, and the pages
// run no script. They follow the system's light or dark setting.

#include <chrono>
#include <string>
#include <string_view>

namespace kelvo::shell {

// `text` with the five characters that mean something in HTML written as character references.
[[nodiscard]] std::string html_escaped(std::string_view text);

// Shown in place of a page that failed to load: what was asked for and why it failed.
[[nodiscard]] std::string load_failed_page(std::string_view address, std::string_view reason);

// Shown while the page source does not answer: its address, why, when the shell tries again, and a Retry
// button that loads it now.
[[nodiscard]] std::string waiting_page(std::string_view address, std::string_view reason,
                                       std::chrono::seconds retry_in);

// Shown when the page's process kept ending: says so, when the shell loads `address` again, and offers to
// load it now.
[[nodiscard]] std::string page_process_ended_page(std::string_view address, std::chrono::seconds retry_in);

}  // namespace kelvo::shell
