/*
 * Exercises the list of origins whose documents were shown besides the application's own site.
 * Addresses go in through note, which consults a predicate for sites whose data is kept and
 * answers true just when an origin is newly added. The list becomes text, is parsed back under the
 * same bounds, and is stored as a file that exists only while the list has entries. The last test
 * pins the exact JSON sent to clear one origin.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "net/url.hpp"
#include "shell/foreign_origins.hpp"
#include "shell/page_policy.hpp"

namespace kelvo::shell {
namespace {

// Parsed while the program's statics are initialised and dereferenced unchecked, so this literal
// has to stay a valid address. It is declared before the predicate below, which reads it.
const auto app_source = *net::Url::parse("http://app.example:8080/index.html");
const std::function<bool(std::string_view)> keeps_app_site = [](std::string_view site) {
  return keep_site_data(site, app_source);
};

TEST(ForeignOrigins, OnlyOtherSitesHttpDocumentsAreRememberedOnceByOrigin) {
  const struct {
    const char* address;
    bool remembered;
  } documents[] = {
      {"https://other.test/page?x=1#y", true},
      {"https://other.test/again", false},  // the same origin
      {"http://other.test/", true},         // another scheme is another origin
      {"https://OTHER.test:8443/", true},
      {"http://app.example:8080/inner", false},
      {"http://app.example:9000/", false},  // the engine groups by host: the page source's site
      {"about:blank", false},
      {"data:text/html,<p>", false},
      {"kelvo://localhost/", false},
      {"not an address", false},
  };
  ForeignOrigins origins;
  for (const auto& document : documents) {
    EXPECT_EQ(origins.note(document.address, keeps_app_site), document.remembered) << document.address;
  }
  EXPECT_EQ(origins.origins(),
            (std::vector<std::string>{"https://other.test", "http://other.test", "https://other.test:8443"}));
  EXPECT_FALSE(ForeignOrigins{}.note("https://other.test/", nullptr));  // a profile that is never kept
}

TEST(ForeignOrigins, TheFileReadsBackWhatWasWrittenAndSkipsWhatTheShellNeverWrites) {
  ForeignOrigins written;
  ASSERT_TRUE(written.note("https://a.test/x", keeps_app_site));
  ASSERT_TRUE(written.note("http://[::1]:9/", keeps_app_site));
  EXPECT_EQ(ForeignOrigins::parse(written.text()).origins(), written.origins());

  // Two entries survive: the repeated b.test counts once, and the last line is read although no
  // newline ends it. The d's alone fill the permitted length, so scheme and suffix push that line
  // over it.
  const std::string hostile = "https://b.test\r\nhttps://b.test\n\"}],{\"x\nhttps://c.test/path\nfile:///etc\n" +
                              std::string(300, 'a') + "\nhttps://" + std::string(foreign_origin_length, 'd') +
                              ".test\nhttps://e.test";
  EXPECT_EQ(ForeignOrigins::parse(hostile).origins(), (std::vector<std::string>{"https://b.test", "https://e.test"}));
}

TEST(ForeignOrigins, NoMoreThanTheBoundAreKeptOrRead) {
  ForeignOrigins origins;
  std::string text;
  // The loop runs one step past the bound, so the last note must answer false. The text still
  // gains that extra address, which shows that parse applies the bound by itself.
  for (std::size_t n = 0; n <= foreign_origins_kept; ++n) {
    const std::string address = "https://site" + std::to_string(n) + ".test";
    EXPECT_EQ(origins.note(address, keeps_app_site), n < foreign_origins_kept) << n;
    text += address + "\n";
  }
  EXPECT_EQ(origins.origins().size(), foreign_origins_kept);
  EXPECT_EQ(ForeignOrigins::parse(text).origins().size(), foreign_origins_kept);
}

TEST(ForeignOrigins, TheFileIsReplacedWholeAndGoesWhenNoneAreLeft) {
  const auto folder = std::filesystem::temp_directory_path() / "kelvo-foreign-origins-test";
  // Leftovers of an interrupted run would make the first read below return origins.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(read_foreign_origins(folder).origins().empty());
  ForeignOrigins origins;
  ASSERT_TRUE(origins.note("https://a.test/", keeps_app_site));
  ASSERT_TRUE(write_foreign_origins(folder, origins));
  EXPECT_EQ(read_foreign_origins(folder).origins(), origins.origins());
  EXPECT_FALSE(std::filesystem::exists(folder / (std::string(foreign_origins_file_name) + ".new")));
  // Writing an emptied list must delete the file rather than leave an empty one.
  origins.forget();
  ASSERT_TRUE(write_foreign_origins(folder, origins));
  EXPECT_FALSE(std::filesystem::exists(folder / foreign_origins_file_name));
  std::filesystem::remove_all(folder);
}

TEST(ForeignOrigins, TheClearingTakesOneOriginAndEveryKind) {
  EXPECT_EQ(origin_clearing_parameters("https://a.test:8443"), R"({"origin":"https://a.test:8443","storageTypes":"all"})");
}

}  // namespace
}  // namespace kelvo::shell
