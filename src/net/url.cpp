/*
 * Turns URL text into one normalised string and answers component queries as slices of it.
 * Url::parse cleans the input, then runs UrlParser, a character-driven state machine that appends
 * components to href_ in their final order and records offsets such as scheme_end_, host_begin_
 * and path_begin_ on the way. A base URL supplies what the input leaves out, copied from the
 * base's own href_. The string_view accessors cut href_ at those offsets, so code that changes the
 * string must move the offsets with it. Failures reach Url::parse as static text pointers.
 */
#include "net/url.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

#include "platform/idna.hpp"
#include "util/ascii.hpp"
#include "util/utf8.hpp"

namespace kelvo::net {

namespace {

// Also marks an absent query or fragment in query_begin_ and fragment_begin_, which keeps "no
// query" apart from "empty query".
constexpr std::size_t npos = std::string::npos;
// Input bytes are read as unsigned values from 0 to 255, so -1 cannot collide with one, and a NUL
// byte is not mistaken for the end.
constexpr int kEof = -1;

constexpr const char* kErrNoBase = "relative URL without a base";
constexpr const char* kErrOpaqueBase = "relative URL with a cannot-be-a-base base";
constexpr const char* kErrEmptyHost = "empty host";
constexpr const char* kErrPort = "invalid port number";
constexpr const char* kErrIpv4 = "invalid IPv4 address";
constexpr const char* kErrIpv6 = "invalid IPv6 address";
constexpr const char* kErrIdna = "invalid international domain name";
constexpr const char* kErrDomainChar = "invalid domain character";
constexpr const char* kErrHostChar = "invalid host character";

// Kinds other than kOther count as special: a backslash then acts as a slash, and unbracketed
// hosts go through parse_domain instead of being kept opaque.
enum SchemeKind : std::uint8_t { kOther = 0, kHttp, kHttps, kWs, kWss, kFtp, kFile };

// The comparison is case-sensitive, so the caller must pass a scheme that is already lower-cased,
// as the Scheme state does.
SchemeKind scheme_kind_of(std::string_view s) {
  switch (s.size()) {
    case 2:
      if (s == "ws") return kWs;
      break;
    case 3:
      if (s == "wss") return kWss;
      if (s == "ftp") return kFtp;
      break;
    case 4:
      if (s == "http") return kHttp;
      if (s == "file") return kFile;
      break;
    case 5:
      if (s == "https") return kHttps;
      break;
    default:
      break;
  }
  return kOther;
}

// Gives -1 for kOther and kFile. A parsed port is never negative, so for those kinds an explicit
// port is never dropped as the default.
int default_port(std::uint8_t kind) {
  switch (kind) {
    case kHttp:
    case kWs:
      return 80;
    case kHttps:
    case kWss:
      return 443;
    case kFtp:
      return 21;
    default:
      return -1;
  }
}

// Percent-encode sets, one bit each; every set contains the C0 control set (C0 controls and > 0x7E).
enum : std::uint8_t {
  kC0Set = 1,
  kFragmentSet = 2,
  kQuerySet = 4,
  kSpecialQuerySet = 8,
  kPathSet = 16,
  kUserinfoSet = 32,
};

// Maps each byte to a mask of the sets that escape it, so a single AND decides. '%' belongs to no
// set, which lets an existing escape such as %2F pass through instead of turning into %252F.
constexpr std::array<std::uint8_t, 256> kEncodeSets = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    // 0x3F is all six set bits, 1 + 2 + 4 + 8 + 16 + 32; adding a set means widening this mask as
    // well.
    if (c < 0x20 || c > 0x7E) t[static_cast<std::size_t>(c)] = 0x3F;
  }
  auto add = [&t](std::string_view chars, std::uint8_t sets) {
    for (char ch : chars) t[static_cast<unsigned char>(ch)] |= sets;
  };
  add(" \"<>", kFragmentSet | kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet);
  add("`", kFragmentSet | kPathSet | kUserinfoSet);
  add("#", kQuerySet | kSpecialQuerySet | kPathSet | kUserinfoSet);
  add("'", kSpecialQuerySet);
  add("?^{}", kPathSet | kUserinfoSet);
  add("/:;=@[\\]|", kUserinfoSet);
  return t;
}();

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Single-byte form for states that look at one character at a time. A space, 0x20, gives digits 2
// and 0, hence %20.
void append_encoded(std::string& out, unsigned char c, std::uint8_t set) {
  if (kEncodeSets[c] & set) {
    const char esc[3] = {'%', kHexUpper[c >> 4], kHexUpper[c & 15]};
    out.append(esc, 3);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

// Input is valid UTF-8 here, so encoding byte by byte equals encoding code point by code point.
void append_encoded(std::string& out, std::string_view s, std::uint8_t set) {
  // Plain bytes are gathered into a run and copied in one go. For "ab c" the run "ab" is flushed
  // at i = 2, %20 follows and run becomes 3, which leaves "c" to the append after the loop.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (kEncodeSets[c] & set) {
      out.append(s.data() + run, i - run);
      const char esc[3] = {'%', kHexUpper[c >> 4], kHexUpper[c & 15]};
      out.append(esc, 3);
      run = i + 1;
    }
  }
  out.append(s.data() + run, s.size() - run);
}

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that passed is_hex. OR-ing 0x20 folds case: 'F' is 0x46, becomes 'f', and
// yields 15.
constexpr int hex_value(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

constexpr bool is_forbidden_host(unsigned char c) {
  // The explicit length is needed because the list begins with a NUL, which would otherwise end
  // the string at once.
  constexpr std::string_view forbidden("\0\t\n\r #/:<>?@[\\]^|", 17);
  return forbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// Unlike the opaque host test this also refuses '%', so a malformed escape left in place by
// parse_domain fails here.
constexpr bool is_forbidden_domain(unsigned char c) {
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The standard's input clean-up: strip leading and trailing C0 controls and spaces, drop tabs and
// newlines. Invalid UTF-8 becomes U+FFFD, as decoding bytes into a scalar-value string would.
std::string_view preprocess(std::string_view in, std::string& storage) {
  // The result is a view of either the caller's text or `storage`, so both must outlive its use.
  std::size_t b = 0, e = in.size();
  while (b < e && static_cast<unsigned char>(in[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(in[e - 1]) <= 0x20) --e;
  in = in.substr(b, e - b);
  // Two scans try to avoid a copy. The first accepts text free of tabs, newlines and non-ASCII
  // bytes; the second lets valid UTF-8 without tabs or newlines through. The rebuild below
  // therefore runs only when it changes something.
  bool clean = true;
  for (char ch : in) {
    if (ch == '\t' || ch == '\n' || ch == '\r' || static_cast<unsigned char>(ch) >= 0x80) {
      clean = false;
      break;
    }
  }
  if (clean) return in;
  bool needs_copy = false;
  for (char ch : in) {
    if (ch == '\t' || ch == '\n' || ch == '\r') {
      needs_copy = true;
      break;
    }
  }
  if (!needs_copy && util::is_valid_utf8(in)) return in;
  storage.reserve(in.size() + 8);
  for (std::string_view rest = in; !rest.empty();) {
    const util::Utf8Sequence sequence = util::next_utf8_sequence(rest);
    if (!sequence.valid) {
      storage.append("\xEF\xBF\xBD");
    } else if (sequence.length > 1 || (rest[0] != '\t' && rest[0] != '\n' && rest[0] != '\r')) {
      storage.append(rest.data(), sequence.length);
    }
    rest.remove_prefix(sequence.length);
  }
  return storage;
}

// --- hosts -------------------------------------------------------------------------------------------

// Parses one IPv4 part. Values beyond 2^32 saturate: they fail the range checks either way.
bool parse_ipv4_number(std::string_view s, std::uint64_t& value) {
  // An empty part fails, which rejects "1..2". A bare "0x" passes as 0, because the digit loop has
  // nothing left to refuse, and a single "0" stays decimal.
  if (s.empty()) return false;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t v = 0;
  for (char ch : s) {
    int d;
    if (radix == 16) {
      if (!is_hex(ch)) return false;
      d = hex_value(ch);
    } else {
      if (!is_digit(ch) || (radix == 8 && ch > '7')) return false;
      d = ch - '0';
    }
    v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    // Clamping after each digit keeps v at or below 2^32, so the next multiplication, by 16 at
    // most, fits in 64 bits however long the part is.
    if (v > 0xFFFFFFFFull) v = 0x100000000ull;
  }
  value = v;
  return true;
}

// Decides from the last label, after removing one trailing dot, whether a host has to be IPv4.
// Once this is true there is no way back to a domain name: if parse_ipv4 then fails, the URL
// fails.
bool ends_in_number(std::string_view s) {
  if (s.empty()) return false;
  if (s.back() == '.') s.remove_suffix(1);
  const std::size_t dot = s.rfind('.');
  const std::string_view last = dot == npos ? s : s.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char ch : last) all_digits = all_digits && is_digit(ch);
  if (all_digits) return true;
  std::uint64_t ignored;
  return parse_ipv4_number(last, ignored);
}

// Takes one to four parts, the last one filling all remaining bytes. For "127.1" count is 2, and
// the result is 1 + (127 << 24) = 0x7F000001, which is 127.0.0.1.
bool parse_ipv4(std::string_view s, std::uint32_t& address) {
  if (s.size() > 1 && s.back() == '.') s.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part = s.substr(start, dot == npos ? npos : dot - start);
    // Tested before the write below, so a fifth part is refused instead of being stored past the
    // end of `numbers`.
    if (count == 4) return false;
    if (!parse_ipv4_number(part, numbers[count])) return false;
    ++count;
    if (dot == npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return false;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part covers 5 - count bytes: four for a lone number, one when all four are given. The
  // 64-bit one is required, as count = 1 shifts by 32.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
  std::uint64_t v = last;
  for (std::size_t i = 0; i + 1 < count; ++i) v += numbers[i] << (8 * (3 - i));
  address = static_cast<std::uint32_t>(v);
  return true;
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    char octet[4];
    const auto r = std::to_chars(octet, octet + sizeof octet, (address >> shift) & 0xFF);
    out.append(octet, static_cast<std::size_t>(r.ptr - octet));
    if (shift) out.push_back('.');
  }
}

// Expects the text between the brackets. Pieces are filled from the left without knowing how many
// zeros "::" stands for, and the tail is moved to the right end afterwards. `compress` is the
// piece index just after the "::", or -1 if there was none.
bool parse_ipv6(std::string_view s, std::array<std::uint16_t, 8>& address) {
  address.fill(0);
  const std::size_t n = s.size();
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(s[i]) : kEof; };
  std::size_t piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // A leading ':' is valid only as half of "::". The "::" takes up a piece index itself, so it
  // stands for at least one zero piece.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    ++piece;
    compress = static_cast<int>(piece);
  }
  while (at(p) != kEof) {
    if (piece == 8) return false;
    if (at(p) == ':') {
      if (compress != -1) return false;
      ++p;
      ++piece;
      compress = static_cast<int>(piece);
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    // A '.' shows that the digits just read were the first decimal number of an IPv4 tail and not
    // hex, so p goes back over them. The tail fills two pieces, hence the limit of 6.
    if (at(p) == '.') {
      if (length == 0) return false;
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return false;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return false;
          }
        }
        if (!is_digit(at(p))) return false;
        while (is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return false;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return false;
          ++p;
        }
        // Two decimal numbers share a piece: 1 and then 2 give 1 * 0x100 + 2 = 0x0102. The index
        // moves on after the second and the fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    // A separator needs something after it, so "1:" fails. "1::" passes, because its second ':' is
    // still waiting to be read.
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return false;
    } else if (at(p) != kEof) {
      return false;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // For "1::2" the loop leaves 1 at index 0 and 2 at index 2, with compress = 2 and piece = 3. One
  // swap exchanges indexes 7 and 2, and the zeros from the initial fill close the gap. Without
  // "::" all eight pieces must have been given.
  if (compress != -1) {
    std::size_t swaps = piece - static_cast<std::size_t>(compress);
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[static_cast<std::size_t>(compress) + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return false;
  }
  return true;
}

void append_ipv6(std::string& out, const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    // Jumps past the zero run just measured, or past a single non-zero piece; without the i + 1
    // case the loop would stand still on the latter.
    i = j == i ? i + 1 : j;
  }
  out.push_back('[');
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    const std::uint16_t v = address[static_cast<std::size_t>(i)];
    if (ignore0 && v == 0) continue;
    ignore0 = false;
    // The piece before the run has already written its own ':', so one more completes the "::"; at
    // i = 0 nothing came before and both are needed. Pieces 1,0,0,0,0,0,0,2 give "1:", ":" and
    // "2".
    if (compress == i) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    char buf[4];
    const auto r = std::to_chars(buf, buf + 4, v, 16);
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
}

// Expects lower-case input. The loop bound matters because compare throws when start exceeds the
// size; after a trailing dot start equals the size, and the comparison merely fails.
bool has_xn_label(std::string_view lower_domain) {
  std::size_t start = 0;
  while (start <= lower_domain.size()) {
    if (lower_domain.compare(start, 4, "xn--") == 0) return true;
    const std::size_t dot = lower_domain.find('.', start);
    if (dot == npos) break;
    start = dot + 1;
  }
  return false;
}

// Host parser for special schemes: percent-decoding, domain to ASCII, forbidden code points, IPv4.
// Appends the serialised host to `out`; returns a failure text or nullptr.
const char* parse_domain(std::string_view input, std::string& out) {
  // `out` already holds the scheme and any credentials, so only the text from `begin` on may be
  // rewritten. A failure can leave that tail half done, and Url::parse then drops the whole
  // result.
  const std::size_t begin = out.size();
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != npos) {
    decoded.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
      // An incomplete or non-hex escape keeps its '%', which the forbidden-character check below
      // refuses. "ex%41mple" becomes "exAmple" and is lower-cased afterwards.
      if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
        decoded.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
        i += 2;
      } else {
        decoded.push_back(input[i]);
      }
    }
    domain = decoded;
  }
  bool ascii = true;
  for (char ch : domain) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    // UTS #46 leaves ASCII alone apart from lower-casing, unless a label claims to be Punycode.
    out.append(domain);
    for (std::size_t i = begin; i < out.size(); ++i) out[i] = util::ascii_lower(out[i]);
    if (has_xn_label(std::string_view(out).substr(begin))) {
      // The argument is a view into `out`, so `out` may be cut back only after this call.
      auto converted = platform::domain_to_ascii(std::string_view(out).substr(begin));
      out.resize(begin);
      if (!converted) return kErrIdna;
      out.append(*converted);
    }
  } else {
    // Decoding would turn malformed UTF-8 into U+FFFD, which IDNA refuses.
    if (!util::is_valid_utf8(domain)) return kErrIdna;
    auto converted = platform::domain_to_ascii(domain);
    if (!converted) return kErrIdna;
    out.append(*converted);
  }
  const std::string_view ascii_domain = std::string_view(out).substr(begin);
  // Callers deal with an empty host before they get here, so this catches a name that conversion
  // reduced to nothing.
  if (ascii_domain.empty()) return kErrIdna;
  // Has to follow decoding and conversion: "a%2Fb" is "a/b" by now, and letting it through would
  // shift the boundary between host and path.
  for (char ch : ascii_domain) {
    if (is_forbidden_domain(static_cast<unsigned char>(ch))) return kErrDomainChar;
  }
  if (ends_in_number(ascii_domain)) {
    std::uint32_t address = 0;
    if (!parse_ipv4(ascii_domain, address)) return kErrIpv4;
    out.resize(begin);
    append_ipv4(out, address);
  }
  return nullptr;
}

