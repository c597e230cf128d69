// What the program asks of the Restart Manager, through the call the system would get (Wine records
// nothing of it): restarted after an installer or a system update ended it, never after a crash or hang.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/system_restart.hpp"
#include "system_end.hpp"
#include "util/log.hpp"

namespace kelvo {
namespace {

struct RestartAsked {
  std::optional<std::wstring> arguments;  // none: null
  unsigned long flags = 0;
  int calls = 0;
  long answer = S_OK;
};

long record_restart(const wchar_t* arguments, unsigned long flags, void* context) {
  auto& asked = *static_cast<RestartAsked*>(context);
  ++asked.calls;
  // Copied, so the text can be compared after the call; null stays distinct from an empty string.
  asked.arguments = arguments ? std::optional<std::wstring>(arguments) : std::nullopt;
  asked.flags = flags;
  return asked.answer;
}

TEST(SystemRestart, TheProgramIsRestartedAfterAnUpdateAndTheRebootItNeedsButNeverAfterACrashOrHang) {
  RestartAsked asked;
  platform::register_for_system_restart(restart_after_system_end, L"\"C:\\Program Files\\Kelvo\\kelvo.exe\"",
                                        record_restart, &asked);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(asked.flags, static_cast<unsigned long>(RESTART_NO_CRASH | RESTART_NO_HANG));
  EXPECT_FALSE(asked.arguments);
}

TEST(SystemRestart, TheRestartGetsThisStartsArgumentsAsTheyWereQuoted) {
  // Exactly RESTART_MAX_CMD_LINE characters before the terminator: the shortest length the last
  // row expects to be dropped rather than cut.
  const std::wstring too_long(RESTART_MAX_CMD_LINE, L'a');
  struct Row {
    std::wstring command_line;
    std::optional<std::wstring> arguments;
  };
  // The quoted path's inner space does not end the program name, so the third row leaves "c";
  // blanks alone after the name give null, not an empty string.
  for (const Row& row : {Row{L"kelvo.exe", std::nullopt}, Row{L"kelvo.exe  --x \"a b\"", L"--x \"a b\""},
                         Row{L"\"C:\\a b\\kelvo.exe\" c", L"c"}, Row{L"\"C:\\a b\\kelvo.exe\"\t ", std::nullopt},
                         Row{L"kelvo.exe " + too_long, std::nullopt}}) {
    RestartAsked asked;
    // With an empty first argument, the patch and reboot exclusions join the crash and hang ones.
    platform::register_for_system_restart({}, row.command_line, record_restart, &asked);
    EXPECT_EQ(asked.arguments, row.arguments) << std::string(row.command_line.begin(), row.command_line.end());
    EXPECT_EQ(asked.flags, static_cast<unsigned long>(RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_PATCH |
                                                      RESTART_NO_REBOOT));
  }
}

TEST(SystemRestart, ARefusalIsTakenAndTheSystemsOwnCallAnswers) {
  std::string logged;
  util::set_log_sink([&](util::LogLevel, std::string_view, std::string_view text) { logged += text; });
  RestartAsked asked;
  asked.answer = E_INVALIDARG;
  platform::register_for_system_restart(restart_after_system_end, L"kelvo.exe", record_restart, &asked);
  // The sink refers to the local `logged`, so it must be removed before the test returns.
  util::set_log_sink({});
  EXPECT_EQ(asked.calls, 1);
  EXPECT_NE(logged.find("the system will not restart the program after it ends it: HRESULT 0x80070057"),
            std::string::npos)
      << logged;
  // Nothing is asserted here: the call without a recorder only has to return.
  platform::register_for_system_restart(restart_after_system_end);
}

}  // namespace
}  // namespace kelvo
