#pragma once

// How much a page may hand the shell in one call, and how much it may have the shell hold for it at once.
// Chosen so that the sample page and any sane control panel never meet them: docs/limits.md lists them
// with the text a page gets for each. A page here is a web view's documents together (its main document
// and its frames): what they hold goes when the main document is replaced.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::shell::page_limits {

// The JSON text of one call, checked before it is parsed.
inline constexpr std::size_t call_bytes = 16 * 1024 * 1024;
// How deep a call's arguments may nest arrays and objects (the argument object itself is level 1).
inline constexpr int argument_depth = 128;

// An event's name, and a window or web-view label an event is addressed to or a listener answers to.
inline constexpr std::size_t event_name_bytes = 256;
inline constexpr std::size_t label_bytes = 128;

// One image's pixels, checked from the image's header before its pixels are decoded.
inline constexpr std::uint64_t image_pixels = 4096 * 4096;
// All the images a page holds, and those it is having decoded: an image's share is taken from its header
// before it is decoded.
inline constexpr std::uint64_t page_image_pixels = 4 * image_pixels;
inline constexpr std::size_t images = 1024;

inline constexpr std::size_t listeners = 1024;   // event listeners; application-event listeners likewise
inline constexpr std::size_t channels = 4096;    // callbacks handed to the shell for messages back
inline constexpr std::size_t menu_items = 4096;  // menus and items made; and items a shown menu has
inline constexpr std::size_t tray_icons = 8;
// What one emit hands its listeners: the payload's JSON text once for each listener it reaches.
inline constexpr std::size_t emitted_bytes = 64 * 1024 * 1024;
// Large channel messages sent to a page and not collected yet.
inline constexpr std::size_t uncollected_bytes = 64 * 1024 * 1024;

// Pixels of images whose read-back (`rgba`) is being written out at once: one of the largest. Each takes
// its image's pixels until its answer has been handed to the page.
inline constexpr std::uint64_t readback_pixels = image_pixels;

// Lines on standard error and in the log for calls dropped before any answer (a wrong invoke key, a
// malformed call): at most this many each second, and of the calling address at most this many bytes.
inline constexpr std::size_t dropped_call_reports_per_second = 5;
inline constexpr std::size_t reported_address_bytes = 1024;

// A call at least this long is followed by handing the freed memory back to the system.
inline constexpr std::size_t large_call_bytes = 1024 * 1024;

// Objects a replaced page held are released this many per turn of the loop, so the UI answers meanwhile.
inline constexpr std::size_t release_slice = 16;

// The refusals a page gets.
inline constexpr std::string_view too_deep_text = "invalid args: nested deeper than 128 levels";
[[nodiscard]] std::string too_large_call_text();
// "the event name is longer than 256 bytes"
[[nodiscard]] std::string too_long_event_name_text();
// "the event's payload of 8388608 bytes to 1000 listeners is more than 67108864 bytes"
[[nodiscard]] std::string too_large_emit_text(std::size_t payload_bytes, std::size_t receivers);
// "the label is longer than 128 bytes"
[[nodiscard]] std::string too_long_label_text();
// "too many tray icons: a page may hold at most 8"
[[nodiscard]] std::string too_many_text(std::string_view things, std::uint64_t limit);
// "the image is 16384 × 16384 pixels, more than 16777216"
[[nodiscard]] std::string too_many_pixels_text(std::uint64_t width, std::uint64_t height);
[[nodiscard]] std::string image_pixels_over_page_text();
// "too many image pixels being read back: a page may read back at most 16777216 at once"
[[nodiscard]] std::string readback_over_page_text();

}  // namespace kelvo::shell::page_limits
