#pragma once

// Handing an address to the user's own browser, for what the shell's window does not show itself.

#include <string>

namespace kelvo::platform {

// Asks the desktop to open `address` with its default handler and does not wait or look at the outcome.
// Windows: the shell's "open" verb. Elsewhere: `xdg-open` from PATH, with the address as its one argument.
// Callers hand over only addresses they have checked (see shell/page_policy.hpp).
void open_in_default_browser(const std::string& address);

}  // namespace kelvo::platform
