#include "shell/message_source.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kelvo::shell {
namespace {

TEST(MessageSource, OnlyTheShownDocumentsOriginSends) {
  struct Case {
    std::string_view source;
    std::string_view document;
    bool sent;
  };
  const Case cases[] = {
      {"http://127.0.0.1:5173/", "http://127.0.0.1:5173/", true},
      {"http://127.0.0.1:5173/other.html?x#y", "http://127.0.0.1:5173/", true},
      {"http://127.0.0.1:5173/", "http://127.0.0.1:5174/", false},
      {"http://127.0.0.1:5173/", "https://127.0.0.1:5173/", false},
      {"http://kelvo.localhost/", "https://foreign.example/", false},
      {"https://foreign.example/", "http://kelvo.localhost/", false},
      {"HTTP://Kelvo.LOCALHOST:80/a", "http://kelvo.localhost/", true},
      {"about:blank", "about:blank", true},
      {"about:blank", "http://127.0.0.1:5173/", false},
      {"data:text/html,a", "data:text/html,b", false},
      {"http://127.0.0.1:5173/", "", false},
      {"", "http://127.0.0.1:5173/", false},
      {"not an address", "not an address", false},
  };
  for (const auto& [source, document, sent] : cases) {
    EXPECT_EQ(sent_by_document(source, document), sent) << source << " in " << document;
  }
}

}  // namespace
}  // namespace kelvo::shell
