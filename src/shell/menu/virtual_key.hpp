#pragma once

#include <string>
#include <vector>

namespace kelvo::shell {

// The canonical accelerator key names (Accelerator::key) a Windows virtual-key code goes by; none for a key
// no accelerator can name (a modifier on its own, say). Numbers as WinUser.h defines them, so that the table
// is checked without Windows.
[[nodiscard]] std::vector<std::string> accelerator_names_of_virtual_key(unsigned virtual_key);

}  // namespace kelvo::shell
