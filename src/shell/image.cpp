/*
 * Guards the way into the shell's images: a raw RGBA buffer becomes ImageData only after its
 * dimensions, pixel count and byte length have been checked, in that order. A command's icon
 * argument takes another path, as a number that is looked up as an image resource and wrapped in
 * an Icon that shares the image.
 */
#include "shell/image.hpp"

#include "shell/command_table.hpp"
#include "shell/page_limits.hpp"
#include "util/json_reader.hpp"

namespace kelvo::shell {

Result<void> check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width * height > page_limits::image_pixels) return fail(page_limits::too_many_pixels_text(width, height));
  return {};
}

Result<ImageData> make_image_data(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) {
    return fail("an image needs a width and a height above 0, got " + std::to_string(width) + " × " +
                std::to_string(height));
  }
  if (auto allowed = check_image_size(width, height); !allowed) return error_of(allowed);
  // Widening one factor first makes the whole product 64-bit; a 2 × 3 image needs 2 × 3 × 4 = 24
  // bytes.
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (rgba.size() != expected) {
    return fail("the RGBA data of a " + std::to_string(width) + " × " + std::to_string(height) + " image must be " +
                std::to_string(expected) + " bytes long, got " + std::to_string(rgba.size()));
  }
  return ImageData{std::move(rgba), width, height};
}

Result<Icon> ArgumentValue<Icon>::read(const CommandCall& call, std::string_view key, const nlohmann::json& value) {
  // Refused before the lookup so that the message can speak of an image's resource id.
  if (!value.is_number()) {
    return fail(call.args.error(key, util::json_reader::invalid_type_message(util::json_reader::describe(value),
                                                                              "the resource id of an image")));
  }
  auto image = ArgumentValue<std::shared_ptr<Image>>::read(call, key, value);
  if (!image) return error_of(image);
  return Icon{std::move(*image)};
}

}  // namespace kelvo::shell
