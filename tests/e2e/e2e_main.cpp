#include <gtest/gtest.h>

#include "x_display.hpp"

// One virtual display serves every end-to-end test of the run.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  kelvo::e2e::VirtualDisplay display;  // Xlib errors about vanished windows are failed calls, not the end
  return RUN_ALL_TESTS();
}
