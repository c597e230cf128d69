#pragma once

// Whether a document's response makes its origin opaque: a Content-Security-Policy `sandbox` directive
// without `allow-same-origin` sandboxes the document itself, frame or not, whatever its address.

#include <string_view>

namespace kelvo::shell {

// `policies`: the response's Content-Security-Policy values, several joined with ",". Report-only policies
// are not enforced and are not given.
[[nodiscard]] bool csp_sandboxes_origin(std::string_view policies);

}  // namespace kelvo::shell
