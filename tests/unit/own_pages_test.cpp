// The shell's own pages for failed loads and ended page processes, and when the second one is shown.
#include <gtest/gtest.h>

#include <chrono>

#include "shell/own_pages.hpp"
#include "shell/page_recovery.hpp"

namespace kelvo::shell {
namespace {

TEST(OwnPages, TextsFromOutsideAreEscaped) {
  EXPECT_EQ(html_escaped(R"x(<img src=x onerror="go('a')"> & more)x"),
            "&lt;img src=x onerror=&quot;go(&#39;a&#39;)&quot;&gt; &amp; more");
  const std::string failed = load_failed_page("kelvo:<script>alert(1)</script>", "reason <b>bold</b>");
  EXPECT_EQ(failed.find("<script>"), std::string::npos) << failed;
  EXPECT_EQ(failed.find("<b>"), std::string::npos) << failed;
  EXPECT_NE(failed.find("kelvo:&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << failed;
  EXPECT_NE(failed.find("default-src 'none'"), std::string::npos) << "the page runs no script";

  const std::string ended = page_process_ended_page(R"(http://127.0.0.1:5173/?a="b"&c)", std::chrono::seconds(4));
  EXPECT_NE(ended.find(R"(href="http://127.0.0.1:5173/?a=&quot;b&quot;&amp;c")"), std::string::npos) << ended;
}

// The waiting page: the address (its credentials left out of the text), the reason, when the next try comes
// and a Retry link to the address; no script, light and dark.
TEST(OwnPages, TheWaitingPageSaysWhatItWaitsForAndRunsNoScript) {
  const std::string page =
      waiting_page("http://ana:secret@127.0.0.1:5173/?a=<b>", "the server answered <i>502</i>", std::chrono::seconds(8));
  for (const std::string expected :
       {"Waiting for the page", "<code>http://[redacted]@127.0.0.1:5173/?a=&lt;b&gt;</code>",
        "the server answered &lt;i&gt;502&lt;/i&gt;", "Retrying in 8 s", "animation-duration:8s",
        "href=\"http://ana:secret@127.0.0.1:5173/?a=&lt;b&gt;\">Retry</a>", "default-src 'none'",
        "prefers-color-scheme:dark"}) {
    EXPECT_NE(page.find(expected), std::string::npos) << expected << " not in " << page;
  }
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<i>502"), std::string::npos);
}

TEST(PageRecovery, ThreeReloadsAMinuteThenTheNotice) {
  using Step = PageRecovery::Step;
  using std::chrono::seconds;
  const PageRecovery::Clock::time_point start{};
  PageRecovery recovery;
  const struct {
    int at;  // seconds after start
    Step expected;
  } ends[] = {
      {0, Step::Reload},       {10, Step::Reload}, {20, Step::Reload}, {30, Step::ShowNotice},
      {59, Step::ShowNotice},  // the first reload is still within the minute
      {60, Step::Reload},      // ... and now it is not
      {61, Step::ShowNotice},  {200, Step::Reload},
  };
  for (const auto& end : ends) {
    EXPECT_EQ(recovery.on_process_ended(start + seconds(end.at)), end.expected) << end.at << " s";
  }
}

}  // namespace
}  // namespace kelvo::shell
