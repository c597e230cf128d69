// Page calls through the bridge, from the page's message to its answer, with a headless loop.
#include <gtest/gtest.h>

#include <regex>
#include <tuple>
#include <vector>

#include "startup.hpp"
#include "fake_event_loop.hpp"
#include "shell/channel.hpp"

namespace kelvo {
namespace {

using testing::FakeEventLoop;

// Drives the program: `script` runs inside the loop once the main window's web view exists and may send
// page calls through `call`.
class BridgeTest : public ::testing::Test {
 protected:
  // `delivered` tells a call that got no reply from one that was answered with null.
  struct Answer {
    bool delivered = false;
    nlohmann::json response;  // {"id": callback, "value": ...}
  };

  // Set this before run(), which calls it from inside the loop. A test may replace it and run
  // again; the other members then carry on from the earlier run.
  std::function<void(FakeEventLoop&)> script;
  std::string standard_error;
  // Not owning: the program receives the unique_ptr, so this is meant for use while run() is in
  // progress.
  FakeEventLoop* loop = nullptr;
  // Adds up over several runs of one test, so a test that checks it twice sets it back to 0 in
  // between.
  int relaunched = 0;  // new instances a restart started

  // Runs the whole program on the test's thread with its relaunch and its loop replaced, and
  // returns the exit code. Standard error is captured around start() alone, so `standard_error`
  // holds what that one run printed.
  int run() {
    StartupSeams seams;
    seams.relaunch = [this]() -> Result<void> {
      ++relaunched;
      return {};
    };
    seams.make_loop = [this]() -> Result<std::unique_ptr<shell::EventLoop>> {
      auto made = std::make_unique<FakeEventLoop>();
      loop = made.get();
      // Queued and not called here, because the loop is made before the main window. By the time
      // the task runs, `setups` has its first entry, which the helpers below read with at(0).
      made->post([this] { script(*loop); });
      return made;
    };
    ::testing::internal::CaptureStderr();
    const int code = start(seams);
    standard_error = ::testing::internal::GetCapturedStderr();
    return code;
  }

  // The main frame's one document at `url`, as the engine would report it.
  static shell::CallingDocument main_document(const std::string& url) {
    return {.url = url, .origin = "", .id = "main-document", .main_frame = true};
  }

  // Takes the key from the script the shell gives the page, the same place the page has it from,
  // so no test needs a way into the shell's own state.
  static std::string invoke_key(const FakeEventLoop& fake) {
    const std::string& page = fake.setups.at(0).page_script;
    // 19 is the length of the searched text up to and including its opening quote, so `at` is the
    // key's first character. The key's alphabet has no double quote, so the next one found ends
    // the key.
    const auto at = page.find("const invokeKey = \"") + 19;
    return page.substr(at, page.find('"', at) - at);
  }

  // Sends one call as the page bridge would; callback id 1 receives results, 2 errors.
  static Answer call(FakeEventLoop& fake, const std::string& cmd, nlohmann::json args,
                     std::optional<std::string> key = std::nullopt,
                     const std::string& document = "http://localhost:5173/") {
    Answer answer;
    // Leaving `key` out sends the run's real key. An empty string is a value of its own and goes
    // out as an empty key, which is how a missing key is tested.
    const nlohmann::json message{
        {"cmd", cmd}, {"callback", 1}, {"error", 2}, {"payload", std::move(args)}, {"options", nlohmann::json::object()},
        {"key", key.value_or(invoke_key(fake))}};
    // The reply callback writes to the local `answer` by reference, so this helper suits calls
    // that are answered before on_message returns. A refused key leaves `delivered` false.
    fake.setups.at(0).on_message(main_document(document), message.dump(), [&](std::string text) {
      answer.delivered = true;
      answer.response = nlohmann::json::parse(text);
    });
    return answer;
  }

