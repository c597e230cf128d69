#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "x_display.hpp"

// One virtual display serves every end-to-end test of the run.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kelvo::e2e::VirtualDisplay display;
  // Other programs' windows come and go between a test listing them and reading them. Xlib's default
  // handler would end the whole run on such an error; the calls report failure and the tests carry on.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  return RUN_ALL_TESTS();
}
