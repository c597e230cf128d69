// Reading update manifests: both forms, the member rules and every failure text.
#include "updater/manifest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::updater {
namespace {

using nlohmann::ordered_json;

Result<Manifest> read(const char* text) { return read_manifest(ordered_json::parse(text)); }

TEST(Manifest, MapForm) {
  const auto manifest = read(R"({
    "version": "v1.2.3-rc.1+b7",
    "notes": "Faster start.",
    "pub_date": "2025-01-31T12:00:00+02:00",
    "platforms": {
      "windows-x86_64-nsis": {"url": "https://dl.example/kelvo-setup.exe", "signature": "c2ln", "size": 12},
      "windows-x86_64": {"signature": "b3RoZXI=", "url": "https://dl.example/kelvo.msi"}
    },
    "url": "https://ignored.example/",
    "unknown": {"nested": [1, 2]}
  })");
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->version.to_string(), "1.2.3-rc.1+b7");
  EXPECT_EQ(manifest->notes, "Faster start.");
  ASSERT_TRUE(manifest->pub_date);
  EXPECT_EQ(manifest->pub_date->offset_minutes, 120);
  EXPECT_EQ(manifest->pub_date->hour, 12);
  const auto* platforms = std::get_if<PlatformPackages>(&manifest->packages);
  ASSERT_NE(platforms, nullptr);
  ASSERT_EQ(platforms->size(), 2u);
  EXPECT_EQ(platforms->at("windows-x86_64-nsis").url.href(), "https://dl.example/kelvo-setup.exe");
  EXPECT_EQ(platforms->at("windows-x86_64-nsis").signature, "c2ln");
  EXPECT_EQ(platforms->at("windows-x86_64").url.href(), "https://dl.example/kelvo.msi");
}

TEST(Manifest, FlatFormAndNullsAsAbsent) {
  const auto manifest = read(R"({"name":"0.2.0","notes":null,"pub_date":null,"platforms":null,
                                 "url":"https://dl.example/k.exe","signature":"c2ln"})");
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->version.to_string(), "0.2.0");
  EXPECT_FALSE(manifest->notes);
  EXPECT_FALSE(manifest->pub_date);
  const auto* package = std::get_if<ReleasePackage>(&manifest->packages);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->url.href(), "https://dl.example/k.exe");
  EXPECT_EQ(package->signature, "c2ln");
}

TEST(Manifest, LeadingLowerCaseVsAreDropped) {
  for (const char* text : {"0.2.0", "v0.2.0", "vv0.2.0", "vvvv0.2.0"}) {
    const auto manifest =
        read_manifest(ordered_json{{"version", text}, {"url", "https://a/"}, {"signature", "s"}});
    ASSERT_TRUE(manifest) << text << ": " << manifest.error().message;
    EXPECT_EQ(manifest->version.to_string(), "0.2.0") << text;
  }
}

struct RefusedManifest {
  const char* document;
  std::string message;
};

