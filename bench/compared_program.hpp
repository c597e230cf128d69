#pragma once

#include <string>
#include <vector>

namespace kelvo::bench {

// One of the programs a benchmark runs in turn with the other: the shell, or the floor it is compared to.
struct ComparedProgram {
  const char* name;
  std::string path;
  std::vector<std::string> arguments;
};

}  // namespace kelvo::bench
