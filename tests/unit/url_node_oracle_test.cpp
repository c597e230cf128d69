// Compares our URL parser with Node's built-in URL class on addresses of the kinds the updater meets.
// Node comes with the test command's packages; without it the comparison fails rather than passing silently.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net/url.hpp"

namespace {

using kelvo::net::Url;
using nlohmann::json;

// {input, base or nullptr}
const std::vector<std::pair<const char*, const char*>> kCases = {
    {"https://updates.example.com/api/desktop/updates/latest.json", nullptr},
    {"https://code.example.org/owner/project/releases/latest/download/latest.json", nullptr},
    {"HTTPS://UPDATES.EXAMPLE.COM:443/api/desktop/updates/latest.json", nullptr},
    {"https://h/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}", nullptr},
    {"https://h/update?target={{target}}&arch={{arch}}&v={{current_version}}#{{x}}", nullptr},
    {"https://h/%7B%7Btarget%7D%7D/latest.json?v=1.0.0%2B7", nullptr},
    {"https://h/{{target}}/latest.json?v=0.1.0&a=x86_64", nullptr},
    {"http://127.0.0.1:8080/latest.json", nullptr},
    {"http://localhost:80/latest.json", nullptr},
    {"https://localhost:8443/latest.json", nullptr},
    {"https://[::1]:8443/latest.json", nullptr},
    {"https://[2001:DB8:0:0:1:0:0:1]/", nullptr},
    {"https://[::ffff:127.0.0.1]/", nullptr},
    {"https://[1:0:0:2::3:0]/", nullptr},
    {"https://0x7F000001/", nullptr},
    {"https://127.1/", nullptr},
    {"https://0300.0250.0.1/", nullptr},
    {"https://bücher.example/pakete/latest.json", nullptr},
    {"https://ÄÖÜ.example/", nullptr},
    {"https://例え.テスト/更新", nullptr},
    {"https://faß.example/", nullptr},
    {"https://xn--bcher-kva.example/", nullptr},
    {"https://user:pa ss@h/", nullptr},
    {"https://h/a/./b/../../c/./d.json", nullptr},
    {"https://h/a/%2e%2E/b/%2e/c", nullptr},
    {"https://h/a b/c\"d/<e>/`f`", nullptr},
    {"https://h/?q=a b&c='d'&e=<f>", nullptr},
    {"https://h/#a b`c", nullptr},
    {"https:\\\\h\\a\\b", nullptr},
    {"  https://h/\t\na\r  ", nullptr},
    {"https://h:0443/", nullptr},
    {"https://h:65535/", nullptr},
    {"https://h:65536/", nullptr},
    {"https://h:12a/", nullptr},
    {"https://1.2.3.256/", nullptr},
    {"https://[::1/", nullptr},
    {"https://a b/", nullptr},
    {"https://", nullptr},
    {"latest.json", nullptr},
    {"file:///C:/Users/x/AppData/Local/Temp/pkg.exe", nullptr},
    {"mailto:updates@example.com", nullptr},
    {"sc://opaque.host/p?q#f", nullptr},
    {"../v2/latest.json", "https://updates.example.com/api/v1/latest.json"},
    {"?v={{current_version}}", "https://updates.example.com/api/v1/latest.json"},
    {"//cdn.example.net/pkg.exe", "https://updates.example.com/api/v1/latest.json"},
    {"/pkg/{{arch}}.exe", "https://updates.example.com/api/v1/latest.json"},
    {"#notes", "https://updates.example.com/api/v1/latest.json?x"},
};

std::optional<std::string> run_node(const std::filesystem::path& script, const std::filesystem::path& data) {
#ifdef _WIN32
  (void)script;
  (void)data;
  return std::nullopt;
#else
  const std::string command = "node '" + script.string() + "' '" + data.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
#endif
}

bool node_available() {
#ifdef _WIN32
  return false;
#else
  return std::system("command -v node >/dev/null 2>&1") == 0;
#endif
}

TEST(UrlNodeOracle, AgreesWithNodeOnUpdaterAddresses) {
  ASSERT_TRUE(node_available()) << "node is not on PATH";

  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("kelvo-url-oracle-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  json cases = json::array();
  for (const auto& [input, base] : kCases) cases.push_back({input, base ? json(base) : json(nullptr)});
  std::ofstream(dir / "cases.json") << cases.dump();
  std::ofstream(dir / "oracle.js") << R"(
const cases = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));
process.stdout.write(JSON.stringify(cases.map(([input, base]) => {
  try { return (base === null ? new URL(input) : new URL(input, base)).href; } catch (e) { return null; }
})));
)";
  const auto output = run_node(dir / "oracle.js", dir / "cases.json");
  fs::remove_all(dir);
  ASSERT_TRUE(output) << "node failed to run the oracle script";
  const json hrefs = json::parse(*output);
  ASSERT_EQ(hrefs.size(), kCases.size());

  for (std::size_t i = 0; i < kCases.size(); ++i) {
    const auto& [input, base_text] = kCases[i];
    kelvo::Result<Url> base = Url{};
    if (base_text) base = Url::parse(base_text);
    ASSERT_TRUE(base) << base_text;
    const auto ours = Url::parse(input, base_text ? &*base : nullptr);
    const std::string theirs = hrefs[i].is_null() ? "(failure)" : hrefs[i].get<std::string>();
    EXPECT_EQ(ours ? ours->href() : "(failure)", theirs) << "input " << json(input).dump();
  }
}

}  // namespace
