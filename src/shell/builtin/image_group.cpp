#include "shell/builtin/image_group.hpp"

#include <filesystem>

#include "platform/regular_file.hpp"
#include "shell/background_tasks.hpp"
#include "shell/command_table.hpp"
#include "shell/image.hpp"
#include "shell/native_ui.hpp"
#include "shell/ui_thread.hpp"

namespace kelvo::shell {
namespace {

std::string read_failure_text(const std::string& path, platform::RegularFileFailure failure) {
  const std::string head = "cannot read the image file " + path;
  switch (failure) {
    case platform::RegularFileFailure::NotARegularFile:
      return head + ": not a regular file";
    case platform::RegularFileFailure::TooLarge:
      return head + ": larger than " + std::to_string(image_file_limit) + " bytes";
    case platform::RegularFileFailure::Unreadable:
      break;
  }
  return head;
}

using ImageCall = CallWith<ImageGroupUses>;

// The image's share of the page's images, taken before any work on it.
Result<AllowanceHold> take_image(const ImageCall& call) {
  return call.resources().allowances().images.take();
}

Result<nlohmann::json> add_image(PageResources& pages, const WebviewRef& caller, ImageData data,
                                 AllowanceHold count) {
  ResourceTable& resources = pages.of(caller);
  auto pixels = resources.allowances().image_pixels.take(std::uint64_t{data.width} * data.height);
  if (!pixels) return error_of(pixels);
  return resources.add(std::make_shared<Image>(std::move(data), std::vector{std::move(count), std::move(*pixels)}));
}

// Decodes `bytes` and answers with the new image. Decoding is off the UI thread where the toolkit allows: a
// large image would otherwise hold it.
void decode_and_answer(PageResources& pages, ImageGroupUses uses, const WebviewRef& caller,
                       const Responder& responder, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                       AllowanceHold count) {
  auto ui = require_native_ui(uses.ui.loop());
  if (!ui) return responder.reject(ui.error().message);
  auto finish = [&pages, caller, responder, count](Result<ImageData> data) {
    if (!data) return responder.reject(data.error().message);
    responder.settle(add_image(pages, caller, std::move(*data), count));
  };
  if (!(*ui)->decodes_on_any_thread()) return finish((*ui)->decode_image(*bytes));
  const bool started = uses.tasks.spawn(responder, [&ui_thread = uses.ui, decoder = *ui, bytes, finish] {
    auto data = decoder->decode_image(*bytes);
    ui_thread.run([finish, data = std::move(data)]() mutable { finish(std::move(data)); });
  });
  if (!started) responder.reject("cannot decode the image: the shell is stopping");
}

struct NewImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width;
  std::uint32_t height;
  static constexpr auto fields =
      std::tuple{field::required<std::vector<std::uint8_t>>("rgba"), field::required<std::uint32_t>("width"),
                 field::required<std::uint32_t>("height")};
};

Result<nlohmann::json> new_image(ImageCall& call, NewImage args) {
  auto data = make_image_data(std::move(args.rgba), args.width, args.height);
  if (!data) return error_of(data);
  auto count = take_image(call);
  if (!count) return error_of(count);
  return add_image(call.pages, call.invocation.caller, std::move(*data), std::move(*count));
}

struct FromBytes {
  std::vector<std::uint8_t> bytes;
  static constexpr auto fields = std::tuple{field::required<std::vector<std::uint8_t>>("bytes")};
};

void from_bytes(ImageCall& call, FromBytes args) {
  const Responder& responder = call.invocation.responder;
  auto count = take_image(call);
  if (!count) return responder.reject(count.error().message);
  decode_and_answer(call.pages, call.uses, call.invocation.caller, responder,
                    std::make_shared<const std::vector<std::uint8_t>>(std::move(args.bytes)),
                    std::move(*count));
}

// The image of the `rid` argument.
struct OfImage {
  std::shared_ptr<Image> image;
  static constexpr auto fields = std::tuple{field::required<std::shared_ptr<Image>>("rid")};
};

Result<nlohmann::json> image_rgba(CommandCall&, const OfImage& args) { return args.image->data().rgba; }

Result<nlohmann::json> image_size(CommandCall&, const OfImage& args) {
  const ImageData& data = args.image->data();
  return nlohmann::json{{"width", data.width}, {"height", data.height}};
}

struct FromPath {
  std::string path;
  static constexpr auto fields = std::tuple{field::required<std::string>("path")};
};

// The file is read on a thread of its own: a slow disk or a huge file never holds the UI thread.
void from_path(ImageCall& call, const FromPath& args) {
  const Invocation& invocation = call.invocation;
  const std::string& path = args.path;
  auto count = take_image(call);
  if (!count) return invocation.responder.reject(count.error().message);
  const bool started = call.uses.tasks.spawn(
      invocation.responder, [&pages = call.pages, uses = call.uses, path, caller = invocation.caller,
                             responder = invocation.responder, count = std::move(*count)] {
        // The page's text is UTF-8; the path type converts it to the system's form (UTF-16 on Windows).
        const std::filesystem::path file(std::u8string(path.begin(), path.end()));
        auto bytes = platform::read_regular_file(file, image_file_limit);
        uses.ui.run([&pages, uses, path, caller, responder, count, bytes = std::move(bytes)]() mutable {
          if (!bytes) {
            responder.reject(read_failure_text(path, bytes.error()));
            return;
          }
          decode_and_answer(pages, uses, caller, responder,
                            std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), count);
        });
      });
  if (!started) invocation.responder.reject("cannot read the image file " + path + ": the shell is stopping");
}

}  // namespace

const CommandTable<ImageCall>& image_commands() {
  static const CommandTable<ImageCall> table{
      {"new", new_image},   {"from_bytes", from_bytes}, {"from_path", from_path},
      {"rgba", image_rgba}, {"size", image_size},
  };
  return table;
}

}  // namespace kelvo::shell
