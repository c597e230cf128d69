// An exception nothing catches ends the program as the C++ library's handler would (abort, exit code 3),
// with the exception's own text on standard error.
#include <gtest/gtest.h>

#include "started_program.hpp"

namespace {

TEST(UncaughtException, EndsTheProgramWithTheExceptionsText) {
  StartedProgram program(KELVO_UNCAUGHT_EXCEPTION_PROGRAM);
  const auto code = program.wait_for_exit(30s);
  ASSERT_TRUE(code) << "the program did not end";
  EXPECT_EQ(*code, 3u);
  EXPECT_NE(program.standard_error().find(
                "terminate called after an exception nothing caught: the device list could not be read"),
            std::string::npos)
      << program.standard_error();
}

}  // namespace
