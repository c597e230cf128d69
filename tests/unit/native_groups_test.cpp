// The image, menu and tray groups without a toolkit: argument and resource-id errors, read-back, and what an
// activated menu item does.
#include <gtest/gtest.h>

#include "startup.hpp"
#include "fake_event_loop.hpp"
#include "page_answer.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/builtin/menu_group.hpp"
#include "shell/builtin/tray_group.hpp"
#include "shell/command_group.hpp"
#include "shell/page_limits.hpp"

namespace kelvo {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::FakeEventLoop;

class NativeGroupsTest : public ::testing::Test {
 protected:
  NativeGroupsTest() {
    auto fake = std::make_unique<FakeEventLoop>();
    loop = fake.get();
    app.emplace(std::move(*make_application_context({})), shell::ExtensionList{}, std::move(fake));
    app->mark_ui_thread();
    app->channels().note_main_document(caller);  // the calling document is the one its web view shows
    image.emplace("image", shell::image_commands(), shell::ImageGroupUses{app->ui_thread(), app->tasks()});
    menu.emplace(shell::MenuGroupUses{*loop, "main", [] {}});
    tray.emplace(shell::TrayGroupUses{*loop, app->context().default_icon});
  }

  Answer call(shell::Extension& group, const std::string& command, json args) {
    Answer answer;
    shell::Invocation invocation{command, std::move(args), caller,
                                 shell::Responder([&](bool ok, json value) { answer = {ok, std::move(value)}; }), {}};
    shell::CommandCall page_call(app->pages(), app->channels(), invocation);
    EXPECT_EQ(group.invoke(page_call), shell::CommandLookup::Found) << command;
    return answer;
  }
  std::string error(shell::Extension& group, const std::string& command, json args) {
    const Answer answer = call(group, command, std::move(args));
    EXPECT_FALSE(answer.ok) << command << " " << answer.value;
    return answer.value.is_string() ? answer.value.get<std::string>() : answer.value.dump();
  }

