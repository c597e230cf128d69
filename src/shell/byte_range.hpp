#pragma once

// The part of a body a request's Range header asks for (one range of bytes; RFC 9110, section 14).

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo::shell {

struct ByteRange {
  enum class Kind {
    whole,          // no Range, one the shell does not take (several ranges, another unit, bad syntax): 200
    part,           // 206 with `content_range`
    unsatisfiable,  // 416 with `content_range` ("bytes */size")
  };
  Kind kind = Kind::whole;
  std::size_t first = 0;   // of the part
  std::size_t length = 0;  // of the part
  std::string content_range;
};

// What a body of `size` bytes answers to the Range header `range` (empty: the request has none).
[[nodiscard]] ByteRange byte_range(std::string_view range, std::size_t size);

}  // namespace kelvo::shell
