#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.hpp"

namespace kelvo::e2e {

// A PATH whose `xdg-open` (the desktop's address handler, which hands addresses to the user's browser)
// reports its arguments to the server on `port` as "opened".
struct BrowserStandIn {
  ScratchFolder folder;
  explicit BrowserStandIn(int port) {
    const auto script = folder.path() / "xdg-open";
    std::ofstream(script) << "#!/usr/bin/python3\n"
                             "import json, sys, urllib.request\n"
                             "direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))\n"
                             "direct.open('http://127.0.0.1:"
                          << port << "/report/opened', json.dumps(sys.argv[1:]).encode())\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  [[nodiscard]] std::string path() const {
    const char* inherited = std::getenv("PATH");
    return folder.path().string() + ":" + (inherited ? inherited : "/usr/bin:/bin");
  }
};

}  // namespace kelvo::e2e
