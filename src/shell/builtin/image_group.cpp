#include "shell/builtin/image_group.hpp"

#include <filesystem>
#include <optional>

#include "platform/path_utf8.hpp"
#include "platform/regular_file.hpp"
#include "shell/background_tasks.hpp"
#include "shell/command_table.hpp"
#include "shell/image.hpp"
#include "shell/image_header.hpp"
#include "shell/native_ui.hpp"
#include "shell/ui_thread.hpp"
#include "util/report.hpp"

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
      // No detail to add: the plain text below is the message for this case.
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
  // Widened to 64 bits before multiplying: 65536 by 65536 counts as 4294967296 pixels, where 32
  // bits would wrap to 0.
  auto pixels = resources.allowances().image_pixels.take(std::uint64_t{data.width} * data.height);
  if (!pixels) return error_of(pixels);
  // The image takes over both holds, tying the count and the pixels to its own lifetime.
  return resources.add(std::make_shared<Image>(std::move(data), std::vector{std::move(count), std::move(*pixels)}));
}

// An image's share of the page's pixels while it is decoded, and then held by it. Taken before decoding:
// from the header where the shell reads the format, else from the size the decoder reports before it makes
// pixels. Either way a page cannot have more pixels being decoded and held than it may hold.
struct PixelShare {
  explicit PixelShare(Allowance a) : allowance(std::move(a)) {}
  Allowance allowance;
  std::uint64_t pixels = 0;
  AllowanceHold hold;
};

// From any thread, but one at a time: the decoding thread asks, then hands the share to the UI thread.
Result<void> take_share(PixelShare& share, std::uint64_t width, std::uint64_t height) {
  if (auto allowed = check_image_size(width, height); !allowed) return allowed;
  if (share.hold) {
    if (width * height <= share.pixels) return {};
    return fail("the image is " + std::to_string(width) + " × " + std::to_string(height) +
                " pixels, more than its header states (" + std::to_string(share.pixels) + ")");
  }
  auto hold = share.allowance.take(width * height);
  if (!hold) return error_of(hold);
  share.pixels = width * height;
  share.hold = std::move(*hold);
  return {};
}

// The decoded image keeps its share; one taken for more pixels than it has is traded for the exact one.
Result<nlohmann::json> add_decoded_image(PageResources& pages, const WebviewRef& caller, ImageData data,
                                         AllowanceHold count, PixelShare& share) {
  if (!share.hold || std::uint64_t{data.width} * data.height != share.pixels) {
    share.hold.reset();
    return add_image(pages, caller, std::move(data), std::move(count));
  }
  return pages.of(caller).add(
      std::make_shared<Image>(std::move(data), std::vector{std::move(count), std::move(share.hold)}));
}

// Decodes `bytes` and answers with the new image. Decoding is off the UI thread where the toolkit allows: a
// large image would otherwise hold it.
void decode_and_answer(PageResources& pages, ImageGroupUses uses, const WebviewRef& caller,
                       const Responder& responder, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                       AllowanceHold count) {
  auto ui = require_native_ui(uses.ui.loop());
  if (!ui) return responder.reject(ui.error().message);
  auto share = std::make_shared<PixelShare>(pages.of(caller).allowances().image_pixels);
  if (const auto header = read_image_header(*bytes)) {
    std::optional<std::string> refusal;
    if (auto allowed = check_image_size(header->width, header->height); !allowed) {
      refusal = "cannot decode the image: " + allowed.error().message;
    } else if (auto taken = take_share(*share, header->width, header->height); !taken) {
      refusal = taken.error().message;
    }
    if (refusal) {
      util::report_error("refused an image before decoding it: " + *refusal);
      return responder.reject(*refusal);
    }
  }
  DecodeGate gate = [share](std::uint64_t width, std::uint64_t height) {
    auto taken = take_share(*share, width, height);
    if (!taken) util::report_error("refused an image as it was decoded: " + taken.error().message);
    return taken;
  };
  auto finish = [&pages, caller, responder, count, share](Result<ImageData> data) {
    if (!data) return responder.reject(data.error().message);
    responder.settle(add_decoded_image(pages, caller, std::move(*data), count, *share));
  };
  if (!(*ui)->decodes_on_any_thread()) return finish((*ui)->decode_image(*bytes, gate));
  const bool started = uses.tasks.spawn(responder, [&ui_thread = uses.ui, decoder = *ui, bytes, gate, finish] {
    auto data = decoder->decode_image(*bytes, gate);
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
  // The pixels and the size are checked first, so refused input takes no share of the page's
  // images.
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

// Returns nothing because the answer may come later, from a task; errors found here go to the
// responder too.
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

// Read-backs this small are answered at once: a thread costs more than writing them out.
constexpr std::uint64_t readback_at_once_pixels = 256 * 256;
// The pixels, written straight into the answer's text as bytes on a thread of its own: a large image would
// hold the UI thread for seconds and take gigabytes as JSON values. The read-back's share of the page's
// read-backs goes once the answer has been handed to the page.
void image_rgba(ImageCall& call, const OfImage& args) {
  const Responder& responder = call.invocation.responder;
  std::shared_ptr<const Image> image = args.image;
  auto write = [image](const Responder& answering, Responder::HeldUntilDelivered held = {}) {
    answering.resolve_bytes(image->data().rgba, std::move(held));
  };
  const std::uint64_t pixels = std::uint64_t{image->data().width} * image->data().height;
  if (pixels <= readback_at_once_pixels) return write(responder);
  auto hold = call.resources().allowances().readback_pixels.take(pixels);
  if (!hold) {
    util::report_error("refused an image read-back: " + hold.error().message);
    return responder.reject(hold.error().message);
  }
  const bool started =
      call.uses.tasks.spawn(responder, [responder, write, hold = std::move(*hold)]() mutable {
        write(responder, std::move(hold));
      });
  if (!started) responder.reject("cannot read back the image: the shell is stopping");
}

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
        // The page's text is UTF-8; the path holds the system's form (UTF-16 on Windows).
        const std::filesystem::path file = platform::utf8_path(path);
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
