// Background tasks of page commands: a task that throws still answers its page call.
#include "shell/background_tasks.hpp"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "util/log.hpp"

namespace {

using kelvo::shell::BackgroundTasks;
using kelvo::shell::Responder;

TEST(BackgroundTasks, ATaskThatThrowsAnswersItsCall) {
  struct ThrowingTask {
    const char* name;
    void (*body)();
    const char* answer;
  };
  const ThrowingTask cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "the command failed: out of memory"},
      {"a runtime error", [] { throw std::runtime_error("disk gone"); }, "the command failed: disk gone"},
      {"not an exception type", [] { throw 42; }, "the command failed: an unknown exception"},
  };
  std::vector<std::string> records;
  kelvo::util::set_log_sink([&records](kelvo::util::LogLevel, std::string_view, std::string_view text) {
    records.emplace_back(text);  // one task at a time below
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    records.clear();
    std::optional<std::pair<bool, std::string>> answer;
    {
      BackgroundTasks tasks;
      const Responder responder([&answer](bool ok, nlohmann::ordered_json value) {
        answer = {ok, value.get<std::string>()};
      });
      ASSERT_TRUE(tasks.spawn(responder, c.body));
    }  // every task has ended here
    ASSERT_TRUE(answer) << "the call was never answered";
    EXPECT_FALSE(answer->first);
    EXPECT_EQ(answer->second, c.answer);
    EXPECT_EQ(records.size(), 1u);
  }
  kelvo::util::set_log_sink({});
}

// A result whose text cannot be written (out of memory while a large one is made) is no answer: the call is
// answered with the failure, through either kind of answer.
TEST(BackgroundTasks, AResultThatCannotBeWrittenAnswersWithTheFailure) {
  for (const bool written_answer : {false, true}) {
    SCOPED_TRACE(written_answer ? "written into the answer's text" : "parsed into a value");
    std::optional<std::pair<bool, std::string>> answer;
    {
      BackgroundTasks tasks;
      Responder::WrittenAnswer written;
      if (written_answer) {
        written = [&answer](const Responder::ValueWriter& write_value, Responder::HeldUntilDelivered) {
          std::string text;
          write_value(text);
          answer = {true, text};
        };
      }
      const Responder responder(
          [&answer](bool ok, nlohmann::ordered_json value) { answer = {ok, value.get<std::string>()}; }, written);
      ASSERT_TRUE(tasks.spawn(responder, [responder] {
        responder.resolve_written([](std::string&) { throw std::bad_alloc(); });
      }));
    }
    ASSERT_TRUE(answer) << "the call was never answered";
    EXPECT_EQ(*answer, (std::pair<bool, std::string>{false, "the command failed: out of memory"}));
  }
}

// A task that answered before it threw keeps its answer.
TEST(BackgroundTasks, AnAnswerGivenBeforeAThrowStands) {
  std::vector<std::pair<bool, std::string>> answers;
  {
    BackgroundTasks tasks;
    const Responder responder(
        [&answers](bool ok, nlohmann::ordered_json value) { answers.emplace_back(ok, value.dump()); });
    ASSERT_TRUE(tasks.spawn(responder, [responder] {
      responder.resolve(7);
      throw std::runtime_error("late");
    }));
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (std::pair<bool, std::string>{true, "7"}));
}

}  // namespace
