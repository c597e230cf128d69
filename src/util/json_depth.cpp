#include "util/json_depth.hpp"

#include <cstring>

namespace kelvo::util {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) noexcept {
  std::size_t depth = 0;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* at = begin; at < end; ++at) {
    switch (*at) {
      case '"': {
        // To the string's end, found with the library's search: a string may be most of the text.
        for (++at; at < end;) {
          const auto left = static_cast<std::size_t>(end - at);
          const auto* quote = static_cast<const char*>(std::memchr(at, '"', left));
          const char* stop = quote != nullptr ? quote : end;
          const auto* escape = static_cast<const char*>(std::memchr(at, '\\', static_cast<std::size_t>(stop - at)));
          if (escape == nullptr) {
            at = stop;
            break;
          }
          at = escape + 2;  // the escaped character, a quote among them, is not the string's end
        }
        if (at >= end) return false;
        break;
      }
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        // A stray closing bracket is the parser's to report; it buys no room for more opening ones.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace kelvo::util
