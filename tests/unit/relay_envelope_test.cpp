// The relay's envelope of a page call: what the engine knows of the calling document, then the message as
// the page wrote it. Anything else is no call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/bridge/relay_envelope.hpp"

namespace kelvo::shell {
namespace {

TEST(RelayEnvelope, ReadsTheDocumentAndLeavesTheMessageAsItIs) {
  const auto main = read_relay_envelope("1\nabc123\n0\nhttp://localhost:5173\nhttp://localhost:5173/a?b#c\n{\"cmd\":\"x\"}\n\nmore");
  ASSERT_TRUE(main);
  EXPECT_TRUE(main->document.main_frame);
  EXPECT_EQ(main->document.id, "abc123");
  EXPECT_TRUE(main->document.ancestor_origins.empty());
  EXPECT_EQ(main->document.origin, "http://localhost:5173");
  EXPECT_EQ(main->document.url, "http://localhost:5173/a?b#c");
  EXPECT_EQ(main->message, "{\"cmd\":\"x\"}\n\nmore");

  const auto framed = read_relay_envelope("0\nid\n2\nnull\nhttp://localhost:5173\nnull\nabout:srcdoc\n");
  ASSERT_TRUE(framed);
  EXPECT_FALSE(framed->document.main_frame);
  EXPECT_EQ(framed->document.ancestor_origins, (std::vector<std::string>{"null", "http://localhost:5173"}));
  EXPECT_EQ(framed->document.origin, "null");
  EXPECT_EQ(framed->document.url, "about:srcdoc");
  EXPECT_EQ(framed->message, "");
}

TEST(RelayEnvelope, WhatIsNoEnvelopeIsNoCall) {
  const std::string too_many = "1\nid\n" + std::to_string(max_relayed_ancestors + 1) + "\n";
  for (const std::string& text : std::vector<std::string>{
           "", "{\"cmd\":\"x\"}", "2\nid\n0\no\nu\nm", "1\nid\n\no\nu\nm", "1\nid\n-1\no\nu\nm", "1\nid\n1x\no\nu\nm",
           "1\nid\n3\na\nb\n", "1\nid\n0\no", "1\nid\n0\no\nu", too_many + std::string(2000, '\n'),
           "1\nid\n99999999999999999999999\no\nu\nm",
       }) {
    EXPECT_FALSE(read_relay_envelope(text)) << text;
  }
}

}  // namespace
}  // namespace kelvo::shell
