// The window's `dragDropEnabled` on WebView2: on, drops from other programs are the shell's and never reach
// the runtime; off, the runtime takes them as a browser does.
#include <gtest/gtest.h>
#include <windows.h>

#include "engine_run.hpp"

namespace kelvo::shell {
namespace {

TEST_F(ScriptedEngine, ExternalDropsReachTheRuntimeOnlyWithDragDropEnabledOff) {
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "dragDropEnabled" : "dragDropEnabled off");
    config::WindowConfig window = EngineRun::main_window();
    window.drag_drop_enabled = enabled;
    EngineRun run(window_, {}, window);
    run.complete();
    EXPECT_EQ(run.runtime.texts_of("ICoreWebView2Controller4.put_AllowExternalDrop"),
              std::vector<std::string>{enabled ? "0" : "1"});
    run.engine.reset();
    expect_clean(run.runtime);
  }
}

}  // namespace
}  // namespace kelvo::shell