  // Sends a call as raw message text, for arguments that nlohmann would have to recurse to write.
  static Answer call_text(FakeEventLoop& fake, const std::string& cmd, const std::string& args_text) {
    Answer answer;
    // The key can be pasted in unescaped, since its alphabet has neither a double quote nor a
    // backslash. `args_text` must be JSON already, as it goes in as it stands.
    const std::string message = R"({"cmd":")" + cmd + R"(","callback":1,"error":2,"options":{},"key":")" +
                                invoke_key(fake) + R"(","payload":)" + args_text + "}";
    fake.setups.at(0).on_message(main_document("http://localhost:5173/"), message, [&](std::string text) {
      answer.delivered = true;
      answer.response = nlohmann::json::parse(text);
    });
    return answer;
  }

  // For calls that must fail: callback 2 is the error side, so a call that succeeded shows up here
  // as id 1. The checks are not fatal, and the caller still compares the returned value.
  static nlohmann::json error_of(const Answer& answer) {
    EXPECT_TRUE(answer.delivered);
    EXPECT_EQ(answer.response["id"], 2) << answer.response.dump();
    return answer.response["value"];
  }
};

TEST_F(BridgeTest, InvokeKeyIsFreshZ85EachRun) {
  std::string first, second;
  script = [&](FakeEventLoop& fake) {
    (first.empty() ? first : second) = invoke_key(fake);
    // Closing the main window ends the loop with code 0, which lets run() return. Scripts that end
    // through the exit or restart command leave this out.
    fake.close_window("main");
  };
  run();
  run();
  // Z85 writes 4 bytes as 5 characters, so 20 characters stand for 16 bytes, or 128 bits.
  EXPECT_EQ(first.size(), 20u);
  EXPECT_EQ(first.find_first_not_of(
                "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"),
            std::string::npos);
  EXPECT_NE(first, second);
}

