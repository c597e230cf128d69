#include "shell/internal_origin_request.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::shell {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string text(std::span<const std::uint8_t> body) { return {body.begin(), body.end()}; }

TEST(InternalOriginRequest, FilterCoversEveryPathOfTheOriginOnItsScheme) {
  EXPECT_EQ(internal_origin_request_filter(false), "http://kelvo.localhost/*");
  EXPECT_EQ(internal_origin_request_filter(true), "https://kelvo.localhost/*");
}

TEST(InternalOriginRequest, ServesEmbeddedFilesOnlyOnTheExactOrigin) {
  EmbeddedAssets assets;
  assets.files.emplace("index.html", bytes("<p>home</p>"));
  assets.files.emplace("app.js", bytes("export {}"));
  assets.files.emplace("docs/index.html", bytes("<p>docs</p>"));

  struct Case {
    std::string_view address;
    bool https;
    int status;
    std::string_view body;
    std::string_view content_type;
  };
  const Case cases[] = {
      {"http://kelvo.localhost/", false, 200, "<p>home</p>", "text/html; charset=utf-8"},
      {"http://kelvo.localhost/app.js?v=2#top", false, 200, "export {}", "text/javascript; charset=utf-8"},
      {"http://kelvo.localhost/docs/", false, 200, "<p>docs</p>", "text/html; charset=utf-8"},
      {"http://kelvo.localhost/%61pp.js", false, 200, "export {}", "text/javascript; charset=utf-8"},
      {"http://KELVO.localhost/app.js", false, 200, "export {}", "text/javascript; charset=utf-8"},
      {"http://kelvo.localhost:80/app.js", false, 200, "export {}", "text/javascript; charset=utf-8"},
      {"https://kelvo.localhost/app.js", true, 200, "export {}", "text/javascript; charset=utf-8"},
      // Off the origin: another port, scheme, host or credentials.
      {"http://kelvo.localhost:8788/app.js", false, 404, "Not found\n", "text/plain; charset=utf-8"},
      {"https://kelvo.localhost/app.js", false, 404, "Not found\n", "text/plain; charset=utf-8"},
      {"http://kelvo.localhost/app.js", true, 404, "Not found\n", "text/plain; charset=utf-8"},
      {"http://sub.kelvo.localhost/app.js", false, 404, "Not found\n", "text/plain; charset=utf-8"},
      {"http://kelvo.localhost.example/app.js", false, 404, "Not found\n", "text/plain; charset=utf-8"},
      {"http://user:secret@kelvo.localhost/app.js", false, 404, "Not found\n", "text/plain; charset=utf-8"},
      {"not a url", false, 404, "Not found\n", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address));
    const InternalResponse response = answer_internal_request(&assets, c.address, c.https);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.reason, c.status == 200 ? "OK" : "Not Found");
    EXPECT_EQ(text(response.body), c.body);
    EXPECT_EQ(response.content_type, c.content_type);
  }
}

TEST(InternalOriginRequest, ARangeRequestGetsItsPartAndOnePastTheEndIsUnsatisfiable) {
  EmbeddedAssets assets;
  assets.files.emplace("clip.wasm", bytes("0123456789"));
  struct Case {
    std::string_view range;
    int status;
    std::string_view reason, body, headers;
  };
  const Case cases[] = {
      {"", 200, "OK", "0123456789", "Content-Type: application/wasm\nAccept-Ranges: bytes"},
      {"bytes=2-4", 206, "Partial Content", "234",
       "Content-Type: application/wasm\nAccept-Ranges: bytes\nContent-Range: bytes 2-4/10"},
      {"bytes=-3", 206, "Partial Content", "789",
       "Content-Type: application/wasm\nAccept-Ranges: bytes\nContent-Range: bytes 7-9/10"},
      {"bytes=10-", 416, "Range Not Satisfiable", "",
       "Content-Type: application/wasm\nAccept-Ranges: bytes\nContent-Range: bytes */10"},
      {"bytes=0-1,3-4", 200, "OK", "0123456789", "Content-Type: application/wasm\nAccept-Ranges: bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.range));
    for (const InternalResponse& response :
         {answer_internal_request(&assets, "http://kelvo.localhost/clip.wasm", false, c.range),
          answer_internal_path(&assets, "/clip.wasm", c.range)}) {
      EXPECT_EQ(response.status, c.status);
      EXPECT_EQ(response.reason, c.reason);
      EXPECT_EQ(text(response.body), c.body);
      EXPECT_EQ(internal_response_headers(response), c.headers);
    }
  }
  // A Range does not turn a missing file into a part of the not-found text.
  const InternalResponse missing = answer_internal_request(&assets, "http://kelvo.localhost/none.js", false, "bytes=0-1");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(internal_response_headers(missing), "Content-Type: text/plain; charset=utf-8");
}

TEST(InternalOriginRequest, WithoutEmbeddedFilesEveryRequestIsNotFoundAndNothingOfItIsEchoed) {
  const EmbeddedAssets empty;
  for (const EmbeddedAssets* assets : {&empty, static_cast<const EmbeddedAssets*>(nullptr)}) {
    for (const std::string_view address :
         {"http://kelvo.localhost/", "http://kelvo.localhost/index.html",
          "http://kelvo.localhost/%3Cscript%3Ealert(1)%3C/script%3E"}) {
      const InternalResponse response = answer_internal_request(assets, address, false);
      EXPECT_EQ(response.status, 404) << address;
      EXPECT_EQ(text(response.body), "Not found\n") << address;
    }
  }
}

}  // namespace
}  // namespace kelvo::shell
