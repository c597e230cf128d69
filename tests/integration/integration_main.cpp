// Integration tests: the HTTP client and the update check against real servers on loopback, started by
// run-with-peers.sh around this program.
#include <gtest/gtest.h>

#include <exception>
#include <iostream>

#include "platform/environment.hpp"
#include "test_peers.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  try {
    const auto& found = kelvo::testing::peers();
    if (!found.ca_trusted) std::cerr << "the test CA is not trusted here: tests that need it fail\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  // Proxies are chosen by each test; an empty value counts as unset.
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                           "NO_PROXY", "no_proxy"}) {
    kelvo::platform::set_environment_variable(name, "");
  }
  return RUN_ALL_TESTS();
}
