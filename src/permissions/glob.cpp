/*
 * Decides whether a label or address fits a wildcard pattern. The constructor notes once whether
 * the text holds a wildcard, and matches() then either compares the two texts directly or scans
 * them with two indexes. The scan allocates nothing and keeps its state in locals, so a pattern
 * can be reused freely.
 */
#include "permissions/glob.hpp"

#include <utility>

namespace kelvo::permissions {

// literal_ reads the member text_, as the parameter has been moved from by then; this relies on
// text_ being declared before literal_.
GlobPattern::GlobPattern(std::string text)
    : text_(std::move(text)), literal_(text_.find_first_of("*?") == std::string::npos) {}

bool GlobPattern::matches(std::string_view subject) const noexcept {
  if (literal_) return subject == text_;
  // Greedy scan that backtracks to the last `*` only: linear in practice, never exponential.
  const std::string_view pattern = text_;
  std::size_t p = 0;
  std::size_t s = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_subject = 0;
  while (s < subject.size()) {
    // The test against `*` keeps a star in the subject from consuming the pattern's star as a
    // plain byte: otherwise `*` would fail on "*a".
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == subject[s]))) {
      ++p;
      ++s;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_subject = s;
    } else if (star != std::string_view::npos) {
      // The last star takes one more byte and the rest of the pattern starts over. With `a*bc` on
      // "abbc", the first "b" fits but "c" fails at index 2, so the scan resumes there and
      // matches.
      p = star + 1;
      s = ++star_subject;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Remaining stars may stand for nothing, but anything else still needs a byte: `a?` does not
  // match "a".
  return p == pattern.size();
}

}  // namespace kelvo::permissions
