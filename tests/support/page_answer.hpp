#pragma once

#include <nlohmann/json.hpp>

namespace kelvo::testing {

// A page call's answer: whether it resolved, and the value it resolved or was rejected with.
struct Answer {
  bool ok = false;
  nlohmann::json value;
};

}  // namespace kelvo::testing
