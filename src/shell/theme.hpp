#pragma once

namespace kelvo::shell {

// The light or dark look of the system or of a window.
enum class Theme { Light, Dark };

}  // namespace kelvo::shell