const char* parse_host(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return kErrIpv6;
    std::array<std::uint16_t, 8> address{};
    if (!parse_ipv6(input.substr(1, input.size() - 2), address)) return kErrIpv6;
    append_ipv6(out, address);
    return nullptr;
  }
  if (is_opaque) {
    for (char ch : input) {
      if (is_forbidden_host(static_cast<unsigned char>(ch))) return kErrHostChar;
    }
    append_encoded(out, input, kC0Set);
    return nullptr;
  }
  return parse_domain(input, out);
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// The append functions leave '%' alone, so an escaped dot reaches this test as "%2e" or "%2E" and
// has to count as a dot. OR-ing 0x20 folds the E.
bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// Consumes two dots, each in either spelling, which covers "..", ".%2e", "%2e." and "%2e%2e". The
// final i == s.size() refuses longer names such as "...".
bool is_double_dot(std::string_view s) {
  auto dot_at = [&s](std::size_t& i) {
    if (i < s.size() && s[i] == '.') {
      i += 1;
      return true;
    }
    if (i + 2 < s.size() && s[i] == '%' && s[i + 1] == '2' && (s[i + 2] | 0x20) == 'e') {
      i += 3;
      return true;
    }
    return false;
  };
  if (s.size() < 2 || s.size() > 6) return false;
  std::size_t i = 0;
  return dot_at(i) && dot_at(i) && i == s.size();
}

}  // namespace

