// The whole update path from a page: a check against a loopback HTTPS server, downloads with progress, the
// failures a page must see as texts, and an installation that starts the package's installer and ends the
// shell with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "log_lines.hpp"
#include "read_file.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

using kelvo::testing::lines_with;
using kelvo::testing::read_file;

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before anything else reads it.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// ASSERT returns from this helper alone: a failing command marks the test as failed, but the
// calling test goes on with its next line.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

std::string base64_of(const fs::path& file) {
  const std::string text = read_file(file);
  constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes becomes four characters, and n bytes give n + 1 real ones. For
  // the single byte "M" (0x4D) the group is 0x4D0000, whose first two 6-bit values are 19 and 16,
  // so the result is "TQ==".
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, text.size() - i);
    std::uint32_t group = 0;
    // The cast keeps bytes above 127 from being sign-extended into the rest of the group; bytes
    // past the end count as zero.
    for (std::size_t j = 0; j < 3; ++j) group = group << 8 | (j < n ? static_cast<unsigned char>(text[i + j]) : 0u);
    for (std::size_t j = 0; j < 4; ++j) out += j <= n ? alphabet[(group >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

// The folder of the loopback peers' certificates (the test CA is trusted inside this run).
fs::path peer_certificates() {
  const char* peers = std::getenv("KELVO_TEST_PEERS");
  if (peers == nullptr) throw std::runtime_error("run the e2e tests through tests/integration/run-with-peers.sh");
  // The variable holds JSON whose "ca" entry is a file path; the server's certificate and key are
  // looked up beside that file.
  return fs::path(json::parse(peers).at("ca").get<std::string>()).parent_path();
}

// The update server the update program asks: HTTPS with the peers' certificate, serving `folder`.
void serve_updates(std::optional<PageServer>& server, const fs::path& folder) {
  const fs::path certificates = peer_certificates();
  server.emplace("manifest.json", KELVO_E2E_UPDATE_PORT, folder.string(), (certificates / "trusted.pem").string(),
                 (certificates / "trusted.key").string());
}

// A release on the loopback update server: a ZIP whose top-level setup.exe records how it was started,
// signed by the build's key, under the platform key of this build; the same package under a foreign key's
// signature ("bad-signature"), a package that is not there ("missing"), and one whose setup.exe is no
// program ("unstartable").
struct ServedRelease {
  ScratchFolder served, temp, record;
  fs::path record_file = record.path() / "installer.txt";
  fs::path package = served.path() / "package.zip";
  json manifest;
  std::optional<PageServer> server;

  ServedRelease() {
    const fs::path stage = temp.path() / "stage";
    fs::create_directories(stage / "docs");
    write_file(stage / "setup.exe", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$KELVO_TEST_INSTALLER_RECORD\"\n");
    write_file(stage / "docs" / "readme.txt", "not the installer");
    run("cd '" + stage.string() + "' && zip -q -r '" + package.string() + "' setup.exe docs");
    sign(package);
    const fs::path unstartable_stage = temp.path() / "unstartable";
    fs::create_directories(unstartable_stage);
    write_file(unstartable_stage / "setup.exe", "this is no program\n");
    const fs::path unstartable = served.path() / "unstartable.zip";
    run("cd '" + unstartable_stage.string() + "' && zip -q '" + unstartable.string() + "' setup.exe");
    sign(unstartable);
    const fs::path other = temp.path() / "other";
    run("minisign -G -W -f -p '" + other.string() + ".pub' -s '" + other.string() + ".key' </dev/null >/dev/null");
    run("minisign -S -s '" + other.string() + ".key' -m '" + package.string() + "' -x '" + other.string() +
        ".sig' </dev/null >/dev/null");
    const std::string base = "https://localhost:" + std::to_string(KELVO_E2E_UPDATE_PORT) + "/";
    const std::string good_signature = base64_of(package.string() + ".sig");
    manifest = {
        {"version", "9.0.0"},
        {"notes", "Test release"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", base + "package.zip"}, {"signature", good_signature}}},
          {"missing", {{"url", base + "nothing.zip"}, {"signature", good_signature}}},
          {"bad-signature", {{"url", base + "package.zip"}, {"signature", base64_of(other.string() + ".sig")}}},
          {"unstartable",
           {{"url", base + "unstartable.zip"}, {"signature", base64_of(unstartable.string() + ".sig")}}}}}};
    write_file(served.path() / "manifest.json", manifest.dump());
    serve_updates(server, served.path());
  }

  static void sign(const fs::path& file) {
    run("minisign -S -s '" KELVO_UPDATE_SECRET_KEY "' -m '" + file.string() + "' -x '" + file.string() +
        ".sig' </dev/null >/dev/null");
  }

  // The update program with its own data folder and `arguments`.
  ChildProcess start(const ScratchFolder& data, const std::vector<std::string>& arguments = {}) const {
    return ChildProcess(KELVO_E2E_UPDATE_PROGRAM, arguments,
                        {{"XDG_DATA_HOME", data.path().string()},
                         {"TMPDIR", temp.path().string()},
                         {"KELVO_TEST_INSTALLER_RECORD", record_file.string()}});
  }

  // What the installer recorded once it ran: its path, then its arguments.
  std::string installer_record() const {
    for (int tries = 0; tries < 100 && !fs::exists(record_file); ++tries) std::this_thread::sleep_for(50ms);
    return read_file(record_file);
  }
};

// How many lines of `text` hold `part`.
TEST(Update, CheckDownloadFailuresAndInstallFromThePage) {
  ScratchFolder data;
  const ServedRelease release;
  const fs::path& package = release.package;
  const json& manifest = release.manifest;
  PageServer pages("update/index.html", KELVO_E2E_PORT);
  ChildProcess shell = release.start(data, {"--panel", "two words"});

  const auto seen = pages.wait_for_report("update", 90s);
  ASSERT_TRUE(seen) << shell.standard_error();
  const json& summary = (*seen)["summary"];
  EXPECT_EQ(summary["currentVersion"], KELVO_PROJECT_VERSION);
  EXPECT_EQ(summary["version"], "9.0.0");
  EXPECT_EQ(summary["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(summary["body"], "Test release");
  EXPECT_EQ(summary["rawJson"], manifest);
  EXPECT_TRUE(summary["rid"].is_number_unsigned());

  EXPECT_EQ((*seen)["missing"]["error"], "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ((*seen)["badSignature"]["error"], "The signature was created with a different key than the one provided");
  ASSERT_FALSE((*seen)["badSignatureEvents"].empty());
  EXPECT_EQ((*seen)["badSignatureEvents"].back(), "Finished");  // the verdict comes after the last byte

  const json& events = (*seen)["events"];
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", fs::file_size(package)}}}}));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    received += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, fs::file_size(package));
  EXPECT_EQ((*seen)["progressChannelsReleased"], true);
  EXPECT_EQ((*seen)["swapped"]["error"], "The resource id 999 is invalid.");

  // The install: the installer starts from a fresh folder in the temporary folder, the shell ends with 0.
  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code) << shell.standard_error();
  EXPECT_EQ(*code, 0);
  const std::string started = release.installer_record();
  const std::regex expected("^" + release.temp.path().string() +
                            "/Kelvo-9\\.0\\.0-updater-[A-Za-z0-9]{6}/setup\\.exe\n"
                            "/P\n/R\n/UPDATE\n/ARGS\n--panel\ntwo words\n$");
  EXPECT_TRUE(std::regex_match(started, expected)) << started;
}

// A manifest nested 20,000 levels deep fails the check with the reader's text; the shell goes on.
TEST(Update, DeeplyNestedManifestFailsTheCheckAndTheShellGoesOn) {
  ScratchFolder data, served;
  constexpr std::size_t depth = 20000;
  write_file(served.path() / "manifest.json",
             R"({"version":"9.0.0","url":"https://localhost/p.zip","signature":"c2ln","extra":)" +
                 std::string(depth, '[') + std::string(depth, ']') + "}");
  std::optional<PageServer> updates;
  serve_updates(updates, served.path());
  PageServer pages("update/deep.html", KELVO_E2E_PORT);
  ChildProcess shell(KELVO_E2E_UPDATE_PROGRAM, {}, {{"XDG_DATA_HOME", data.path().string()}});

  const auto seen = pages.wait_for_report("deep", 90s);
  ASSERT_TRUE(seen) << shell.standard_error();
  const std::string endpoint = "https://localhost:" + std::to_string(KELVO_E2E_UPDATE_PORT) + "/manifest.json";
  EXPECT_EQ((*seen)["check"]["error"], "error decoding the response body of " + endpoint +
                                           ": the update response is nested more than 128 levels deep");
  EXPECT_EQ((*seen)["version"], KELVO_PROJECT_VERSION);
  EXPECT_EQ(lines_with(shell.standard_error(), "update check failed: error decoding the response body of " +
                                                   endpoint + ": the update response is nested more than 128").size(),
            1u)
      << shell.standard_error();
}

// Of two installations asked for at once, the second is refused while the first is under way; once the
// first has failed, the next one installs.
TEST(Update, OneInstallationAtATime) {
  ScratchFolder data;
  const ServedRelease release;
  PageServer pages("update/twice.html", KELVO_E2E_PORT);
  ChildProcess shell = release.start(data);

  const auto seen = pages.wait_for_report("twice", 90s);
  ASSERT_TRUE(seen) << shell.standard_error();
  EXPECT_EQ((*seen)["second"]["error"], "an update is already being installed");
  EXPECT_EQ((*seen)["first"]["error"], "The signature was created with a different key than the one provided");
  EXPECT_EQ(lines_with(shell.standard_error(), "update installation refused: an update is already being installed").size(),
            1u)
      << shell.standard_error();

  const auto code = shell.wait_for_exit(30s);
  ASSERT_TRUE(code) << shell.standard_error();
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(release.installer_record().find("/setup.exe\n/P\n/R\n/UPDATE\n/ARGS\n") != std::string::npos);
}

// An installer the system will not start: the page hears the system's text, keeps its objects and may try
// again; the shell goes on.
TEST(Update, InstallerThatCannotStartIsReportedAndTheShellGoesOn) {
  ScratchFolder data;
  const ServedRelease release;
  PageServer pages("update/unstartable.html", KELVO_E2E_PORT);
  ChildProcess shell = release.start(data);

  const auto seen = pages.wait_for_report("unstartable", 90s);
  ASSERT_TRUE(seen) << shell.standard_error();
  const std::string refused = "Exec format error (os error 8)";
  EXPECT_EQ((*seen)["downloadAndInstall"]["error"], refused);
  EXPECT_EQ((*seen)["install"]["error"], refused);
  EXPECT_EQ((*seen)["installAgain"]["error"], refused);
  EXPECT_EQ((*seen)["version"], KELVO_PROJECT_VERSION);
  EXPECT_EQ(lines_with(shell.standard_error(), "update installation failed: " + refused).size(), 3u)
      << shell.standard_error();
  EXPECT_FALSE(fs::exists(release.record_file));
}

}  // namespace
}  // namespace kelvo::e2e
