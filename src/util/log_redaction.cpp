#include "util/log_redaction.hpp"

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>

namespace kelvo::util {
namespace {

constexpr std::size_t max_secrets = 8;

std::mutex secrets_mutex;
std::deque<std::string> secrets;

bool is_scheme_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Replaces the user information of each URL: whatever lies between "://" and an '@' that comes before the
// end of the authority (a '/', '?', '#', whitespace or a quote).
std::string redact_userinfo(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t marker = text.find("://"); marker != std::string_view::npos; marker = text.find("://", marker + 3)) {
    if (marker == 0 || marker < done || !is_scheme_char(text[marker - 1])) continue;
    const std::size_t start = marker + 3;
    const std::size_t end = std::min(text.find_first_of("/?#\\ \t\r\n\"'<>`", start), text.size());
    const std::size_t at = text.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start) continue;
    out.append(text.substr(done, start - done));
    out.append(redacted);
    done = at;  // keeps the '@' and the host
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace

void keep_out_of_log(std::string secret) {
  if (secret.empty()) return;
  std::lock_guard lock(secrets_mutex);
  if (std::ranges::find(secrets, secret) != secrets.end()) return;
  if (secrets.size() == max_secrets) secrets.pop_front();
  secrets.push_back(std::move(secret));
}

std::string redact_log_text(std::string_view text) {
  std::string out = redact_userinfo(text);
  std::lock_guard lock(secrets_mutex);
  for (const std::string& secret : secrets) {
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + redacted.size())) {
      out.replace(at, secret.size(), redacted);
    }
  }
  return out;
}

}  // namespace kelvo::util