// The basic URL parser, writing the serialisation straight into one buffer: components arrive in
// serialisation order, so only the path ever needs to shrink, and only at its end.
class UrlParser {
 public:
  // Only a view and a pointer are kept, so the cleaned input and the base must outlive run().
  UrlParser(std::string_view input, const Url* base) : in_(input), base_(base) {}

  // Good for one call per object, since url_ and the credential flags are not reset. Returns
  // nullptr on success, after which take() may move the result out.
  const char* run();
  Url take() && { return std::move(url_); }

 private:
  // Authority, Host, Port and FileHost work on a span of input that starts at buf_begin and is
  // judged when its end is found; the path, query and fragment states write as they read.
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  // Only the upper bound is checked, so i must not be negative. run() keeps to this because p is
  // -1 only between two steps, before ++p.
  int at(std::ptrdiff_t i) const {
    return i < static_cast<std::ptrdiff_t>(in_.size())
               ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
               : kEof;
  }
  // The drive letter has to be a whole segment: "C:/x" and "C|" match, "C:x" does not. p may equal
  // the input length, which gives an empty rest.
  bool starts_with_drive_letter(std::ptrdiff_t p) const {
    const std::string_view rest = in_.substr(static_cast<std::size_t>(p));
    if (rest.size() < 2 || !is_windows_drive_letter(rest.substr(0, 2))) return false;
    if (rest.size() == 2) return true;
    const char c = rest[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
  }

  // For input without a scheme of its own. Copies the base up to and including ':', which leaves
  // href_ and the offsets as the Scheme state would have left them.
  void write_scheme_of_base() {
    url_.href_.assign(base_->href_, 0, base_->scheme_end_ + 1);
    url_.scheme_end_ = base_->scheme_end_;
    url_.scheme_kind_ = base_->scheme_kind_;
    no_host_offsets();
  }
  // Collapses the authority offsets onto the current end, where the path starts unless an
  // authority is added later.
  void no_host_offsets() {
    const std::size_t s = url_.href_.size();
    url_.username_end_ = url_.host_begin_ = url_.host_end_ = url_.path_begin_ = s;
  }
  void begin_authority() {
    url_.href_.append("//");
    url_.has_host_ = true;
    cred_begin_ = url_.username_end_ = url_.host_begin_ = url_.host_end_ = url_.path_begin_ =
        url_.href_.size();
  }
  // Credentials, host and port of the base; both URLs share the scheme, so the offsets carry over.
  void copy_base_authority() {
    // Without a host path_begin_ stays where no_host_offsets put it. This also skips a "/." that
    // the base may carry ahead of its path; run() inserts it again if the new path needs it.
    if (!base_->has_host_) return;
    url_.href_.append(base_->href_, base_->scheme_end_ + 1, base_->path_begin_ - base_->scheme_end_ - 1);
    url_.has_host_ = true;
    url_.username_end_ = base_->username_end_;
    url_.host_begin_ = base_->host_begin_;
    url_.host_end_ = base_->host_end_;
    url_.path_begin_ = base_->path_begin_;
    url_.port_ = base_->port_;
  }
  void copy_base_path() { url_.href_.append(base_->pathname()); }
  void copy_base_query() {
    // An empty query is still a query: a base ending in "?" hands on the bare '?'.
    if (base_->query_begin_ == npos) return;
    url_.query_begin_ = url_.href_.size();
    url_.href_.push_back('?');
    url_.href_.append(*base_->query());
  }
  void start_query() {
    url_.query_begin_ = url_.href_.size();
    url_.href_.push_back('?');
  }
  void start_fragment() {
    url_.fragment_begin_ = url_.href_.size();
    url_.href_.push_back('#');
  }
  // Input relative to a base of its scheme takes the base's authority and path; its own query or fragment
  // then replaces the base's, and where the input ends the base's query stays. False, with only the base's
  // authority and path taken, when `c` begins a path of the input's own.
  bool follow_base(int c, State& state) {
    copy_base_authority();
    copy_base_path();
    if (c == '?') {
      start_query();
      state = State::Query;
    } else if (c == '#') {
      copy_base_query();
      start_fragment();
      state = State::Fragment;
    } else if (c == kEof) {
      copy_base_query();
    } else {
      return false;
    }
    return true;
  }
  // Opens a path segment: the path is kept as "/seg/seg…", one '/' ahead of each segment.
  void open_segment() {
    // The position of the '/' is kept so that the Path state can take the whole segment back if it
    // proves to be a dot segment.
    segment_begin_ = url_.href_.size();
    url_.href_.push_back('/');
  }
  // Drops the last segment together with its '/', so "/a/b" becomes "/a". An empty path is left
  // alone; a non-empty one starts with '/', so rfind stops inside the path and never reaches the
  // host.
  void shorten_path() {
    std::string& out = url_.href_;
    if (out.size() == url_.path_begin_) return;
    // Length 3 means '/', a letter and ':' are all there is, so "/C:/.." ends as "/C:/" instead of
    // climbing above the drive.
    if (url_.scheme_kind_ == kFile && out.size() - url_.path_begin_ == 3 &&
        is_alpha(out[url_.path_begin_ + 1]) && out[url_.path_begin_ + 2] == ':') {
      return;  // a lone normalised drive letter stays
    }
    out.resize(out.rfind('/'));
  }
  bool base_path_starts_with_normalized_drive_letter() const {
    const std::string_view path = base_->pathname();
    return path.size() >= 3 && path[0] == '/' && is_alpha(path[1]) && path[2] == ':' &&
           (path.size() == 3 || path[3] == '/');
  }
  // Runs once the end of the authority is known, because only then is the last '@' certain. An
  // empty password loses its ':', and if nothing remains the '@' is left out too: "u:@h" becomes
  // "u@h", and ":@h" becomes "h".
  void finish_credentials() {
    std::string& out = url_.href_;
    if (at_sign_seen_) {
      if (password_token_seen_ && out.size() == url_.username_end_ + 1) out.pop_back();  // empty password
      if (out.size() > cred_begin_) out.push_back('@');
    } else {
      url_.username_end_ = out.size();
    }
    url_.host_begin_ = url_.host_end_ = url_.path_begin_ = out.size();
  }
  // Moves path_begin_ to the end of the host. If a port follows, the Port state moves path_begin_
  // again while host_end_ stays.
  const char* finish_host(std::string_view buffer, bool opaque) {
    if (const char* err = parse_host(buffer, opaque, url_.href_)) return err;
    url_.host_end_ = url_.path_begin_ = url_.href_.size();
    return nullptr;
  }

  std::string_view in_;
  const Url* base_;
  Url url_;
  // Offset in href_ just after "//"; comparing it with the current size tells whether any
  // credentials were written.
  std::size_t cred_begin_ = 0;
  // Offset of the '/' that opened the current segment; the segment's text starts one past it.
  std::size_t segment_begin_ = 0;
  bool at_sign_seen_ = false;
  // Only the first ':' separates name and password; later ones are escaped as %3A.
  bool password_token_seen_ = false;
};

const char* UrlParser::run() {
  std::string& out = url_.href_;
  out.reserve(in_.size() + 8);
  const auto n = static_cast<std::ptrdiff_t>(in_.size());
  State state = State::SchemeStart;
  bool special = false;
  bool inside_brackets = false;
  std::ptrdiff_t buf_begin = 0;  // where the pending buffer starts in the input (authority, host, port)

  // Because of the ++p, a state that does --p hands the same character to the next state, and p =
  // -1 restarts the input, so p must be signed. The end of input is processed like a character, at
  // p == n.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_alpha(c)) {
          out.push_back(util::ascii_lower(static_cast<char>(c)));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          out.push_back(util::ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          // `out` holds nothing but the lower-cased scheme here, so it has to be classified before
          // the ':' is added.
          url_.scheme_kind_ = scheme_kind_of(out);
          special = url_.scheme_kind_ != kOther;
          url_.scheme_end_ = out.size();
          out.push_back(':');
          no_host_offsets();
          if (url_.scheme_kind_ == kFile) {
            state = State::File;
          } else if (special && base_ && base_->scheme_kind_ == url_.scheme_kind_) {
            state = State::SpecialRelativeOrAuthority;
          } else if (special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            // No slash follows, as in "mailto:x", so the rest is a single string without segments.
            // As a base, such a URL accepts only a fragment.
            url_.opaque_path_ = true;
            state = State::OpaquePath;
          }
        } else {
          // No ':' came, so what looked like a scheme was relative text such as "a/b". Drop it and
          // read the input again from its start.
          out.clear();
          state = State::NoScheme;
          p = -1;
        }
        break;

      case State::NoScheme:
        if (!base_) return kErrNoBase;
        if (base_->opaque_path_ && c != '#') return kErrOpaqueBase;
        write_scheme_of_base();
        special = url_.scheme_kind_ != kOther;
        if (base_->opaque_path_) {
          // `out` is just the scheme and ':' here, so its size is the position to continue copying
          // from. Both strings agree up to the fragment, which is why query_begin_ can be taken
          // over unchanged.
          out.append(
              base_->href_, out.size(),
              (base_->fragment_begin_ == npos ? base_->href_.size() : base_->fragment_begin_) - out.size());
          url_.opaque_path_ = true;
          url_.query_begin_ = base_->query_begin_;
          start_fragment();
          state = State::Fragment;
        } else if (url_.scheme_kind_ != kFile) {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          // The same scheme without "//", such as "http:x" against an http base, is treated as
          // relative.
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          begin_authority();
          buf_begin = p + 1;
          state = State::Authority;
        } else {
          // The single slash was consumed without being written; open_segment writes it now.
          open_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        if (c == '/' || (special && c == '\\')) {
          state = State::RelativeSlash;
        } else if (!follow_base(c, state)) {
          // The base's last segment gives way to the input: "/a/b" with "c" becomes "/a" and then
          // "/a/c".
          shorten_path();
          open_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          begin_authority();
          buf_begin = p + 1;
          state = State::Authority;
        } else {
          // A single leading slash replaces the base's path but keeps its credentials, host and
          // port.
          copy_base_authority();
          open_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          begin_authority();
          buf_begin = p;
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // Another '@' shows that the earlier one belonged to the credentials, so it is written
          // back escaped: "a@b@h" has the user name "a%40b" and the host "h".
          if (at_sign_seen_) out.append("%40");
          at_sign_seen_ = true;
          for (std::ptrdiff_t i = buf_begin; i < p; ++i) {
            const auto ch = static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]);
            if (ch == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              url_.username_end_ = out.size();
              out.push_back(':');
              continue;
            }
            append_encoded(out, ch, kUserinfoSet);
          }
          // Until a ':' turns up, everything collected so far is the user name.
          if (!password_token_seen_) url_.username_end_ = out.size();
          buf_begin = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen_ && buf_begin == p) return kErrEmptyHost;
          finish_credentials();
          // The text after the last '@' has only been scanned for its end, so go back and let Host
          // read it again.
          p = buf_begin - 1;
          state = State::Host;
        } else {
          // Plain buffer characters: skip to the next one that matters.
          while (p + 1 < n) {
            const int next = at(p + 1);
            if (next == '@' || next == '/' || next == '?' || next == '#' || (special && next == '\\')) break;
            ++p;
          }
        }
        break;

      case State::Host:
        // Inside brackets a ':' belongs to an IPv6 address and must not begin a port.
        if (c == ':' && !inside_brackets) {
          if (buf_begin == p) return kErrEmptyHost;
          const auto buffer =
              in_.substr(static_cast<std::size_t>(buf_begin), static_cast<std::size_t>(p - buf_begin));
          if (const char* err = finish_host(buffer, !special)) return err;
          buf_begin = p + 1;
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (special && buf_begin == p) return kErrEmptyHost;
          const auto buffer =
              in_.substr(static_cast<std::size_t>(buf_begin), static_cast<std::size_t>(p - buf_begin));
          if (const char* err = finish_host(buffer, !special)) return err;
          state = State::PathStart;
          --p;
        } else if (c == '[') {
          inside_brackets = true;
        } else if (c == ']') {
          inside_brackets = false;
        } else {
          while (p + 1 < n) {
            const int next = at(p + 1);
            if (next == ':' || next == '/' || next == '?' || next == '#' || next == '[' || next == ']' ||
                (special && next == '\\')) {
              break;
            }
            ++p;
          }
        }
        break;

      case State::Port:
        if (is_digit(c)) break;
        if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // A ':' without digits is accepted and leaves nothing in the output.
          if (p > buf_begin) {
            std::uint32_t port = 0;
            for (std::ptrdiff_t i = buf_begin; i < p; ++i) {
              port = port * 10 + static_cast<std::uint32_t>(in_[static_cast<std::size_t>(i)] - '0');
              // Checking after each digit bounds the value at 65535 * 10 + 9, so a long digit
              // string cannot overflow. Leading zeros vanish: on http ":0080" is 80, the default,
              // and is not written, while ":0081" is written as ":81".
              if (port > 65535) return kErrPort;
            }
            if (static_cast<int>(port) != default_port(url_.scheme_kind_)) {
              url_.port_ = static_cast<std::int32_t>(port);
              char buf[8];
              buf[0] = ':';
              const auto r = std::to_chars(buf + 1, buf + sizeof buf, port);
              out.append(buf, static_cast<std::size_t>(r.ptr - buf));
            }
          }
          url_.path_begin_ = out.size();
          state = State::PathStart;
          --p;
        } else {
          return kErrPort;
        }
        break;

      case State::File:
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ && base_->scheme_kind_ == kFile) {
          if (!follow_base(c, state)) {
            if (!starts_with_drive_letter(p)) {
              shorten_path();
            } else {
              out.resize(url_.path_begin_);
            }
            open_segment();
            state = State::Path;
            --p;
          }
        } else {
          begin_authority();
          open_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          begin_authority();
          buf_begin = p + 1;
          state = State::FileHost;
        } else {
          if (base_ && base_->scheme_kind_ == kFile) {
            copy_base_authority();
            if (!starts_with_drive_letter(p) && base_path_starts_with_normalized_drive_letter()) {
              out.append(base_->pathname().substr(0, 3));
            }
          } else {
            begin_authority();
          }
          open_segment();
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const auto buffer =
              in_.substr(static_cast<std::size_t>(buf_begin), static_cast<std::size_t>(p - buf_begin));
          // The terminator goes to the next state in all the cases below; `buffer` was cut before
          // p moved.
          --p;
          if (is_windows_drive_letter(buffer)) {
            // Not a host after all: the drive letter starts the path, and the host stays empty.
            open_segment();
            // A '|' is written as it stands. The Path state then finds a drive letter in the first
            // segment and turns it into ':'.
            out.append(buffer);
            state = State::Path;
          } else if (buffer.empty()) {
            state = State::PathStart;
          } else {
            const std::size_t host_begin = out.size();
            if (const char* err = finish_host(buffer, false)) return err;
            // The host parser has lower-cased the name by now, so "LOCALHOST" matches too. It is
            // stored as an empty host.
            if (std::string_view(out).substr(host_begin) == "localhost") {
              out.resize(host_begin);
              url_.host_end_ = url_.path_begin_ = host_begin;
            }
            state = State::PathStart;
          }
        }
        break;

      case State::PathStart:
        // A special URL has at least "/" as its path, so a segment is opened even at the end of
        // input, and --p lets Path see that end.
        if (special) {
          open_segment();
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          start_query();
          state = State::Query;
        } else if (c == '#') {
          start_fragment();
          state = State::Fragment;
        } else if (c != kEof) {
          open_segment();
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path: {
        const bool slash = c == '/' || (special && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          // A segment is judged only when complete, since "." might still grow into ".a". The view
          // points into `out`, so it must not be read after `out` is resized.
          const std::string_view segment =
              std::string_view(out).substr(segment_begin_ + 1, out.size() - segment_begin_ - 1);
          if (is_double_dot(segment)) {
            // Removes the ".." and then the segment before it. If no slash follows, one is put
            // back so that the path still ends as a directory: "/a/b/.." gives "/a/", and
            // "/a/b/../c" gives "/a/c".
            out.resize(segment_begin_);
            shorten_path();
            if (!slash) out.push_back('/');
          } else if (is_single_dot(segment)) {
            out.resize(segment_begin_);
            if (!slash) out.push_back('/');
          } else if (url_.scheme_kind_ == kFile && segment_begin_ == url_.path_begin_ &&
                     is_windows_drive_letter(segment)) {
            // segment_begin_ is the '/', so + 2 is the character after the letter, either '|' or
            // already ':'.
            out[segment_begin_ + 2] = ':';
          }
          if (slash) {
            open_segment();
          } else if (c == '?') {
            start_query();
            state = State::Query;
          } else if (c == '#') {
            start_fragment();
            state = State::Fragment;
          }
        } else {
          // Writes everything up to the next delimiter in one call and leaves p just before it, so
          // that the delimiter goes through the branch above.
          std::ptrdiff_t q = p + 1;
          for (; q < n; ++q) {
            const char ch = in_[static_cast<std::size_t>(q)];
            if (ch == '/' || ch == '?' || ch == '#' || (special && ch == '\\')) break;
          }
          append_encoded(out, in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(q - p)),
                         kPathSet);
          p = q - 1;
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          start_query();
          state = State::Query;
        } else if (c == '#') {
          start_fragment();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded so that it survives re-parsing.
          const int next = at(p + 1);
          // Of two spaces before '?', the first is followed by a space and stays; only the second
          // becomes %20.
          out.append(next == '?' || next == '#' ? "%20" : " ");
        } else if (c != kEof) {
          append_encoded(out, static_cast<unsigned char>(c), kC0Set);
        }
        break;

      case State::Query:
        if (c == '#') {
          start_fragment();
          state = State::Fragment;
        } else if (c != kEof) {
          // Only '#' ends a query, so '/' and further '?' characters are data.
          std::size_t end = in_.find('#', static_cast<std::size_t>(p));
          if (end == npos) end = in_.size();
          append_encoded(out, in_.substr(static_cast<std::size_t>(p), end - static_cast<std::size_t>(p)),
                         special ? kSpecialQuerySet : kQuerySet);
          p = static_cast<std::ptrdiff_t>(end) - 1;
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          append_encoded(out, in_.substr(static_cast<std::size_t>(p)), kFragmentSet);
          p = n - 1;
        }
        break;
    }
    // A state that stepped back leaves p below n, so the end of input is passed on from state to
    // state until one of them keeps it.
    if (p >= n) break;
  }

  // Without a host, a path starting with an empty segment would read back as an authority: "/." keeps it
  // a path.
  if (!url_.has_host_ && !url_.opaque_path_) {
    const std::size_t path_end = url_.query_begin_ != npos      ? url_.query_begin_
                                 : url_.fragment_begin_ != npos ? url_.fragment_begin_
                                                                : out.size();
    const std::size_t pb = url_.path_begin_;
    if (path_end - pb >= 2 && out[pb] == '/' && out[pb + 1] == '/') {
      out.insert(pb, "/.");
      url_.path_begin_ += 2;
      if (url_.query_begin_ != npos) url_.query_begin_ += 2;
      if (url_.fragment_begin_ != npos) url_.fragment_begin_ += 2;
    }
  }
  return nullptr;
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  // A successful parse never leaves href_ empty, so a base without text is treated as absent and
  // relative input fails with kErrNoBase.
  if (base && base->href_.empty()) base = nullptr;
  std::string storage;
  // `storage` has to live through run(), because the parser may hold a view into it.
  UrlParser parser(preprocess(input, storage), base);
  if (const char* err = parser.run()) return fail(err);
  return std::move(parser).take();
}

