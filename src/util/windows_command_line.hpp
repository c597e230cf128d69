#pragma once

// How a Windows program's C runtime cuts the parameter text of its command line into arguments. The
// Linux build starts installers through it, so they receive exactly what a Windows installer would.

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::util {

// Arguments are separated by blanks and tabs outside double quotes. 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 give n backslashes and a literal quote;
// backslashes before anything else stay as they are; inside a quoted part "" gives one literal quote and
// the part goes on.
std::vector<std::string> split_windows_arguments(std::string_view parameters);

}  // namespace kelvo::util
