#include "platform/dpi_awareness.hpp"

namespace kelvo::platform {

// The toolkit scales by itself.
DpiAwarenessCalls system_dpi_awareness_calls() { return {}; }

}  // namespace kelvo::platform
