// The whole update path from a page: a check against a loopback HTTPS server, downloads with progress, the
// failures a page must see as texts, and an installation that starts the package's installer and ends the
// shell with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "child_process.hpp"
#include "page_server.hpp"
#include "scratch_folder.hpp"
#include "read_file.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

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

TEST(Update, CheckDownloadFailuresAndInstallFromThePage) {
  // Declared first, the folders are removed last, after the shell and both servers that use them
  // are gone.
  ScratchFolder data, served, temp, record;
  const fs::path record_file = record.path() / "installer.txt";

  // The release: a ZIP whose top-level setup.exe records how it was started, signed by the build's key,
  // and the same package under a foreign key's signature.
  const fs::path stage = temp.path() / "stage";
  fs::create_directories(stage / "docs");
  // The script writes its own path and then each argument on a line of its own, which is the
  // layout the regular expression at the end expects. The target path comes from the environment
  // given to the shell, so the installer has to inherit it.
  write_file(stage / "setup.exe", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$KELVO_TEST_INSTALLER_RECORD\"\n");
  write_file(stage / "docs" / "readme.txt", "not the installer");
  const fs::path package = served.path() / "package.zip";
  // Zipping from inside the stage folder keeps the entry names relative, which puts setup.exe at
  // the top level of the archive.
  run("cd '" + stage.string() + "' && zip -q -r '" + package.string() + "' setup.exe docs");
  // With standard input from /dev/null, a prompt cannot leave the test waiting for someone to
  // type.
  run("minisign -S -s '" KELVO_UPDATE_SECRET_KEY "' -m '" + package.string() + "' -x '" + package.string() +
      ".sig' </dev/null >/dev/null");
  const fs::path other = temp.path() / "other";
  run("minisign -G -W -f -p '" + other.string() + ".pub' -s '" + other.string() + ".key' </dev/null >/dev/null");
  // The foreign signature covers the very same package and stays outside the served folder; its
  // text reaches the page through the manifest alone.
  run("minisign -S -s '" + other.string() + ".key' -m '" + package.string() + "' -x '" + other.string() +
      ".sig' </dev/null >/dev/null");
  const std::string base = "https://localhost:" + std::to_string(KELVO_E2E_UPDATE_PORT) + "/";
  const std::string good_signature = base64_of(package.string() + ".sig");
  // Each extra platform differs from the good one in a single point: "missing" names a file that
  // is not in the served folder, and "bad-signature" pairs the real package with the foreign
  // signature. So each failure has one possible cause.
  const json manifest = {
      {"version", "9.0.0"},
      {"notes", "Test release"},
      {"pub_date", "2026-12-01T10:00:00Z"},
      {"platforms",
       {{"linux-x86_64", {{"url", base + "package.zip"}, {"signature", good_signature}}},
        {"missing", {{"url", base + "nothing.zip"}, {"signature", good_signature}}},
        {"bad-signature", {{"url", base + "package.zip"}, {"signature", base64_of(other.string() + ".sig")}}}}}};
  write_file(served.path() / "manifest.json", manifest.dump());

  const fs::path certificates = peer_certificates();
  PageServer updates("manifest.json", KELVO_E2E_UPDATE_PORT, served.path().string(),
                     (certificates / "trusted.pem").string(), (certificates / "trusted.key").string());
  PageServer pages("update/index.html", KELVO_E2E_PORT);
  // The two arguments must come back in the installer's record, the second with its space intact.
  // TMPDIR makes the place where the installer is unpacked known to the test.
  ChildProcess shell(KELVO_E2E_UPDATE_PROGRAM, {"--panel", "two words"},
                     {{"XDG_DATA_HOME", data.path().string()},
                      {"TMPDIR", temp.path().string()},
                      {"KELVO_TEST_INSTALLER_RECORD", record_file.string()}});

  const auto seen = pages.wait_for_report("update", 90s);
  ASSERT_TRUE(seen) << shell.standard_error();
  const json& summary = (*seen)["summary"];
  EXPECT_EQ(summary["currentVersion"], KELVO_PROJECT_VERSION);
  EXPECT_EQ(summary["version"], "9.0.0");
  EXPECT_EQ(summary["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(summary["body"], "Test release");
  // This compares parsed JSON values, so key order and spacing in the raw text play no part.
  EXPECT_EQ(summary["rawJson"], manifest);
  EXPECT_TRUE(summary["rid"].is_number_unsigned());

  EXPECT_EQ((*seen)["missing"]["error"], "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ((*seen)["badSignature"]["error"], "The signature was created with a different key than the one provided");
  // An ASSERT is needed because back() on an empty array is undefined.
  ASSERT_FALSE((*seen)["badSignatureEvents"].empty());
  EXPECT_EQ((*seen)["badSignatureEvents"].back(), "Finished");  // the verdict comes after the last byte

  const json& events = (*seen)["events"];
  // The least possible sequence is Started, one Progress and Finished. Stopping here on fewer also
  // keeps front() and back() valid.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", fs::file_size(package)}}}}));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  // The first and last events are left out: with five events this visits indexes 1 to 3. The chunk
  // lengths must add up to the package size, so a lost or repeated chunk would show.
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
  // The installer may still be starting when the shell has already ended, so its record gets up to
  // 100 × 50 ms, about 5 s, to appear.
  for (int tries = 0; tries < 100 && !fs::exists(record_file); ++tries) std::this_thread::sleep_for(50ms);
  const std::string started = read_file(record_file);
  // The first line is the script's path, in a folder whose name ends in six varying characters;
  // the shell's own arguments follow /ARGS, one per line.
  const std::regex expected("^" + temp.path().string() +
                            "/Kelvo-9\\.0\\.0-updater-[A-Za-z0-9]{6}/setup\\.exe\n"
                            "/P\n/R\n/UPDATE\n/ARGS\n--panel\ntwo words\n$");
  EXPECT_TRUE(std::regex_match(started, expected)) << started;
}

}  // namespace
}  // namespace kelvo::e2e
