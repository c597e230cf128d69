/*
 * Reads version text into a Version in one left-to-right pass, writes it back as text, and orders
 * versions. The reader keeps a single position in the text: each step consumes what it recognises
 * and stops at the first character it does not, so the next step or the error message carries on
 * from there. A failed step ends the parse at once through its Result. Both public orderings end
 * in the same comparison of identifier lists, which the total order runs a second time on build
 * metadata.
 */
#include "util/semver.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "util/ascii.hpp"

namespace kelvo::util {

namespace {

constexpr bool is_identifier_char(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The empty check is needed because all_of is true for an empty range.
bool is_numeric(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit); }

// The character at the front of `rest`, quoted for a message; a whole UTF-8 sequence when there is one.
std::string quoted_char(std::string_view rest) {
  // `rest` must not be empty, so callers test at_end() first. Without the unsigned cast, bytes
  // from 0x80 up could be negative and break the range tests and the hex lookup.
  const auto c = static_cast<unsigned char>(rest.front());
  // The lead byte gives the length, e.g. 0xC3 means 2 and 0xE2 means 3. A stray continuation byte
  // such as 0xA9 gets 0 and is shown in hex.
  std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  // The size test comes before the iterator range is built, so a sequence cut off by the end of
  // the text is never read past it.
  const bool printable =
      c < 0x80 ? (c >= 0x20 && c < 0x7F)
               : len != 0 && rest.size() >= len &&
                     std::all_of(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(len),
                                 [](char t) { return (static_cast<unsigned char>(t) & 0xC0) == 0x80; });
  std::string out;
  if (printable) {
    out.push_back('\'');
    out.append(rest.substr(0, len));
    out.push_back('\'');
  } else {
    constexpr char hex[] = "0123456789ABCDEF";
    out.append("byte 0x");
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 15]);
  }
  return out;
}

class VersionReader {
 public:
  // Only a view is kept, so the text must outlive the reader.
  explicit VersionReader(std::string_view text) : text_(text) {}

  // Meant for one call per reader, since pos_ is not reset.
  Result<Version> read() {
    if (text_.empty()) return fail("empty string, expected a semantic version");
    Version v;
    const auto major = number("major");
    if (!major) return error_of(major);
    if (auto dot = dot_after("major"); !dot) return error_of(dot);
    const auto minor = number("minor");
    if (!minor) return error_of(minor);
    if (auto dot = dot_after("minor"); !dot) return error_of(dot);
    const auto patch = number("patch");
    if (!patch) return error_of(patch);
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;

    // A '-' counts as the pre-release mark only directly after the patch number. In 1.2.3+a-b the
    // '+' comes first, so the '-' is part of the build identifier "a-b".
    if (!at_end() && peek() == '-') {
      ++pos_;
      if (auto ids = identifiers(v.pre_release, "pre-release identifier", true); !ids) {
        return error_of(ids);
      }
    }
    if (!at_end() && peek() == '+') {
      ++pos_;
      if (auto ids = identifiers(v.build, "build metadata", false); !ids) return error_of(ids);
    }
    if (at_end()) return v;
    // The lists stop without an error at a foreign character that follows an identifier, so it is
    // reported here: 1.2.3-a_b stops at '_'. Build is tested first because both lists may be
    // filled by then, and the later one is where reading stopped.
    const std::string found = "unexpected character " + quoted_char(rest());
    if (!v.build.empty()) return fail(found + " in build metadata");
    if (!v.pre_release.empty()) return fail(found + " in pre-release identifier");
    return fail(found + " after patch version number");
  }

 private:
  bool at_end() const { return pos_ == text_.size(); }
  char peek() const { return text_[pos_]; }
  std::string_view rest() const { return text_.substr(pos_); }

  Result<std::uint64_t> number(const char* what) {
    if (at_end())
      return fail(std::string("unexpected end of input while parsing ") + what + " version number");
    if (!is_ascii_digit(peek())) {
      return fail("unexpected character " + quoted_char(rest()) + " while parsing " + what +
                  " version number");
    }
    const std::size_t start = pos_;
    while (!at_end() && is_ascii_digit(peek())) ++pos_;
    const std::string_view digits = text_.substr(start, pos_ - start);
    // A lone "0" is a valid number; "01" is not.
    if (digits.size() > 1 && digits.front() == '0') {
      return fail(std::string("invalid leading zero in ") + what + " version number");
    }
    std::uint64_t value = 0;
    // The input is one or more digits, so being out of range is the only error left:
    // 18446744073709551615 passes and one more fails.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ec != std::errc()) return fail(std::string("value of ") + what + " version number exceeds 64 bits");
    return value;
  }

