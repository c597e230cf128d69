// The page's keys and first paint through the real engine against the scripted runtime: a key that may be a
// shortcut reaches the window with the modifiers the thread holds, and the window may take it from the page;
// the zoom keys stay on where the window wants them though release builds turn the browser's keys off; the
// web view's background is the theme's from before the first navigation and follows it.
#include <WebView2.h>

#include "engine_run.hpp"
#include "held_keys.hpp"

namespace kelvo::shell {
namespace {

using scripted_webview2::HeldKeys;

class ScriptedKeys : public ScriptedEngine {};

TEST_F(ScriptedKeys, AKeyDownReachesTheWindowWithItsModifiersAndATakenOneNeverReachesThePage) {
  EngineRun run(window_, {});
  ASSERT_TRUE(run.engine) << run.creation_error;
  run.complete();
  run.key_taken = true;
  {
    const HeldKeys held({VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(run.runtime.accelerator_key_pressed(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, 'K').handled);
    EXPECT_FALSE(run.runtime.accelerator_key_pressed(COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, 'K').handled);
  }
  // Alt held: the runtime reports a system key, with the message's context bit.
  EXPECT_TRUE(run.runtime.accelerator_key_pressed(COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, 'F', 1 << 29).handled);
  run.key_taken = false;
  EXPECT_FALSE(run.runtime.accelerator_key_pressed(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, VK_F1).handled);

  ASSERT_EQ(run.keys.size(), 3u) << "key ups are no shortcuts";
  EXPECT_EQ(run.keys[0].modifiers, Accelerator::Control | Accelerator::Shift);
  EXPECT_EQ(run.keys[0].names, std::vector<std::string>{"K"});
  EXPECT_EQ(run.keys[1].modifiers, Accelerator::Alt);
  EXPECT_EQ(run.keys[1].names, std::vector<std::string>{"F"});
  EXPECT_EQ(run.keys[2].modifiers, 0);
  EXPECT_EQ(run.keys[2].names, std::vector<std::string>{"F1"});
  EXPECT_TRUE(run.reported.empty());
  run.engine.reset();
  expect_clean(run.runtime);
}

TEST_F(ScriptedKeys, TheZoomKeysStayOnWhereTheWindowWantsThemAndOnlyThose) {
  for (const bool zoom : {true, false}) {
    SCOPED_TRACE(zoom ? "zoom keys on" : "zoom keys off");
    config::WindowConfig config = EngineRun::main_window();
    config.zoom_hotkeys_enabled = zoom;
    config.devtools = false;  // the browser's keys off, as in release builds
    EngineRun run(window_, {}, config);
    ASSERT_TRUE(run.engine) << run.creation_error;
    run.complete();
    EXPECT_EQ(run.runtime.last_text("ICoreWebView2Settings.put_IsZoomControlEnabled"), zoom ? "1" : "0");
    const HeldKeys held({VK_CONTROL});
    struct Case {
      unsigned key;
      bool zooms;
    };
    for (const Case& c : {Case{VK_OEM_PLUS, true}, Case{VK_OEM_MINUS, true}, Case{'0', true}, Case{VK_ADD, true},
                          Case{'P', false}, Case{'R', false}}) {
      const auto outcome = run.runtime.accelerator_key_pressed(COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN, c.key);
      EXPECT_FALSE(outcome.handled) << c.key;
      EXPECT_EQ(outcome.browser_accelerator_key_enabled, zoom && c.zooms) << c.key;
    }
    run.engine.reset();
    expect_clean(run.runtime);
  }
}

TEST_F(ScriptedKeys, TheBackgroundIsTheThemesBeforeTheFirstNavigationAndFollowsIt) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older runtime" : "current runtime");
    EngineRun run(window_, older_runtime(older));
    ASSERT_TRUE(run.engine) << run.creation_error;
    run.engine->set_background(Theme::Dark);  // as the window gives it, before the controller exists
    run.complete();
    const int navigation = run.runtime.first_index("ICoreWebView2.Navigate");
    ASSERT_NE(navigation, -1);
    const int colour = run.runtime.first_index("ICoreWebView2Controller2.put_DefaultBackgroundColor");
    if (older) {
      EXPECT_EQ(colour, -1) << "an older runtime has no colour to set";
    } else {
      ASSERT_NE(colour, -1);
      EXPECT_LT(colour, navigation);
      EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Controller2.put_DefaultBackgroundColor"),
                std::vector<std::string>{"255,22,25,30"});
      run.engine->set_background(Theme::Light);
      EXPECT_EQ(run.runtime.last_text("ICoreWebView2Controller2.put_DefaultBackgroundColor"), "255,244,245,247");
    }
    EXPECT_TRUE(run.reported.empty());
    run.engine.reset();
    expect_clean(run.runtime);
  }
}

}  // namespace
}  // namespace kelvo::shell
