/*
 * Builds complete HTML documents as strings by putting a message between a fixed head and tail.
 * The address and the reason go through html_escaped on their way in, so they appear as text and
 * cannot open a tag. The fixed wording is joined in as it stands.
 */
#include "shell/own_pages.hpp"

namespace kelvo::shell {
namespace {

// No script of any origin runs in these pages; links still work.
constexpr std::string_view head =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
    "<style>body{font:15px system-ui,sans-serif;margin:3em;color:#222}code{word-break:break-all}</style>"
    "</head><body>";
constexpr std::string_view tail = "</body></html>";

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string escaped;
  // A lower bound only; the string grows when a character is replaced by its longer reference.
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      // UTF-8 sequences pass through byte by byte, as none of their bytes equals one of the five
      // characters.
      default: escaped.push_back(c);
    }
  }
  return escaped;
}

std::string load_failed_page(std::string_view address, std::string_view reason) {
  return std::string(head) + "<h1>The page could not be loaded</h1><p><code>" + html_escaped(address) +
         "</code></p><p>" + html_escaped(reason) + "</p>" + std::string(tail);
}

// Here the address lands inside a double-quoted attribute, so the escaping of quotes matters as
// well as that of angle brackets.
std::string page_process_ended_page(std::string_view address) {
  return std::string(head) +
         "<h1>The page stopped working</h1><p>The process that showed this page ended several times in a "
         "short while, so it was not started again.</p><p><a href=\"" +
         html_escaped(address) + "\">Reload the page</a></p>" + std::string(tail);
}

}  // namespace kelvo::shell