std::string_view Url::scheme() const noexcept { return std::string_view(href_).substr(0, scheme_end_); }

std::string_view Url::protocol() const noexcept {
  return href_.empty() ? std::string_view() : std::string_view(href_).substr(0, scheme_end_ + 1);
}

std::string_view Url::username() const noexcept {
  if (!has_host_) return {};
  return std::string_view(href_).substr(scheme_end_ + 3, username_end_ - scheme_end_ - 3);
}

std::string_view Url::password() const noexcept {
  if (!has_host_ || username_end_ >= host_begin_ || href_[username_end_] != ':') return {};
  return std::string_view(href_).substr(username_end_ + 1, host_begin_ - 1 - username_end_ - 1);
}

std::string_view Url::host() const noexcept {
  if (!has_host_) return {};
  // Reaches to path_begin_ and so includes a port that was written; hostname() stops at host_end_.
  return std::string_view(href_).substr(host_begin_, path_begin_ - host_begin_);
}

std::string_view Url::hostname() const noexcept {
  if (!has_host_) return {};
  return std::string_view(href_).substr(host_begin_, host_end_ - host_begin_);
}

std::string_view Url::port() const noexcept {
  if (port_ < 0) return {};
  return std::string_view(href_).substr(host_end_ + 1, path_begin_ - host_end_ - 1);
}