  FakeEventLoop* loop = nullptr;
  std::optional<shell::App> app;
  const shell::WebviewRef caller{"main", "main", "document"};
  std::optional<shell::CommandGroup<shell::ImageGroupUses>> image;
  std::optional<shell::MenuGroup> menu;
  std::optional<shell::TrayGroup> tray;
};

TEST_F(NativeGroupsTest, ImageArgumentsAreCheckedWithTheirTexts) {
  struct Case {
    std::string command;
    json args;
    std::string message;
  };
  const Case cases[] = {
      {"new", {{"width", 1}, {"height", 1}}, "invalid args `rgba` for command `new`: command new missing required key rgba"},
      {"new", {{"rgba", {1, 2, 3, 4}}, {"height", 1}}, "invalid args `width` for command `new`: command new missing required key width"},
      {"new", {{"rgba", {1, 2, 3, 4}}, {"width", -1}, {"height", 1}},
       "invalid args `width` for command `new`: invalid value: integer `-1`, expected u32"},
      {"new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}, "the RGBA data of a 1 × 1 image must be 4 bytes long, got 3"},
      {"new", {{"rgba", json::array()}, {"width", 2}, {"height", 0}}, "an image needs a width and a height above 0, got 2 × 0"},
      {"new", {{"rgba", {1, -2, 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid value: integer `-2`, expected u8"},
      {"new", {{"rgba", {1, "2", 3, 4}}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid type: string \"2\", expected u8"},
      {"new", {{"rgba", 5}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid type: integer `5`, expected a sequence"},
      {"from_bytes", json::object(), "invalid args `bytes` for command `from_bytes`: command from_bytes missing required key bytes"},
      {"from_bytes", {{"bytes", {137, 80}}}, "this shell has no native menus, tray icons or image decoder"},
      {"from_path", {{"path", 7}}, "invalid args `path` for command `from_path`: invalid type: integer `7`, expected a string"},
      {"rgba", json::object(), "invalid args `rid` for command `rgba`: command rgba missing required key rid"},
      {"rgba", {{"rid", 77}}, "The resource id 77 is invalid."},
      {"size", {{"rid", "1"}}, "invalid args `rid` for command `size`: invalid type: string \"1\", expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(*image, c.command, c.args), c.message) << c.args;
}

TEST_F(NativeGroupsTest, ImageRoundTripAndReleaseThroughTheResourceTable) {
  const Answer made = call(*image, "new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 1}, {"height", 2}});
  ASSERT_TRUE(made.ok) << made.value;
  const json rid = made.value;
  EXPECT_EQ(call(*image, "rgba", {{"rid", rid}}).value, json({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(call(*image, "size", {{"rid", rid}}).value, (json{{"width", 1}, {"height", 2}}));
  ASSERT_TRUE(app->pages().of(caller).close(rid.get<std::uint32_t>()));
  EXPECT_EQ(error(*image, "size", {{"rid", rid}}), "The resource id " + rid.dump() + " is invalid.");
}

TEST_F(NativeGroupsTest, MenusAreBuiltReadBackAndNeedAToolkitOnlyToBeShown) {
  const Answer made = call(*menu, "new", json::parse(R"({"kind": "Menu", "options": {"items": [
      {"id": "a", "text": "A", "accelerator": "Ctrl+A"},
      {"id": "c", "text": "C", "checked": true},
      {"item": "Separator"}]}})"));
  ASSERT_TRUE(made.ok) << made.value;
  const json rid = made.value[0];
  const Answer items = call(*menu, "items", {{"rid", rid}});
  ASSERT_EQ(items.value.size(), 3u) << items.value;
  EXPECT_EQ(items.value[1]["kind"], "Check");
  EXPECT_EQ(items.value[2]["kind"], "Predefined");
  const json check = items.value[1]["rid"];
  EXPECT_EQ(call(*menu, "is_checked", {{"rid", check}}).value, true);
  EXPECT_EQ(call(*menu, "text", {{"rid", items.value[2]["rid"]}}).value, "");

  EXPECT_EQ(error(*menu, "popup", {{"rid", rid}}), "this shell has no native menus, tray icons or image decoder");
  EXPECT_EQ(error(*menu, "set_as_window_menu", {{"rid", rid}}), "this shell has no native menus, tray icons or image decoder");
  EXPECT_EQ(error(*menu, "popup", {{"rid", check}}), "a `Check` has no items to pop up");
  EXPECT_EQ(error(*menu, "insert", {{"rid", rid}, {"items", check}}),
            "invalid args `position` for command `insert`: command insert missing required key position");
  EXPECT_EQ(error(*menu, "append", {{"rid", rid}, {"items", {"x"}}}),
            "invalid args `items` for command `append`: invalid type: string \"x\", expected a resource id or item options");
  EXPECT_EQ(error(*menu, "new", {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+"}}}}),
            "invalid accelerator `Ctrl+`: empty part between `+` signs");
  EXPECT_EQ(error(*menu, "set_enabled", {{"rid", rid}, {"enabled", true}}), "a `Menu` has no enabled state");
  EXPECT_EQ(call(*menu, "set_as_help_menu_for_nsapp", {{"rid", rid}}).value, nullptr);
  EXPECT_EQ(error(*menu, "set_as_help_menu_for_nsapp", {{"rid", 999}}), "The resource id 999 is invalid.");
  EXPECT_EQ(error(*tray, "new", {{"handler", "__CHANNEL__:3"}}),
            "this shell has no native menus, tray icons or image decoder");
}

// A command's arguments are read in the order of its struct, the first malformed one is the answer, and a
// refused call keeps nothing it had read: channels taken by earlier fields go back to the page.
TEST_F(NativeGroupsTest, ArgumentsAreReadInOrderAndARefusedCallKeepsNothing) {
  EXPECT_EQ(error(*menu, "new", {{"kind", "Bar"}, {"handler", 5}}),
            "invalid args `kind` for command `new`: unknown variant `Bar`, expected one of `Menu`, `Submenu`, "
            "`MenuItem`, `Check`, `Icon`, `Predefined`");
  EXPECT_EQ(error(*menu, "new", {{"kind", "Menu"}, {"handler", 5}, {"options", 1}}),
            "invalid args `handler` for command `new`: invalid channel value `5`, expected a string in the "
            "`__CHANNEL__:ID` format");
  const json refused{{"kind", "Menu"}, {"handler", "__CHANNEL__:1"}, {"options", 1}};
  for (std::size_t i = 0; i <= shell::page_limits::channels; ++i) {
    ASSERT_EQ(error(*menu, "new", refused),
              "invalid args `options` for command `new`: invalid type: integer `1`, expected a map")
        << "call " << i;
  }
  EXPECT_TRUE(call(*menu, "new", {{"kind", "Menu"}, {"handler", "__CHANNEL__:1"}}).ok);
}

TEST_F(NativeGroupsTest, ActivatingACheckItemFlipsItAndTellsItsChannel) {
  const Answer made =
      call(*menu, "new", {{"kind", "Check"}, {"options", {{"id", "flip"}, {"text", "Flip"}}}, {"handler", "__CHANNEL__:9"}});
  ASSERT_TRUE(made.ok) << made.value;
  auto item = app->pages().of(caller).get<shell::MenuNode>(made.value[0].get<std::uint32_t>());
  ASSERT_TRUE(item);
  menu->activate(*item, "main");
  EXPECT_TRUE((*item)->checked);
  ASSERT_EQ(loop->posted.size(), 1u);
  EXPECT_EQ(loop->posted[0].message, R"({"channel":9,"index":0,"message":{"id":"flip"}})");

  (*item)->enabled = false;
  menu->activate(*item, "main");
  EXPECT_TRUE((*item)->checked) << "a disabled item does nothing";
  EXPECT_EQ(loop->posted.size(), 1u);
}

}  // namespace
}  // namespace kelvo
