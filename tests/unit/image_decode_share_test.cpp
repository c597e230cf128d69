// The image group's decoding with a decoder that only reports sizes: what the header states is refused or
// counted before the decoder is called, and the size a decoder reports is held to the header and to the
// page's pixels.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "fake_event_loop.hpp"
#include "page_answer.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/command_group.hpp"
#include "shell/native_ui.hpp"
#include "startup.hpp"

namespace kelvo {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::FakeEventLoop;

// Asks the gate with a size of its choice and, let through, makes a 1 × 1 image.
class SizeReportingDecoder final : public shell::NativeUi {
 public:
  std::pair<std::uint64_t, std::uint64_t> reported{1, 1};
  int calls = 0;

  Result<shell::ImageData> decode_image(std::span<const std::uint8_t>, const shell::DecodeGate& gate) override {
    ++calls;
    if (auto allowed = gate(reported.first, reported.second); !allowed) {
      return fail("cannot decode the image: " + allowed.error().message);
    }
    return shell::ImageData{{1, 2, 3, 4}, 1, 1};
  }
  void set_menu_activation(MenuActivation) override {}
  Result<void> set_window_menu(std::string_view, std::shared_ptr<shell::MenuNode>) override { return {}; }
  Result<void> popup_menu(std::shared_ptr<shell::MenuNode>, std::string_view, std::optional<shell::ClientPoint>) override {
    return {};
  }
  void menus_changed() override {}
  void perform(shell::PredefinedItem, std::string_view) override {}
  void show_notice(std::string_view, const std::string&, const std::string&) override {}
  Result<std::unique_ptr<shell::NativeTray>> create_tray(const shell::ImageData&, TrayEventHandler) override {
    return fail("no trays here");
  }
};

std::vector<std::uint8_t> png_stating(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(side >> shift));
  }
  return bytes;
}

class ImageDecodeShare : public ::testing::Test {
 protected:
  ImageDecodeShare() {
    auto fake = std::make_unique<FakeEventLoop>();
    fake->ui = &decoder;
    app.emplace(std::move(*make_application_context({})), shell::ExtensionList{}, std::move(fake));
    app->mark_ui_thread();
    image.emplace("image", shell::image_commands(), shell::ImageGroupUses{app->ui_thread(), app->tasks()});
  }

  Answer from_bytes(const std::vector<std::uint8_t>& bytes) {
    Answer answer;
    shell::Invocation invocation{"from_bytes", json{{"bytes", bytes}}, caller,
                                 shell::Responder([&](bool ok, json value) { answer = {ok, std::move(value)}; }), {}};
    shell::CommandCall page_call(app->pages(), app->channels(), invocation);
    EXPECT_EQ(image->invoke(page_call), shell::CommandLookup::Found);
    return answer;
  }

  SizeReportingDecoder decoder;
  std::optional<shell::App> app;
  const shell::WebviewRef caller{"main", "main", "document"};
  std::optional<shell::CommandGroup<shell::ImageGroupUses>> image;
};

TEST_F(ImageDecodeShare, SizesAreRefusedOrCountedBeforeThePixels) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::pair<std::uint64_t, std::uint64_t> reported;
    int calls;  // of the decoder
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"a header over the limit never reaches the decoder", png_stating(16384, 16384), {16384, 16384}, 0,
       "cannot decode the image: the image is 16384 × 16384 pixels, more than 16777216"},
      {"a decoder finding more than the header stated", png_stating(1, 1), {2, 1}, 1,
       "cannot decode the image: the image is 2 × 1 pixels, more than its header states (1)"},
      {"a format read by the decoder alone, over the limit", {'I', 'I', '*', 0}, {5000, 5000}, 1,
       "cannot decode the image: the image is 5000 × 5000 pixels, more than 16777216"},
      {"a format read by the decoder alone, within the limit", {'I', 'I', '*', 0}, {1, 1}, 1, std::nullopt},
      {"a header within the limit", png_stating(1, 1), {1, 1}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    decoder.calls = 0;
    decoder.reported = c.reported;
    const Answer answer = from_bytes(c.bytes);
    EXPECT_EQ(decoder.calls, c.calls) << c.what;
    EXPECT_EQ(answer.ok, !c.refusal) << c.what << ": " << answer.value;
    if (c.refusal) {
      EXPECT_EQ(answer.value, *c.refusal) << c.what;
    }
  }
}

// Four of the largest images' shares are all a page's pixels: the fifth header is refused before decoding,
// and so is a decoder's report of a format the header reader does not know.
TEST_F(ImageDecodeShare, SharesTakenFromHeadersCountAgainstThePage) {
  const auto largest = png_stating(4096, 4096);
  shell::Allowance& pixels = app->pages().of(caller).allowances().image_pixels;
  std::vector<shell::AllowanceHold> held;  // as four images being decoded would hold them
  for (int i = 0; i < 4; ++i) held.push_back(*pixels.take(4096 * 4096));
  decoder.reported = {1, 1};
  EXPECT_EQ(from_bytes(largest).value, "too many image pixels: a page may hold at most 67108864");
  EXPECT_EQ(decoder.calls, 0);
  EXPECT_EQ(from_bytes({'I', 'I', '*', 0}).value,
            "cannot decode the image: too many image pixels: a page may hold at most 67108864");
  held.pop_back();
  EXPECT_TRUE(from_bytes(png_stating(1, 1)).ok);
  EXPECT_EQ(pixels.held(), 3 * 4096 * 4096 + 1) << "the image holds the share taken from its header";
}

}  // namespace
}  // namespace kelvo