TEST_F(BridgeTest, CallsWithAWrongOrMissingKeyGetNoAnswerAndOneLineWithoutEitherKey) {
  std::string key;
  script = [&](FakeEventLoop& fake) {
    key = invoke_key(fake);
    std::string forged = key;
    // Changes the last of the 20 characters and makes sure it really differs: an `a` becomes `b`,
    // anything else becomes `a`. The forged key has the right length and the first 19 characters,
    // so a comparison that stopped short would accept it.
    forged[19] = forged[19] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(call(fake, "plugin:app|version", {}, forged).delivered);
    EXPECT_FALSE(call(fake, "plugin:app|version", {}, "").delivered);
    EXPECT_TRUE(call(fake, "plugin:app|version", {}).delivered);
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
  // One line for each of the two refused calls, and none for the call with the right key.
  EXPECT_EQ(std::count(standard_error.begin(), standard_error.end(), '\n'), 2) << standard_error;
  EXPECT_EQ(standard_error.find(key), std::string::npos);
}

TEST_F(BridgeTest, GateThenDispatchTexts) {
  const std::string local = "http://localhost:5173/", other_port = "http://localhost:5174/",
                    other_host = "http://127.0.0.1:5173/", other_scheme = "https://localhost:5173/";
  script = [&](FakeEventLoop& fake) {
    EXPECT_EQ(call(fake, "plugin:app|version", {}).response, (nlohmann::json{{"id", 1}, {"value", KELVO_PROJECT_VERSION}}));
    // The page counts as local by scheme, host and port. Path, query and fragment play no part.
    EXPECT_EQ(call(fake, "plugin:app|version", {}, std::nullopt, "http://localhost:5173/deep/page?x#y").response["id"], 1);
    // Unknown groups, unknown commands, malformed names and commands that are not permitted share
    // one text, so the answer does not tell a page which of these it met.
    for (const std::string identifier :
         {"plugin:nothing|x", "plugin:app|nothing", "plugin:app", "plugin:app|", "plugin:app|version|x",
          "plugin:window|set_title", "plugin:log|log", "plugin:macos-fps|enable"}) {
      EXPECT_EQ(error_of(call(fake, identifier, {})), "Command " + identifier + " not allowed by ACL");
    }
    // Own commands are gated for remote pages only.
    EXPECT_EQ(error_of(call(fake, "hello", {})), "Command hello not found");
    // Each address differs from the local page in one part: the port, the host or the scheme. The
    // numeric loopback address counts as another host than `localhost`, as the texts are compared
    // and not what they resolve to.
    for (const std::string& remote : {other_port, other_host, other_scheme}) {
      EXPECT_EQ(error_of(call(fake, "hello", {}, std::nullopt, remote)), "Command hello not allowed by ACL");
      // Had this exit gone through, run() would return 3. The 0 expected at the end confirms the
      // refusal had no effect.
      EXPECT_EQ(error_of(call(fake, "plugin:process|exit", {{"code", 3}}, std::nullopt, remote)),
                "Command plugin:process|exit not allowed by ACL")
          << remote;
      // Collecting channel data is open to every page.
      EXPECT_EQ(error_of(call(fake, "plugin:__channel__|fetch", {{"id", "9"}}, std::nullopt, remote)),
                "no channel data with id 9");
    }
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

TEST_F(BridgeTest, ExitRefusesMalformedCodesAndKeepsRunning) {
  struct Case {
    nlohmann::json args;
    std::string text;
  };
  // The accepted codes are those of a signed 32-bit integer, -2147483648 to 2147483647. The last
  // row is one below the lower end, and numbers out of range get `invalid value` where a wrong
  // kind of value gets `invalid type`.
  const Case cases[] = {
      {nlohmann::json::object(), "invalid args `code` for command `exit`: command exit missing required key code"},
      {{{"code", "7"}}, "invalid args `code` for command `exit`: invalid type: string \"7\", expected i32"},
      {{{"code", 1.5}}, "invalid args `code` for command `exit`: invalid type: floating point `1.5`, expected i32"},
      {{{"code", 3000000000}},
       "invalid args `code` for command `exit`: invalid value: integer `3000000000`, expected i32"},
      {{{"code", -2147483649LL}},
       "invalid args `code` for command `exit`: invalid value: integer `-2147483649`, expected i32"},
  };
  script = [&](FakeEventLoop& fake) {
    // The refusals are sent in one run, so each later row also shows that the one before it did
    // not end the program.
    for (const auto& c : cases) EXPECT_EQ(error_of(call(fake, "plugin:process|exit", c.args)), c.text);
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

TEST_F(BridgeTest, ExitEndsWithTheCodeAfterAnsweringNull) {
  // Includes the largest 32-bit value and a negative one. The code is compared as start() returns
  // it, before an operating system could shorten it to a process status.
  for (const int code : {0, 7, -1, 2147483647}) {
    Answer answer;
    // No window is closed here: the exit command alone has to end the loop, and its answer must
    // reach the page before that.
    script = [&](FakeEventLoop& fake) { answer = call(fake, "plugin:process|exit", {{"code", code}}); };
    EXPECT_EQ(run(), code);
    EXPECT_EQ(answer.response, (nlohmann::json{{"id", 1}, {"value", nullptr}}));
  }
}

TEST_F(BridgeTest, RestartStartsANewInstanceAndEndsWithZero) {
  Answer answer;
  // The relaunch seam only counts, so no second program starts during the test.
  script = [&](FakeEventLoop& fake) { answer = call(fake, "plugin:process|restart", {}); };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(answer.response, (nlohmann::json{{"id", 1}, {"value", nullptr}}));
  EXPECT_EQ(relaunched, 1);
}

// The restart is honoured (the new instance starts unmarked, so this cannot repeat), but the failure is
// not hidden behind a clean code.
TEST_F(BridgeTest, RestartFollowedByAnUnrecoverableErrorStillRelaunchesAndEndsWith101) {
  script = [&](FakeEventLoop& fake) {
    EXPECT_EQ(call(fake, "plugin:process|restart", {}).response["id"], 1);
    throw std::runtime_error("handler blew up");
  };
  EXPECT_EQ(run(), 101);
  // The whole text is compared, so the restart may not add a line of its own to the error's
  // message.
  EXPECT_EQ(standard_error, "handler blew up\n");
  EXPECT_EQ(relaunched, 1);

  // The counter still holds 1 from the first run. The second run throws without asking for a
  // restart and shows that the error alone starts nothing.
  relaunched = 0;
  script = [&](FakeEventLoop&) { throw std::runtime_error("handler blew up"); };
  EXPECT_EQ(run(), 101);
  EXPECT_EQ(relaunched, 0) << "no restart was asked for";
}

// Arguments `levels` deep: {"value": [[...[0]...]]} where the argument object is level 1.
std::string nested_args(int levels) {
  // The argument object takes one level and the arrays the rest: 3 levels give `"payload":[[0]]`.
  // `levels` must be at least 1, since a negative count cast to size_t would ask for an enormous
  // string.
  return R"({"event":"deep","payload":)" + std::string(static_cast<std::size_t>(levels - 1), '[') + "0" +
         std::string(static_cast<std::size_t>(levels - 1), ']') + "}";
}

TEST_F(BridgeTest, ArgumentsDeeperThanTheLimitAreRefusedBeforeAnyCommand) {
  script = [&](FakeEventLoop& fake) {
    const std::string cmd = "plugin:event|emit";
    // At the limit the command runs (and emits to nobody); past it, in any member, the call is refused.
    EXPECT_EQ(call_text(fake, cmd, nested_args(128)).response, (nlohmann::json{{"id", 1}, {"value", nullptr}}));
    // 129 is the first depth refused. The larger ones check that the refusal itself copes with
    // nesting that would use up the stack if it were followed by recursion.
    for (const int levels : {129, 10'000, 100'000}) {
      EXPECT_EQ(error_of(call_text(fake, cmd, nested_args(levels))), "invalid args: nested deeper than 128 levels")
          << levels;
    }
    // Objects count towards the depth just as arrays do. The 50,000 opened here are closed again,
    // so the text is well formed and depth is the one reason to refuse it.
    const std::string deep_objects = [] {
      std::string text;
      for (int i = 0; i < 50'000; ++i) text += R"({"items":)";
      text += "[]";
      for (int i = 0; i < 50'000; ++i) text += "}";
      return text;
    }();
    EXPECT_EQ(error_of(call_text(fake, "plugin:menu|new", R"({"kind":"Menu","options":)" + deep_objects + "}")),
              "invalid args: nested deeper than 128 levels");
    // The shell answers the next fair call.
    EXPECT_EQ(call(fake, "plugin:app|version", {}).response["id"], 1);
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

TEST_F(BridgeTest, CallsLargerThanTheLimitAreRefusedFromTheirHead) {
  script = [&](FakeEventLoop& fake) {
    const std::string too_large = "invalid args: the call is larger than 16777216 bytes";
    // 16 × 1024 × 1024 is 16777216, so the filler alone reaches the limit and the JSON around it
    // takes the call past it.
    const std::string text = R"({"event":"e","payload":")" + std::string(16 * 1024 * 1024, 'x') + "\"}";
    EXPECT_EQ(error_of(call_text(fake, "plugin:event|emit", text)), too_large);
    // As the relay sends a call it kept back: its length and its head.
    const std::string head = R"({"cmd":"plugin:event|emit","callback":1,"error":2,"options":{},"key":")" +
                             invoke_key(fake) + R"(","payload":{"event":"e","payload":"xxxx)";
    const nlohmann::json cut{{"cut", 300'000'000}, {"head", head}};
    Answer answer;
    // Sent directly, because call() would wrap the cut message in an ordinary envelope.
    fake.setups.at(0).on_message(main_document("http://localhost:5173/"), cut.dump(), [&](std::string reply) {
      answer.delivered = true;
      answer.response = nlohmann::json::parse(reply);
    });
    EXPECT_EQ(error_of(answer), too_large);
    EXPECT_EQ(call(fake, "plugin:app|version", {}).response["id"], 1);
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

// Each kind a page holds, up to its limit: the next one is refused with the limit's text, and once the page's
// document is replaced, the new one may make as many again.
TEST_F(BridgeTest, PagesHoldAtMostTheirLimits) {
  struct Case {
    std::string cmd;
    nlohmann::json args;
    int limit;
    std::string refusal;
  };
  const nlohmann::json handler = "__CHANNEL__:1";
  const Case cases[] = {
      {"plugin:event|listen", {{"event", "e"}, {"handler", handler}}, 1024,
       "too many listeners: a page may hold at most 1024"},
      {"plugin:app|register_listener", {{"event", "themeChanged"}, {"handler", handler}}, 1024,
       "too many listeners: a page may hold at most 1024"},
      {"plugin:menu|new", {{"kind", "MenuItem"}}, 4096, "too many menu items: a page may hold at most 4096"},
      {"plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}, 1024,
       "too many images: a page may hold at most 1024"},
  };
  script = [&](FakeEventLoop& fake) {
    for (const auto& c : cases) {
      // The second round fills the limit again. It would fail at the first call if replacing the
      // document had left the old page's holdings counted.
      for (int round = 0; round < 2; ++round) {
        // Exactly `limit` calls must succeed, for listeners 1024, and the one after them is
        // refused. A fatal check keeps one early failure from being reported thousands of times.
        for (int i = 0; i < c.limit; ++i) ASSERT_EQ(call(fake, c.cmd, c.args).response["id"], 1) << c.cmd << " " << i;
        EXPECT_EQ(error_of(call(fake, c.cmd, c.args)), c.refusal);
        fake.replace_documents("main");
        // Works off the queue, so that anything the replacement posted has run before the next
        // round starts counting.
        while (fake.run_posted()) {
        }
      }
    }
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

TEST_F(BridgeTest, ImagesAndMenusAreBoundedBySize) {
  script = [&](FakeEventLoop& fake) {
    // The product is 268435456 pixels, 16 times the limit. The pixel data is empty and does not
    // match that size, so this text also shows that the size is checked before the data.
    EXPECT_EQ(error_of(call(fake, "plugin:image|new", {{"rgba", nlohmann::json::array()}, {"width", 16384}, {"height", 16384}})),
              "the image is 16384 × 16384 pixels, more than 16777216");
    // A submenu shared in many places makes many native items: 64 × 64 would be 4096 and more.
    const auto submenu = call(fake, "plugin:menu|new", {{"kind", "Submenu"}}).response["value"][0];
    // Together with its 63 entries the submenu makes 64 native items wherever it is shown.
    for (int i = 0; i < 63; ++i) {
      ASSERT_EQ(call(fake, "plugin:menu|append", {{"rid", submenu}, {"items", {{{"text", "x"}}}}}).response["id"], 1);
    }
    // The first element of the answer is the resource id, which later calls pass as `rid` or as an
    // item.
    const auto menu = call(fake, "plugin:menu|new", {{"kind", "Menu"}}).response["value"][0];
    // 63 copies of 64 items make 4032, still within the limit. The 64th copy would bring the
    // submenus alone to 4096 and is refused, although the page made just 65 items itself: what
    // counts is the items shown, with repeats.
    for (int i = 0; i < 63; ++i) {
      ASSERT_EQ(call(fake, "plugin:menu|append", {{"rid", menu}, {"items", submenu}}).response["id"], 1) << i;
    }
    EXPECT_EQ(error_of(call(fake, "plugin:menu|append", {{"rid", menu}, {"items", submenu}})),
              "a menu may show at most 4096 items");
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

// A read-back's pixels are written into the answer's text as it is made, in the form every answer has.
// The page bridge turns the base64 text back into the array of numbers the page receives.
TEST_F(BridgeTest, ImagePixelsCrossAsBase64Bytes) {
  script = [&](FakeEventLoop& fake) {
    const nlohmann::json rgba{0, 9, 10, 99, 100, 255, 1, 2};
    const auto made = call(fake, "plugin:image|new", {{"rgba", rgba}, {"width", 2}, {"height", 1}});
    ASSERT_EQ(made.response["id"], 1) << made.response.dump();
    std::string text;
    const nlohmann::json message{{"cmd", "plugin:image|rgba"}, {"callback", 7}, {"error", 8},
                                 {"payload", {{"rid", made.response["value"]}}}, {"options", nlohmann::json::object()},
                                 {"key", invoke_key(fake)}};
    fake.setups.at(0).on_message(main_document("http://localhost:5173/"), message.dump(),
                                 [&](std::string answer) { text = std::move(answer); });
    EXPECT_EQ(text, R"({"id":7,"bytes":"AAkKY2T/AQI="})");
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

TEST_F(BridgeTest, FetchingUnknownChannelDataIsRefused) {
  script = [&](FakeEventLoop& fake) {
    EXPECT_EQ(error_of(call(fake, "plugin:__channel__|fetch", {{"id", "12345"}})), "no channel data with id 12345");
    // The id must be a string. The same digits as a number are an argument error and are not
    // looked up.
    EXPECT_EQ(error_of(call(fake, "plugin:__channel__|fetch", {{"id", 12345}})),
              "invalid args `id` for command `fetch`: invalid type: integer `12345`, expected a string");
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

TEST(Channel, ReferenceFormIsCheckedWithItsText) {
  auto context = make_application_context({});
  ASSERT_TRUE(context);
  auto fake = std::make_unique<FakeEventLoop>();
  shell::App app(std::move(*context), {}, std::move(fake));
  // No program runs here, so the test's own thread has to be named the UI thread before the app is
  // used.
  app.mark_ui_thread();
  const shell::WebviewRef main{.window_label = "main", .webview_label = "main", .document = "first"};

  // One row each for a missing id, an id that is no number, a wrong prefix and a value that is no
  // string.
  for (const nlohmann::json& bad : {nlohmann::json("__CHANNEL__:"), nlohmann::json("__CHANNEL__:x1"),
                                    nlohmann::json("channel:1"), nlohmann::json(5)}) {
    const auto channel =
        shell::Channel::from_argument(app.channels(), app.pages().of(main).allowances(), main, bad);
    ASSERT_FALSE(channel) << bad.dump();
    // The message shows a string without JSON quotes and any other value as JSON, so the last row
    // reads `5`.
    const std::string shown = bad.is_string() ? bad.get<std::string>() : bad.dump();
    EXPECT_EQ(channel.error().message,
              "invalid channel value `" + shown + "`, expected a string in the `__CHANNEL__:ID` format");
  }
}

// A channel's messages go to the document that named it, while it is the one shown; a large one is kept
// under 128 random bits for that document alone, and goes when the web view's documents are replaced.
TEST(Channel, MessagesBelongToTheDocumentThatNamedTheChannel) {
  auto context = make_application_context({});
  ASSERT_TRUE(context);
  auto fake = std::make_unique<FakeEventLoop>();
  // Taken before the loop is moved into the app, which owns it from then on. The pointer stays
  // good as long as `app` lives.
  auto* loop = fake.get();
  shell::App app(std::move(*context), {}, std::move(fake));
  app.mark_ui_thread();
  const shell::WebviewRef main{.window_label = "main", .webview_label = "main", .document = "first"};
  const shell::WebviewRef frame{.window_label = "main", .webview_label = "main", .document = "in-a-frame"};
  // Tells the hub which document is shown. A channel sends for its own document while that is the
  // one noted, so this has to come before the first send.
  app.channels().note_main_document(main);

  auto channel = shell::Channel::from_argument(app.channels(), app.pages().of(main).allowances(), main,
                                               "__CHANNEL__:42");
  ASSERT_TRUE(channel);
  channel->send({{"event", "Started"}});
  // One character over the limit, so the text cannot go inline. The page is sent an id in its
  // place and collects the message with it.
  channel->send(std::string(shell::ChannelHub::inline_limit + 1, 'x'));
  channel->send(std::string(shell::ChannelHub::inline_limit + 1, 'y'));
  ASSERT_EQ(loop->posted.size(), 3u);
  for (const auto& posted : loop->posted) EXPECT_EQ(posted.document, "first") << "only the owner's document";
  EXPECT_EQ(loop->posted[0].message, R"({"channel":42,"index":0,"message":{"event":"Started"}})");
  // 32 hexadecimal digits carry 128 bits. Stored messages take their index from the same count as
  // inline ones, here 1 and 2 after the first message's 0. Group 2 is the data id.
  const std::regex announced(R"re(\{"channel":42,"index":([12]),"dataId":"([0-9a-f]{32})"\})re");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(loop->posted[1].message, first, announced)) << loop->posted[1].message;
  ASSERT_TRUE(std::regex_match(loop->posted[2].message, second, announced)) << loop->posted[2].message;
  const std::string first_id = first[2], second_id = second[2];
  EXPECT_NE(first_id, second_id);

  // Another document of the same web view, or another web view, gets the same refusal as for no message.
  for (const shell::WebviewRef& other : {frame, shell::WebviewRef{"main", "other", "first"}}) {
    const auto taken = app.channels().take(other, first_id);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().message, "no channel data with id " + first_id);
  }
  // The refused attempts above must not have used the message up: its owner still gets it whole.
  auto data = app.channels().take(main, first_id);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->get<std::string>(), std::string(shell::ChannelHub::inline_limit + 1, 'x'));
  EXPECT_FALSE(app.channels().take(main, first_id)) << "collected once";

  // A channel named in a frame gets nothing: messages reach the main frame's document only.
  auto framed = shell::Channel::from_argument(app.channels(), app.pages().of(frame).allowances(), frame,
                                              "__CHANNEL__:7");
  ASSERT_TRUE(framed);
  framed->send({{"event", "Started"}});
  EXPECT_EQ(loop->posted.size(), 3u);

  // Navigation: the uncollected message goes, and the next document hears nothing meant for the first.
  app.drop_documents("main");
  // This message was stored and not yet collected when the documents were dropped. Its id is
  // worthless afterwards, even to a caller that gives the first document's name.
  EXPECT_FALSE(app.channels().take(main, second_id));
  const shell::WebviewRef next{.window_label = "main", .webview_label = "main", .document = "second"};
  app.channels().note_main_document(next);
  // The old channel object outlives its document. Sending through it is harmless: nothing is
  // posted, and the count stays at 3.
  channel->send({{"event", "Progress"}});
  EXPECT_EQ(loop->posted.size(), 3u);
  auto own = shell::Channel::from_argument(app.channels(), app.pages().of(next).allowances(), next,
                                           "__CHANNEL__:42");
  ASSERT_TRUE(own);
  own->send({{"event", "Started"}});
  ASSERT_EQ(loop->posted.size(), 4u);
  EXPECT_EQ(loop->posted[3].document, "second");
  EXPECT_EQ(loop->posted[3].message, R"({"channel":42,"index":0,"message":{"event":"Started"}})")
      << "a new document's channel counts from 0";
}

// Update commands read their arguments in order and look up resources before any work starts; every
// failure here is answered at once with the shell's texts.
TEST_F(BridgeTest, UpdateCommandArgumentAndResourceTexts) {
  const std::string channel = "__CHANNEL__:1";
  // The `download` rows add one argument at a time. Resource 7 does not exist, yet its error
  // appears only once the other arguments have been read without fault. `install` looks up the
  // update before the bytes, so it names 1 and not 2, and null headers count as none.
  const std::vector<std::tuple<std::string, nlohmann::json, std::string>> cases = {
      {"download", {}, "invalid args `rid` for command `download`: command download missing required key rid"},
      {"download", {{"rid", "1"}}, "invalid args `rid` for command `download`: invalid type: string \"1\", expected u32"},
      {"download", {{"rid", 7}},
       "invalid args `onEvent` for command `download`: command download missing required key onEvent"},
      {"download", {{"rid", 7}, {"onEvent", "x"}},
       "invalid channel value `x`, expected a string in the `__CHANNEL__:ID` format"},
      {"download", {{"rid", 7}, {"onEvent", channel}, {"headers", {{"Accept"}}}},
       "invalid args `headers` for command `download`: invalid length 1, expected a tuple of size 2"},
      {"download", {{"rid", 7}, {"onEvent", channel}, {"timeout", "5"}},
       "invalid args `timeout` for command `download`: invalid type: string \"5\", expected u64"},
      {"download", {{"rid", 7}, {"onEvent", channel}}, "The resource id 7 is invalid."},
      {"download_and_install", {{"rid", 7}},
       "invalid args `onEvent` for command `download_and_install`: command download_and_install missing required "
       "key onEvent"},
      {"download_and_install", {{"rid", 8}, {"onEvent", channel}, {"headers", nullptr}}, "The resource id 8 is invalid."},
      {"install", {{"bytesRid", 2}},
       "invalid args `updateRid` for command `install`: command install missing required key updateRid"},
      {"install", {{"updateRid", 1}, {"bytesRid", 2}}, "The resource id 1 is invalid."},
      {"check", {{"timeout", -1}}, "invalid args `timeout` for command `check`: invalid value: integer `-1`, expected u64"},
      {"check", {{"headers", nlohmann::json::array({nlohmann::json::array({"A", 1})})}},
       "invalid args `headers` for command `check`: invalid type: integer `1`, expected a string"},
      {"check", {{"allowDowngrades", "yes"}},
       "invalid args `allowDowngrades` for command `check`: invalid type: string \"yes\", expected a boolean"},
  };
  script = [&](FakeEventLoop& fake) {
    for (const auto& [command, args, text] : cases) {
      EXPECT_EQ(error_of(call(fake, "plugin:updater|" + command, args)), text) << command << " " << args.dump();
    }
    EXPECT_EQ(error_of(call(fake, "plugin:resources|close", {{"rid", 9}})), "The resource id 9 is invalid.");
    EXPECT_EQ(error_of(call(fake, "plugin:resources|close", {})),
              "invalid args `rid` for command `close`: command close missing required key rid");
    fake.close_window("main");
  };
  EXPECT_EQ(run(), 0);
}

}  // namespace
}  // namespace kelvo