  Result<void> dot_after(const char* what) {
    if (at_end()) return fail(std::string("unexpected end of input after ") + what + " version number");
    if (peek() != '.') {
      return fail("unexpected character " + quoted_char(rest()) + " after " + what + " version number");
    }
    ++pos_;
    return {};
  }

  // Dot-separated identifiers up to the end, or up to '+' for a pre-release.
  Result<void> identifiers(std::vector<std::string>& out, const char* what, bool pre_release) {
    // Each turn reads one identifier and adds it to `out`; on failure, earlier ones stay there,
    // but read() then drops the whole Version.
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      const std::string_view id = text_.substr(start, pos_ - start);
      if (id.empty()) {
        // The end, another dot or a pre-release's '+' means the identifier itself is missing, as
        // in 1.0.0-a..b or 1.0.0-+7. Other characters are named in the message.
        if (!at_end() && peek() != '.' && !(pre_release && peek() == '+')) {
          return fail("unexpected character " + quoted_char(rest()) + " in " + what);
        }
        return fail(std::string("empty identifier segment in ") + what);
      }
      // "007" is refused in a pre-release, while "0" and "007a" pass. Build metadata may keep its
      // leading zeros.
      if (pre_release && id.size() > 1 && id.front() == '0' && is_numeric(id)) {
        return fail(std::string("invalid leading zero in ") + what);
      }
      out.emplace_back(id);
      if (at_end() || peek() != '.') return {};
      // Consuming the dot demands another identifier, so the trailing dot in 1.0.0-a. fails as an
      // empty segment.
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Digit strings by value, whatever their length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  // A string of zeros becomes empty, which makes zero the shortest value.
  const auto strip = [](std::string_view s) {
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view() : s.substr(nz);
  };
  const std::string_view x = strip(a), y = strip(b);
  // Without leading zeros the longer string is the larger number, so "10" beats "9", and at equal
  // length character order is numeric order. Nothing is converted to an integer, so no length can
  // overflow.
  if (x.size() != y.size()) return x.size() <=> y.size();
  return x.compare(y) <=> 0;
}

// Shared identifier rule: numeric below alphanumeric, numeric by value, alphanumeric in ASCII order.
// For build metadata, equal values written with more leading zeros rank higher.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool an = is_numeric(a[i]), bn = is_numeric(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (an && bn) {
      order = compare_numeric(a[i], b[i]);
      // With equal values the longer string has more leading zeros, so "007" ranks above "7".
      if (order == 0) order = a[i].size() <=> b[i].size();
    } else if (an != bn) {
      order = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = a[i].compare(b[i]) <=> 0;
    }
    if (order != 0) return order;
  }
  // All shared positions are equal here, so the shorter list ranks lower: alpha comes before
  // alpha.1.
  return a.size() <=> b.size();
}

}  // namespace

Result<Version> Version::parse(std::string_view text) { return VersionReader(text).read(); }

// The first identifier of a list brings the '-' or '+', so an empty list adds nothing. Fields are
// written as they stand, without checking them against the syntax parse() enforces.
std::string Version::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    out += i == 0 ? '-' : '.';
    out += pre_release[i];
  }
  for (std::size_t i = 0; i < build.size(); ++i) {
    out += i == 0 ? '+' : '.';
    out += build[i];
  }
  return out;
}

std::string_view strip_leading_v(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of('v');
  // Text made only of 'v' yields an empty view; substr(npos) would throw, which noexcept turns
  // into termination.
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) noexcept {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release ranks below the release itself.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Pre-release numeric identifiers have no leading zeros, so the leading-zero tie-break never fires.
  return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare_including_build(const Version& a, const Version& b) noexcept {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  // An empty build list shares no positions with the other and loses on length, so 1.0.0 ranks
  // below 1.0.0+a.
  return compare_identifiers(a.build, b.build);
}

}  // namespace kelvo::util
