// The extension list and how the shell initialises what it holds.
#include <gtest/gtest.h>

#include "startup.hpp"
#include "fake_event_loop.hpp"
#include "frame_rate.hpp"

namespace kelvo {
namespace {

// Records what the shell hands it, into a log shared by all probes of one test.
class Probe final : public shell::Extension {
 public:
  // The log is kept by reference, so the vector must outlive every probe that writes to it. The
  // tag appears only in the init line, where it tells two probes of the same name apart.
  Probe(std::string name, std::vector<std::string>& log, std::string tag = {})
      : name_(std::move(name)), tag_(std::move(tag)), log_(log) {}
  std::string_view name() const override { return name_; }
  Result<void> initialize(shell::App& app, const nlohmann::json& settings) override {
    log_.push_back("init " + name_ + tag_ + " " + settings.dump());
    // The lookup gives null until an extension has put the settings into the app's state, so the
    // extra line appears only for probes initialised after that one.
    if (auto frame_rate = app.state().get<FrameRateSettings>()) {
      log_.push_back(std::string("frame rate enabled ") + (frame_rate->enabled ? "true" : "false"));
    }
    return {};
  }
  void on_webview_created(shell::App&, std::string_view label) override {
    log_.push_back("webview " + name_ + " " + std::string(label));
  }

 private:
  std::string name_, tag_;
  std::vector<std::string>& log_;
};

std::vector<std::string> names(const shell::ExtensionList& list) {
  std::vector<std::string> result;
  for (const auto& entry : list.entries()) result.emplace_back(entry->name());
  return result;
}

TEST(ExtensionList, ReRegisteringANameMovesItToTheEndOnce) {
  std::vector<std::string> log;
  shell::ExtensionList list;
  list.add(std::make_unique<Probe>("updater", log, "#1"));
  list.add(std::make_unique<Probe>("process", log));
  list.add(std::make_unique<Probe>("macos-fps", log));
  EXPECT_EQ(names(list), (std::vector<std::string>{"updater", "process", "macos-fps"}));

  // Adding a known name drops the old entry and appends the new one: three names stay three, and
  // updater goes from first to last.
  list.add(std::make_unique<Probe>("updater", log, "#2"));
  EXPECT_EQ(names(list), (std::vector<std::string>{"process", "macos-fps", "updater"}));
  ASSERT_NE(list.find("updater"), nullptr);
  EXPECT_EQ(list.find("nothing"), nullptr);
}

TEST(ExtensionList, InitialisedInListOrderWithTheBlockOfTheirOwnName) {
  std::vector<std::string> log;
  shell::ExtensionList list;
  list.add(std::make_unique<Probe>("updater", log));
  list.add(std::make_unique<Probe>("process", log));
  // The real extension sits third of four, so the two probes before it must log no frame rate line
  // and the one after it must.
  list.add(std::make_unique<FrameRateExtension>());
  list.add(std::make_unique<Probe>("after-frame-rate", log));

  auto context = make_application_context({});
  ASSERT_TRUE(context) << context.error().message;
  // Only updater gets a block here. process has none and is handed a null JSON value, which dump()
  // writes as null.
  context->config.plugins["updater"] = {{"pubkey", "k"}};
  int code = shell::run(std::move(list), std::move(*context), []() -> Result<std::unique_ptr<shell::EventLoop>> {
    auto loop = std::make_unique<testing::FakeEventLoop>();
    // The close is queued before the loop runs, but run_impl puts on_ready at the front of the
    // queue, so startup still comes first. The raw pointer stays valid because the loop itself
    // owns the queue that holds this task.
    loop->post([raw = loop.get()] { raw->close_window("main"); });
    return loop;
  });

  EXPECT_EQ(code, 0);
  // All init lines come before the first webview line, so no extension sees a web view while
  // another is still uninitialised.
  EXPECT_EQ(log, (std::vector<std::string>{
                     R"(init updater {"pubkey":"k"})",
                     "init process null",
                     "init after-frame-rate null",
                     "frame rate enabled true",
                     "webview updater main",
                     "webview process main",
                     "webview after-frame-rate main",
                 }));
}

TEST(FrameRate, KeepsItsFlagFromTheSettingsBlock) {
  struct Case {
    nlohmann::json block;
    bool enabled;
    bool loads;
  };
  // A missing block or key counts as disabled, while a value of the wrong type fails the load:
  // "yes" is an error, neither true nor false.
  const Case cases[] = {
      {{{"enabled", true}}, true, true},
      {{{"enabled", false}}, false, true},
      {nlohmann::json(), false, true},
      {nlohmann::json::object(), false, true},
      {{{"enabled", "yes"}}, false, false},
  };
  for (const auto& c : cases) {
    auto context = make_application_context({});
    ASSERT_TRUE(context);
    // Each case gets a new app, so settings stored by an earlier case cannot satisfy the lookup
    // below.
    shell::App app(std::move(*context), {}, std::make_unique<testing::FakeEventLoop>());
    FrameRateExtension extension;
    auto loaded = extension.initialize(app, c.block);
    EXPECT_EQ(loaded.has_value(), c.loads) << c.block.dump();
    if (!c.loads) continue;
    ASSERT_NE(app.state().get<FrameRateSettings>(), nullptr);
    EXPECT_EQ(app.state().get<FrameRateSettings>()->enabled, c.enabled) << c.block.dump();
  }
}

}  // namespace
}  // namespace kelvo
