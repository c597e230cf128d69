/*
 * Words the refusals for passed limits, with the numbers read from the constants or the arguments,
 * so a changed limit shows up in its text.
 */
#include "shell/page_limits.hpp"

namespace kelvo::shell::page_limits {

std::string too_large_call_text() {
  return "invalid args: the call is larger than " + std::to_string(call_bytes) + " bytes";
}

std::string too_long_event_name_text() {
  return "the event name is longer than " + std::to_string(event_name_bytes) + " bytes";
}

// The limit applies to payload times listeners: 8388608 bytes to 8 listeners make exactly
// 67108864, and a ninth passes it.
std::string too_large_emit_text(std::size_t payload_bytes, std::size_t receivers) {
  return "the event's payload of " + std::to_string(payload_bytes) + " bytes to " + std::to_string(receivers) +
         " listeners is more than " + std::to_string(emitted_bytes) + " bytes";
}

std::string too_long_label_text() { return "the label is longer than " + std::to_string(label_bytes) + " bytes"; }

// `things` is inserted as given, so callers pass a plural.
std::string too_many_text(std::string_view things, std::uint64_t limit) {
  return "too many " + std::string(things) + ": a page may hold at most " + std::to_string(limit);
}

// The limit is on the product, not on either side: 8192 × 2048 is exactly 16777216 and still fits.
std::string too_many_pixels_text(std::uint64_t width, std::uint64_t height) {
  return "the image is " + std::to_string(width) + " × " + std::to_string(height) + " pixels, more than " +
         std::to_string(image_pixels);
}

// Four images of the largest size fill this: 4 × 16777216 = 67108864.
std::string image_pixels_over_page_text() {
  return "too many image pixels: a page may hold at most " + std::to_string(page_image_pixels);
}

std::string readback_over_page_text() {
  return "too many image pixels being read back: a page may read back at most " + std::to_string(readback_pixels) +
         " at once";
}

}  // namespace kelvo::shell::page_limits
