#include "shell/top_document_origin.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/csp_sandbox.hpp"

namespace kelvo::shell {
namespace {

TEST(CspSandbox, OnlyASandboxWithoutAllowSameOriginMakesTheOriginOpaque) {
  struct Row {
    std::string_view policies;
    bool opaque;
  };
  for (const Row& row : {Row{"", false}, Row{"sandbox", true}, Row{"SANDBOX allow-scripts", true},
                         Row{"sandbox allow-scripts allow-same-origin", false},
                         Row{"sandbox\tallow-forms\tAllow-Same-Origin", false},
                         Row{"default-src 'self'; sandbox allow-scripts; img-src *", true},
                         Row{"default-src 'self'", false}, Row{"sandboxed", false}, Row{"script-src sandbox", false},
                         // Each enforced policy applies; in one policy the first sandbox counts.
                         Row{"default-src *, sandbox allow-scripts", true},
                         Row{"sandbox allow-same-origin, sandbox allow-scripts allow-same-origin", false},
                         Row{"sandbox allow-same-origin; sandbox", false}, Row{";;, ;sandbox", true}}) {
    EXPECT_EQ(csp_sandboxes_origin(row.policies), row.opaque) << row.policies;
  }
}

// What the gate gets for one call of the shown document, if it has been decided yet.
struct Asked {
  std::optional<std::string> origin;
  TopDocumentOrigin::Call call() {
    return [this](std::string_view given) { origin = std::string(given); };
  }
};

constexpr std::string_view page = "http://127.0.0.1:5173/";
constexpr std::string_view sandbox = "sandbox allow-scripts";

TEST(TopDocumentOrigin, TheResponseDecidesWhetherItComesBeforeOrAfterTheDocumentsCalls) {
  for (const bool response_first : {true, false}) {
    for (const std::string_view policy : {sandbox, std::string_view()}) {
      SCOPED_TRACE(std::string(response_first ? "response first, " : "calls first, ") + std::string(policy));
      TopDocumentOrigin origin;
      origin.navigation_starting(1, "http://127.0.0.1:5173/login");
      origin.navigation_starting(1, std::string(page) + "#top");  // a redirect: only its response counts
      if (response_first) origin.response_received(page, policy);
      origin.document_shown(1, true);
      Asked asked;
      origin.when_known(asked.call());
      if (!response_first) {
        EXPECT_FALSE(asked.origin) << "decided on the address alone";
        origin.response_received("http://127.0.0.1:5173/other.js", sandbox);  // another resource's
        EXPECT_FALSE(asked.origin);
        origin.response_received(page, policy);
      }
      ASSERT_TRUE(asked.origin);
      EXPECT_EQ(*asked.origin, policy.empty() ? "" : "null");
    }
  }
}

TEST(TopDocumentOrigin, WithoutAResponseTheEndOfTheNavigationDecidesAndALateSandboxStillCounts) {
  TopDocumentOrigin origin;
  origin.navigation_starting(1, page);
  origin.document_shown(1, true);
  Asked waiting;
  origin.when_known(waiting.call());
  origin.navigation_completed(2);  // another navigation's end
  EXPECT_FALSE(waiting.origin);
  origin.navigation_completed(1);
  EXPECT_EQ(waiting.origin, "");
  // The page fetches its own address: an answer without a sandbox lifts nothing, one with it counts.
  origin.response_received(page, "");
  origin.response_received(page, sandbox);
  Asked later;
  origin.when_known(later.call());
  EXPECT_EQ(later.origin, "null");
  origin.response_received(page, "");
  Asked last;
  origin.when_known(last.call());
  EXPECT_EQ(last.origin, "null");
}

TEST(TopDocumentOrigin, ADocumentWithoutAResponseIsKnownAtOnceAndANewDocumentForgetsTheOld) {
  TopDocumentOrigin origin;
  origin.navigation_starting(1, page);
  origin.response_received(page, sandbox);
  origin.document_shown(1, true);
  Asked sandboxed;
  origin.when_known(sandboxed.call());
  EXPECT_EQ(sandboxed.origin, "null");

  // The shell's own page (an error page, a document it gave): nothing to wait for, and not sandboxed.
  origin.document_shown(7, false);
  Asked own;
  origin.when_known(own.call());
  EXPECT_EQ(own.origin, "");

  // A call of a document that went is not answered once the next one is shown.
  origin.navigation_starting(8, page);
  origin.document_shown(8, true);
  Asked gone;
  origin.when_known(gone.call());
  origin.navigation_starting(9, "http://127.0.0.1:5173/next");
  origin.document_shown(9, true);
  origin.response_received(page, "");
  EXPECT_FALSE(gone.origin);
}

TEST(TopDocumentOrigin, TooManyCallsBeforeTheResponseTakeTheDocumentAsOpaque) {
  TopDocumentOrigin origin;
  origin.navigation_starting(1, page);
  origin.document_shown(1, true);
  std::vector<Asked> asked(TopDocumentOrigin::max_waiting + 1);
  for (auto& each : asked) origin.when_known(each.call());
  for (const auto& each : asked) EXPECT_EQ(each.origin, "null");
  origin.response_received(page, "");
  Asked after;
  origin.when_known(after.call());
  EXPECT_EQ(after.origin, "null");
}

}  // namespace
}  // namespace kelvo::shell
