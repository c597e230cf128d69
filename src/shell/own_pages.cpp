/*
 * Builds whole HTML pages as strings: a fixed head, a body and a fixed tail, joined by plain
 * concatenation. Text from the caller therefore passes through html_escaped before it is joined
 * in. The two pages that announce another try share one notice, whose bar and link need only CSS
 * and HTML. Nothing here schedules that try: the delay passed in is only displayed.
 */
#include "shell/own_pages.hpp"

#include "util/log_redaction.hpp"

namespace kelvo::shell {
namespace {

// No script of any origin runs in these pages; links still work. Colours follow the system's setting.
constexpr std::string_view head =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
    "<meta name=\"color-scheme\" content=\"light dark\">"
    "<style>"
    ":root{color-scheme:light dark;--bg:#f4f5f7;--card:#fff;--line:#dfe2e7;--fg:#1c2230;--muted:#5d6675;"
    "--accent:#0f9d8f;--on-accent:#fff}"
    "@media (prefers-color-scheme:dark){:root{--bg:#16191e;--card:#1f232a;--line:#2f353e;--fg:#e6e9ed;"
    "--muted:#9aa3ae;--accent:#3fc1b1;--on-accent:#0c1f1d}}"
    "html,body{height:100%;margin:0}"
    "body{display:flex;align-items:center;justify-content:center;background:var(--bg);color:var(--fg);"
    "font:15px/1.55 system-ui,-apple-system,'Segoe UI',sans-serif}"
    "main{box-sizing:border-box;width:min(34em,calc(100% - 2em));padding:2.4em 2.8em;background:var(--card);"
    "border:1px solid var(--line);border-radius:14px;text-align:center;box-shadow:0 1px 3px rgba(0,0,0,.06)}"
    "h1{font-size:1.3em;font-weight:600;margin:0 0 .7em}"
    "p{margin:.45em 0;color:var(--muted)}"
    "code{word-break:break-all;color:var(--fg);font:13px/1.5 ui-monospace,'Cascadia Mono',monospace}"
    ".bar{height:4px;margin:1.6em auto .7em;max-width:16em;background:var(--line);border-radius:2px;overflow:hidden}"
    ".bar i{display:block;height:100%;width:100%;background:var(--accent);transform-origin:left;"
    "animation:kelvo-wait linear forwards}"
    "@keyframes kelvo-wait{from{transform:scaleX(0)}to{transform:scaleX(1)}}"
    ".button{display:inline-block;margin-top:1.2em;padding:.5em 1.6em;border-radius:7px;background:var(--accent);"
    "color:var(--on-accent);text-decoration:none;font-weight:600}"
    ".button:focus-visible{outline:2px solid var(--fg);outline-offset:2px}"
    "</style></head><body><main>";
// Closes the elements `head` leaves open, so the two must change together.
constexpr std::string_view tail = "</main></body></html>";

// The bare number, without a unit: retry_notice adds the "s" for the CSS duration and for the
// visible text.
std::string seconds_text(std::chrono::seconds delay) { return std::to_string(delay.count()); }

// The time left, as text and as a bar that fills until the shell tries again (no script counts down).
std::string retry_notice(std::string_view address, std::chrono::seconds retry_in) {
  // A delay of 5 gives "animation-duration:5s" and "Retrying in 5 s". The duration is set here
  // because the stylesheet's animation names none, and without one the bar would be full at once.
  // The policy in `head` has to allow inline styles for this to work. The link keeps the whole
  // address, since a redacted one might not load the same page; escaping keeps a quote in it from
  // ending the attribute.
  return "<div class=\"bar\"><i style=\"animation-duration:" + seconds_text(retry_in) +
         "s\"></i></div><p>Retrying in " + seconds_text(retry_in) + " s</p><a class=\"button\" href=\"" +
         html_escaped(address) + "\">Retry</a>";
}

// An address as it is shown: whatever user name and password it carries stays out of the page's text.
std::string shown_address(std::string_view address) { return html_escaped(util::redact_log_text(address)); }

}  // namespace

// Works in a single pass, so the ampersands it writes are not escaped again: "a<b" becomes
// "a&lt;b".
std::string html_escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      // Bytes of multi-byte UTF-8 characters come through here unchanged, as none of them equals
      // an ASCII character.
      default: escaped.push_back(c);
    }
  }
  return escaped;
}

std::string load_failed_page(std::string_view address, std::string_view reason) {
  // The explicit std::string gives the chain an owning left operand to append to; `head` itself is
  // only a view.
  return std::string(head) + "<h1>The page could not be loaded</h1><p><code>" + html_escaped(address) +
         "</code></p><p>" + html_escaped(reason) + "</p>" + std::string(tail);
}

// The address goes in twice: redacted where it is read, whole in the notice's link.
std::string waiting_page(std::string_view address, std::string_view reason, std::chrono::seconds retry_in) {
  return std::string(head) + "<h1>Waiting for the page</h1><p><code>" + shown_address(address) +
         "</code> is not answering.</p><p>" + html_escaped(reason) + "</p>" + retry_notice(address, retry_in) +
         std::string(tail);
}

std::string page_process_ended_page(std::string_view address, std::chrono::seconds retry_in) {
  return std::string(head) +
         "<h1>The page stopped working</h1><p>The process that showed this page ended several times in a "
         "short while.</p><p><code>" +
         shown_address(address) + "</code></p>" + retry_notice(address, retry_in) + std::string(tail);
}

}  // namespace kelvo::shell