TEST(Manifest, FailureTexts) {
  const std::vector<RefusedManifest> cases = {
      {R"({"notes":"x"})", "missing field `version`"},
      {R"({})", "missing field `version`"},
      {R"({"version":"V0.2.0","url":"https://a/","signature":"s"})",
       "unexpected character 'V' while parsing major version number"},
      {R"({"version":"0.2","url":"https://a/","signature":"s"})",
       "unexpected end of input after minor version number"},
      {R"({"version":2})", "invalid type: integer `2`, expected a string"},
      {R"({"version":null})", "invalid type: null, expected a string"},
      {R"({"version":"0.2.0","name":"0.2.0"})", "duplicate field `version`"},
      {R"({"name":"0.2.0","version":"0.3.0"})", "duplicate field `version`"},
      // Document order decides which failure is met first.
      {R"({"notes":5,"version":"x"})", "invalid type: integer `5`, expected a string"},
      {R"({"version":"x","notes":5})", "unexpected character 'x' while parsing major version number"},
      {R"({"url":"dl/k.exe","version":"0.2.0"})", "relative URL without a base: \"dl/k.exe\""},
      {R"({"version":"0.2.0","platforms":{"p":{"url":"https://a/"}},"url":"::"})",
       "missing field `signature`"},
      {R"({"version":"0.2.0","url":"::","platforms":{"p":{"url":"https://a/"}}})",
       "relative URL without a base: \"::\""},
      {R"({"version":"0.2.0","platforms":{"p":{"signature":"s"}}})", "missing field `url`"},
      {R"({"version":"0.2.0","platforms":{"p":{}}})", "missing field `url`"},
      {R"({"version":"0.2.0","platforms":{"p":{"url":"https://a:x/","signature":"s"}}})",
       "invalid port number: \"https://a:x/\""},
      {R"({"version":"0.2.0","platforms":{"p":{"url":"https://a/","signature":null}}})",
       "invalid type: null, expected a string"},
      {R"({"version":"0.2.0","platforms":{"p":"https://a/"}})",
       "invalid type: string \"https://a/\", expected a map"},
      {R"({"version":"0.2.0","platforms":[]})", "invalid type: sequence, expected a map"},
      {R"({"version":"0.2.0","signature":["s"]})", "invalid type: sequence, expected a string"},
      {R"({"version":"0.2.0","pub_date":"31.01.2025","url":"https://a/","signature":"s"})",
       "invalid value for `pub_date`: expected a four-digit year"},
      {R"({"version":"0.2.0","pub_date":false})", "invalid type: boolean `false`, expected a string"},
      {R"({"version":"0.2.0","signature":"s"})", "the `url` field was not set on the updater response"},
      {R"({"version":"0.2.0"})", "the `url` field was not set on the updater response"},
      {R"({"version":"0.2.0","url":"https://a/"})",
       "the `signature` field was not set on the updater response"},
      // The date is read before the form is looked at.
      {R"({"version":"0.2.0","pub_date":"2025-13-01T00:00:00Z"})",
       "invalid value for `pub_date`: month out of range"},
      {R"([1])", "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    const auto manifest = read(c.document);
    ASSERT_FALSE(manifest) << c.document;
    EXPECT_EQ(manifest.error().message, c.message) << c.document;
  }
}

TEST(Manifest, DescribeNamesVersionAndPackages) {
  const auto manifest =
      read(R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://a/p","signature":"s"}}})");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(describe(*manifest), "version 1.0.0, platforms { linux-x86_64: https://a/p }");
}

// What is written reads back as the same manifest, through the document's text as an endpoint serves it.
TEST(Manifest, WrittenDocumentReadsBackTheSame) {
  const auto url = [](const char* text) { return net::Url::parse(text).value(); };
  const Manifest cases[] = {
      {.version = util::Version::parse("1.2.3-rc.1+b7").value(),
       .notes = "Faster start.\nAnd \"quoted\".",
       .pub_date = util::DateTime::parse("2025-01-31T12:00:00.25+02:00").value(),
       .packages = PlatformPackages{{"windows-x86_64-nsis", {url("https://dl.example/setup.exe"), "c2ln"}},
                                    {"windows-x86_64", {url("https://dl.example/kelvo.zip"), "b3RoZXI="}}}},
      {.version = util::Version::parse("0.2.0").value(),
       .notes = std::nullopt,
       .pub_date = std::nullopt,
       .packages = ReleasePackage{url("https://dl.example/s.exe?x=1"), "c2ln"}},
      {.version = util::Version::parse("3.0.0").value(), .notes = "", .pub_date = std::nullopt,
       .packages = PlatformPackages{}},
  };
  for (const Manifest& written : cases) {
    SCOPED_TRACE(describe(written));
    const auto document = write_manifest_json(written);
    ASSERT_TRUE(document) << document.error().message;
    const auto read_back = read_manifest(ordered_json::parse(document->dump(2)));
    ASSERT_TRUE(read_back) << read_back.error().message;
    EXPECT_EQ(read_back->version, written.version);
    EXPECT_EQ(read_back->version.to_string(), written.version.to_string());
    EXPECT_EQ(read_back->notes, written.notes);
    EXPECT_EQ(read_back->pub_date, written.pub_date);
    EXPECT_EQ(read_back->packages, written.packages);
  }

  // The members and their order, as the release tool publishes them.
  EXPECT_EQ(write_manifest_json(cases[0])->dump(),
            R"({"version":"1.2.3-rc.1+b7","notes":"Faster start.\nAnd \"quoted\".",)"
            R"("pub_date":"2025-01-31T12:00:00.25+02:00","platforms":{)"
            R"("windows-x86_64":{"signature":"b3RoZXI=","url":"https://dl.example/kelvo.zip"},)"
            R"("windows-x86_64-nsis":{"signature":"c2ln","url":"https://dl.example/setup.exe"}}})");
  EXPECT_EQ(write_manifest_json(cases[1])->dump(),
            R"({"version":"0.2.0","url":"https://dl.example/s.exe?x=1","signature":"c2ln"})");
}

}  // namespace
}  // namespace kelvo::updater
