#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/command_args.hpp"
#include "shell/page_allowance.hpp"
#include "shell/resource_table.hpp"
#include "util/error.hpp"

namespace kelvo::shell {

// Pixels of an image: 8 bits per channel in the order red, green, blue, alpha (straight, not premultiplied),
// rows top to bottom.
struct ImageData {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Whether an image of this size may be made at all; decoders ask before they decode the pixels.
[[nodiscard]] Result<void> check_image_size(std::uint64_t width, std::uint64_t height);
// Asked by a decoder with the size it reads from the image's header, before it makes a pixel (from the
// decoding thread); a refusal ends the decoding with its text.
using DecodeGate = std::function<Result<void>(std::uint64_t width, std::uint64_t height)>;

// Checked construction: the buffer must hold exactly width × height pixels, no more than the limit.
[[nodiscard]] Result<ImageData> make_image_data(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                std::uint32_t height);

// An image the page holds by resource id. Immutable once made, so menus and trays share it.
class Image final : public Resource {
 public:
  explicit Image(ImageData data, std::vector<AllowanceHold> holds = {})
      : data_(std::move(data)), holds_(std::move(holds)) {}
  [[nodiscard]] const ImageData& data() const { return data_; }

 private:
  ImageData data_;
  std::vector<AllowanceHold> holds_;  // its share of the page's images and pixels
};

struct CommandCall;

// An icon argument: the resource id of an image (an absent one is no icon).
struct Icon {
  std::shared_ptr<const Image> image;
};

template <>
struct ArgumentValue<Icon> {
  static Result<Icon> read(const CommandCall& call, std::string_view key, const nlohmann::json& value);
};

}  // namespace kelvo::shell
