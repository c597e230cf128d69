#pragma once

#include <chrono>
#include <string>

#include "child_process.hpp"
#include "read_file.hpp"
#include "scratch_folder.hpp"

namespace kelvo::e2e {

// The colour of one pixel of an image file as ImageMagick names it, such as "srgb(15,157,143)".
inline std::string screenshot_pixel(const std::string& image, int x, int y) {
  using namespace std::chrono_literals;
  ScratchFolder out;
  const auto file = out.path() / "pixel";
  ChildProcess convert("/bin/sh", {"-c", "convert \"$0\" -format \"%[pixel:p{$1,$2}]\" info: > \"$3\"", image,
                                   std::to_string(x), std::to_string(y), file.string()});
  if (convert.wait_for_exit(30s) != 0) return "convert failed: " + convert.standard_error();
  return kelvo::testing::read_file(file);
}

}  // namespace kelvo::e2e