std::optional<std::uint16_t> Url::port_number() const noexcept {
  if (port_ < 0) return std::nullopt;
  return static_cast<std::uint16_t>(port_);
}

std::string_view Url::pathname() const noexcept {
  const std::size_t end = query_begin_ != npos      ? query_begin_
                          : fragment_begin_ != npos ? fragment_begin_
                                                    : href_.size();
  return std::string_view(href_).substr(path_begin_, end - path_begin_);
}

std::optional<std::string_view> Url::query() const noexcept {
  // nullopt means there is no '?', an empty view means nothing follows it; search() returns empty
  // for both.
  if (query_begin_ == npos) return std::nullopt;
  const std::size_t end = fragment_begin_ != npos ? fragment_begin_ : href_.size();
  return std::string_view(href_).substr(query_begin_ + 1, end - query_begin_ - 1);
}

std::string_view Url::search() const noexcept {
  const auto q = query();
  if (!q || q->empty()) return {};
  return std::string_view(href_).substr(query_begin_, q->size() + 1);
}

std::optional<std::string_view> Url::fragment() const noexcept {
  if (fragment_begin_ == npos) return std::nullopt;
  return std::string_view(href_).substr(fragment_begin_ + 1);
}

std::string_view Url::hash() const noexcept {
  // A lone '#' gives an empty result here, while fragment() still returns a value that holds an
  // empty view.
  if (fragment_begin_ == npos || fragment_begin_ + 1 == href_.size()) return {};
  return std::string_view(href_).substr(fragment_begin_);
}

bool Url::is_special() const noexcept { return scheme_kind_ != kOther; }

std::string Url::origin() const {
  switch (scheme_kind_) {
    case kHttp:
    case kHttps:
    case kWs:
    case kWss:
    case kFtp: {
      std::string result;
      result.reserve(scheme_end_ + 3 + (path_begin_ - host_begin_));
      result.append(scheme());
      result.append("://");
      result.append(host());
      return result;
    }
    case kOther:
      // A blob URL carries the origin of the http(s) URL in its path.
      if (scheme() == "blob") {
        if (auto inner = Url::parse(pathname());
            inner && (inner->scheme_kind_ == kHttp || inner->scheme_kind_ == kHttps)) {
          return inner->origin();
        }
      }
      return "null";
    default:
      return "null";
  }
}

}  // namespace kelvo::net
