#pragma once

#include <webkit2/webkit2.h>

namespace kelvo::shell {

// Ctrl+Plus, Ctrl+Minus and Ctrl+0 zoom the page, as the other engine's zoom keys do (`zoomHotkeysEnabled`);
// WebKitGTK has none of its own.
void follow_zoom_keys(WebKitWebView* view);

}  // namespace kelvo::shell
