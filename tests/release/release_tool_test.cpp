// kelvo-release against the real minisign tool: key pairs, signatures and manifests that each side accepts
// from the other, the program's own checks in `verify`, and the errors a maker sees for bad inputs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/url.hpp"
#include "updater/manifest.hpp"
#include "util/base64.hpp"
#include "read_file.hpp"

namespace {

namespace fs = std::filesystem;

using kelvo::testing::read_file;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next command reads it. Earlier contents are replaced, and the parent folder has to
// exist already, because a stream that cannot open its file reports nothing here.
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Makes one shell word of any text. Inside single quotes the shell treats everything but the quote
// itself literally, so each inner quote closes the word, adds an escaped quote and opens it again:
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text) { return "'" + std::regex_replace(text, std::regex("'"), "'\\''") + "'"; }

// What one command line left behind. A code of -1 means there was no normal exit, so it cannot be
// mistaken for an exit code, which lies between 0 and 255.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Gives each test a folder of its own and runs the tool and minisign inside it, so the tests can
// use short relative names in commands and reach the same files through `at`.
class ReleaseTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test runs going on at the same time apart, and the test's name does
    // the same for tests within one run.
    folder_ = fs::temp_directory_path() /
              ("kelvo-release-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process number can come round again, so a folder left by a run that was cut short is
    // cleared before use.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path at(const std::string& name) const { return folder_ / name; }

  // Runs a shell command line in the test's folder with `input` on its standard input.
  Outcome shell(const std::string& command, const std::string& input = "") const {
    // The file is written even for empty input, so a command that asks for a password meets the
    // end of the input instead of waiting at the terminal.
    write_file(at(".in"), input);
    // The parentheses make the redirections cover the whole of a compound command. They come after
    // the `cd`, so .in, .out and .err are the ones in the test's folder.
    const std::string line = "cd " + quoted(folder_.string()) + " && (" + command + ") <.in >.out 2>.err";
    const int status = std::system(line.c_str());
    // `std::system` returns a wait status, not an exit code, so the code has to be unpacked from
    // it. The output files are complete by now, because the shell has ended.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(at(".out")), read_file(at(".err"))};
  }

  // Only the program's path is quoted. The arguments reach the shell as written, so a caller has
  // to quote spaces, & and the like itself, as in --notes 'Faster start'.
  Outcome tool(const std::string& arguments, const std::string& input = "") const {
    return shell(quoted(KELVO_RELEASE_TOOL) + " " + arguments, input);
  }

  // Where the peers' trusted HTTPS server serves a file of this machine (its path follows); empty without
  // the peers.
  static std::string served_file_prefix() {
    const char* peers = std::getenv("KELVO_TEST_PEERS");
    if (peers == nullptr) return {};
    const int port = nlohmann::json::parse(peers).at("trusted").get<int>();
    return "https://localhost:" + std::to_string(port) + "/package?file=";
  }

  // Makes a key pair without a password (-W), replacing files of the same name (-f). A failed
  // assertion leaves only this helper, so the calling test still runs on to its next step.
  void minisign_keys(const std::string& name) const {
    ASSERT_EQ(shell("minisign -G -W -f -p " + name + ".pub -s " + name + ".key").code, 0);
  }

  fs::path folder_;
};

TEST_F(ReleaseTool, KeyWithoutPasswordSignsForMinisignAndMinisignSignsWithIt) {
  // With -W there is no password to ask for, which is why neither this call nor the signing below
  // passes any input.
  const Outcome made = tool("keygen -W -p maker.pub -s maker.key");
  ASSERT_EQ(made.code, 0) << made.err;
  // The secret never reaches the screen, and its file is the owner's alone.
  const std::string secret = read_file(at("maker.key"));
  // Skips the comment line and takes the start of the Base64 line below it. The key's 158 bytes
  // encode to 212 characters, so 100 of them lie within that line and are long enough not to turn
  // up in the output by chance.
  const std::string secret_line = secret.substr(secret.find('\n') + 1, 100);
  EXPECT_EQ(made.out.find(secret_line), std::string::npos);
  EXPECT_EQ(made.err.find(secret_line), std::string::npos);
  struct stat info{};
  ASSERT_EQ(::stat(at("maker.key").c_str(), &info), 0);
  // `st_mode` also carries the file type, so the mask leaves just the permission bits. 0600 is
  // read and write for the owner and nothing for the group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The printed Base64 is the updater's pubkey setting: the public key file, encoded.
  EXPECT_NE(made.out.find(kelvo::util::base64_encode(read_file(at("maker.pub")))), std::string::npos);

  write_file(at("setup.exe"), "MZ the installer");
  // Without -x the signature goes beside the package as setup.exe.sig, the name that the checks
  // below read.
  const Outcome signed_ = tool("sign -s maker.key --version 1.0.0 setup.exe");
  ASSERT_EQ(signed_.code, 0) << signed_.err;
  // -H: minisign accepts it as a pre-hashed signature only.
  EXPECT_EQ(shell("minisign -V -H -p maker.pub -m setup.exe -x setup.exe.sig").code, 0);
  EXPECT_NE(read_file(at("setup.exe.sig")).find("\thashed\n"), std::string::npos);

  // minisign reads the secret key file as one of its own.
  write_file(at("other.exe"), "MZ another installer");
  ASSERT_EQ(shell("minisign -S -s maker.key -m other.exe -x other.exe.sig").code, 0);
  EXPECT_EQ(shell("minisign -V -p maker.pub -m other.exe -x other.exe.sig").code, 0);

  // The signature stays as it was while the package changes, so the check that passed above now
  // has to fail. Any code other than 0 will do.
  write_file(at("setup.exe"), "MZ the installer, changed");
  EXPECT_NE(shell("minisign -V -p maker.pub -m setup.exe -x setup.exe.sig").code, 0);
}

// One key with a password: scrypt with minisign's strongest limits is slow, so the cases share it.
TEST_F(ReleaseTool, PasswordProtectedKeyWorksWithMinisignAndRefusesAWrongPassword) {
  // A new password is asked for twice, so the input has two lines. Signing with the key asks once
  // and gets one line.
  ASSERT_EQ(tool("keygen -p maker.pub -s maker.key", "orange sky\norange sky\n").code, 0);
  EXPECT_NE(read_file(at("maker.key")).find("encrypted secret key"), std::string::npos);
  write_file(at("setup.exe"), "MZ the installer");
  const Outcome signed_ = tool("sign -s maker.key --version 1.0.0 setup.exe", "orange sky\n");
  ASSERT_EQ(signed_.code, 0) << signed_.err;
  EXPECT_EQ(shell("minisign -V -p maker.pub -m setup.exe -x setup.exe.sig").code, 0);

  // The signature is sent to a name of its own because setup.exe.sig already exists from the
  // signing above. Only with a fresh name does the check for an absent file show that a refused
  // password writes nothing.
  const Outcome wrong = tool("sign -s maker.key --version 1.0.0 -x wrong.sig setup.exe", "green sea\n");
  EXPECT_EQ(wrong.code, 1);
  EXPECT_NE(wrong.err.find("wrong password for this secret key"), std::string::npos) << wrong.err;
  EXPECT_FALSE(fs::exists(at("wrong.sig")));

  ASSERT_EQ(shell("minisign -S -s maker.key -m setup.exe -x by-minisign.sig", "orange sky\n").code, 0);
  EXPECT_EQ(shell("minisign -V -p maker.pub -m setup.exe -x by-minisign.sig").code, 0);

  // The two lines answer the two prompts differently. The names k.pub and k.key keep this attempt
  // away from the maker key used above.
  const Outcome mismatch = tool("keygen -f -p k.pub -s k.key", "one\ntwo\n");
  EXPECT_EQ(mismatch.code, 1);
  EXPECT_NE(mismatch.err.find("the two passwords differ"), std::string::npos);
}

// A release signed by minisign (pre-hashed and legacy) and described by the tool passes `verify`, which
// reads the manifest back with the program's reader.
TEST_F(ReleaseTool, ManifestOfMinisignSignaturesVerifies) {
  minisign_keys("maker");
  fs::create_directories(at("out"));
  write_file(at("out/kelvo-0.2.0-setup.exe"), "MZ new version");
  write_file(at("out/kelvo-0.2.0.zip"), "PK\x03\x04 zipped");
  // The signatures are kept outside the out folder, which stands for the downloads. -l asks
  // minisign for the legacy form, so between them the two packages cover both kinds.
  ASSERT_EQ(shell("minisign -S -s maker.key -m out/kelvo-0.2.0-setup.exe -x setup.sig").code, 0);
  ASSERT_EQ(shell("minisign -S -l -s maker.key -m out/kelvo-0.2.0.zip -x zip.sig").code, 0);

  // Each --platform takes three values: the platform's name, the package's address and the
  // signature file. The command signs nothing and only puts existing signatures into the manifest.
  const Outcome written = tool(
      "manifest --version 0.2.0 --notes 'Faster start' --pub-date 2026-12-01T10:00:00Z"
      " --platform windows-x86_64-nsis https://dl.example/kelvo-0.2.0-setup.exe setup.sig"
      " --platform windows-x86_64 https://dl.example/kelvo-0.2.0.zip zip.sig -o latest.json");
  ASSERT_EQ(written.code, 0) << written.err;
  const auto document = nlohmann::ordered_json::parse(read_file(at("latest.json")));
  const auto manifest = kelvo::updater::read_manifest(document);
  // The result holds either a manifest or an error, so it has to be tested before the lines below
  // look inside it.
  ASSERT_TRUE(manifest) << manifest.error().message;
  EXPECT_EQ(manifest->version.to_string(), "0.2.0");
  EXPECT_EQ(manifest->notes, "Faster start");
  // The packages come in one of two forms. `std::get` throws if the reader chose the flat one, so
  // this line also checks that the platform form was recognised.
  const auto& platforms = std::get<kelvo::updater::PlatformPackages>(manifest->packages);
  // The manifest carries the whole signature file, comment lines included, encoded once more as
  // Base64, and not just the signature line within it.
  EXPECT_EQ(platforms.at("windows-x86_64-nsis").signature, kelvo::util::base64_encode(read_file(at("setup.sig"))));

  const Outcome verified = tool("verify -p maker.pub --local out latest.json");
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
  EXPECT_NE(verified.out.find("ok      windows-x86_64-nsis"), std::string::npos) << verified.out;
  // The space after the name matters: without it the text would also match the line for
  // windows-x86_64-nsis, and a missing line for this platform would go unnoticed.
  EXPECT_NE(verified.out.find("ok      windows-x86_64 "), std::string::npos) << verified.out;

  // The flat form names one package for every platform.
  ASSERT_EQ(tool("manifest --version v0.2.0 --url https://dl.example/kelvo-0.2.0-setup.exe --signature setup.sig"
                 " --pub-date now -o flat.json").code, 0);
  const auto flat = nlohmann::ordered_json::parse(read_file(at("flat.json")));
  // The version was given as v0.2.0, and the manifest holds it without the leading v.
  EXPECT_EQ(flat["version"], "0.2.0");
  // The word now has to be replaced by a real time when the manifest is written. The value changes
  // with every run, so the test asks only that it parses.
  EXPECT_TRUE(kelvo::util::DateTime::parse(flat["pub_date"].get<std::string>()));
  EXPECT_EQ(tool("verify -p maker.pub --local out flat.json").code, 0);
}

// `verify` catches what the program would catch, package by package.
TEST_F(ReleaseTool, VerifyReportsEveryBadPackage) {
  minisign_keys("maker");
  minisign_keys("other");
  fs::create_directories(at("out"));
  write_file(at("out/good.exe"), "MZ good");
  write_file(at("out/tampered.exe"), "MZ tampered");
  write_file(at("out/foreign.exe"), "MZ foreign");
  ASSERT_EQ(tool("sign -s maker.key --version 1.0.0 -x good.sig out/good.exe").code, 0);
  ASSERT_EQ(tool("sign -s maker.key --version 1.0.0 -x tampered.sig out/tampered.exe").code, 0);
  ASSERT_EQ(tool("sign -s other.key --version 1.0.0 -x foreign.sig out/foreign.exe").code, 0);
  // This has to come after the signing above, since the signature must belong to the earlier
  // contents for the package to count as changed.
  write_file(at("out/tampered.exe"), "MZ tampered after signing");
  // Each entry but the first has one fault of its own: contents changed after signing, a signature
  // by the other key, and a file that does not exist. The last borrows good.sig so that the
  // command finds a signature file to read.
  ASSERT_EQ(tool("manifest --version 1.0.0 -o m.json"
                 " --platform windows-x86_64-nsis https://dl.example/good.exe good.sig"
                 " --platform windows-x86_64 https://dl.example/tampered.exe tampered.sig"
                 " --platform linux-x86_64 https://dl.example/foreign.exe foreign.sig"
                 " --platform darwin-aarch64 https://dl.example/missing.exe good.sig").code, 0);
  const Outcome verified = tool("verify -p maker.pub --local out m.json");
  // One bad package is enough for exit code 1, yet the checking does not stop there: the report
  // below still covers all four.
  EXPECT_EQ(verified.code, 1);
  // The lines follow the platform names in alphabetical order, not the order of the command line.
  // "MZ good" is 7 bytes long, which is the size shown for the good package.
  const std::vector<std::string> lines = {
      "FAILED  darwin-aarch64 https://dl.example/missing.exe: out/missing.exe: no such file",
      "FAILED  linux-x86_64 https://dl.example/foreign.exe: "
      "The signature was created with a different key than the one provided",
      "FAILED  windows-x86_64 https://dl.example/tampered.exe: The signature verification failed",
      "ok      windows-x86_64-nsis https://dl.example/good.exe (7 bytes)",
  };
  std::string expected;
  for (const auto& line : lines) expected += line + "\n";
  // The whole output is compared, so an extra line, a missing line or a changed order fails the
  // test as well.
  EXPECT_EQ(verified.out, expected);
}

// Downloads go through the updater's own client: the peers' HTTPS server, trusted inside this run.
TEST_F(ReleaseTool, VerifyDownloadsAsTheProgramDoes) {
  const std::string base = served_file_prefix();
  // Without the server the test fails with a hint on how to run it. It is not skipped, so a run
  // without the peers cannot pass for a full one.
  ASSERT_FALSE(base.empty()) << "run through tests/integration/run-with-peers.sh";
  minisign_keys("maker");
  write_file(at("setup.exe"), "MZ served");
  ASSERT_EQ(tool("sign -s maker.key --version 1.0.0 setup.exe").code, 0);
  // Both entries name the same file and signature, but the second address asks the server to
  // answer with status 404. The backslash keeps the shell from taking the & as the end of the
  // command.
  ASSERT_EQ(tool("manifest --version 1.0.0 -o m.json"
                 " --platform windows-x86_64-nsis " + base + at("setup.exe").string() + " setup.exe.sig"
                 " --platform windows-x86_64 " + base + at("setup.exe").string() + "\\&status=404 setup.exe.sig").code, 0);
  // There is no --local here, so each package is fetched from its address. The failed download
  // makes the code 1 although the other package verifies.
  const Outcome verified = tool("verify -p maker.pub m.json");
  EXPECT_EQ(verified.code, 1);
  EXPECT_NE(verified.out.find("ok      windows-x86_64-nsis "), std::string::npos) << verified.out << verified.err;
  EXPECT_NE(verified.out.find(": `Download request failed with status: 404 Not Found`"), std::string::npos)
      << verified.out;
}

// `verify --endpoints` asks each endpoint on its own with the updater's check, as an installed copy of the
// version given does, and fetches and verifies the package each offers.
TEST_F(ReleaseTool, VerifyEndpointsSaysWhichEndpointAnsweredWhat) {
  const std::string base = served_file_prefix();
  ASSERT_FALSE(base.empty()) << "run through tests/integration/run-with-peers.sh";
  minisign_keys("maker");
  write_file(at("setup.exe"), "MZ served");
  ASSERT_EQ(tool("sign -s maker.key --version 1.0.0 setup.exe").code, 0);
  const std::string package = base + at("setup.exe").string();
  // The manifest has to be written before an endpoint can serve it. `quoted` matters from here on
  // because the address with &status=404 would otherwise be split by the shell.
  ASSERT_EQ(tool("manifest --version 1.0.0 -o m.json --platform windows-x86_64-nsis " + quoted(package) + " setup.exe.sig").code, 0);
  // Both endpoints point at the same manifest file, and only the status differs, so the two report
  // lines can differ for no other reason.
  const std::string good = base + at("m.json").string(), missing = good + "&status=404";
  const auto ask = [&](const std::string& current) {
    return tool("verify --endpoints -p maker.pub --current-version " + current + " --endpoint " + quoted(good) +
                " --endpoint " + quoted(missing));
  };
  // Version 0.9.0 is older than the 1.0.0 on offer, so the first endpoint leads to a download. The
  // code is still 1, because the second endpoint failed.
  const Outcome older = ask("0.9.0");
  EXPECT_EQ(older.code, 1) << older.err;
  // The expected addresses go through `Url` because the report shows them in its serialised form,
  // which may differ from the text passed in. "MZ served" is 9 bytes.
  EXPECT_NE(older.out.find("ok      " + kelvo::net::Url::parse(good)->href() + ": 1.0.0 at " +
                           kelvo::net::Url::parse(package)->href() + " (9 bytes, verified)\n"),
            std::string::npos)
      << older.out;
  EXPECT_NE(older.out.find("FAILED  " + kelvo::net::Url::parse(missing)->href() + ": "), std::string::npos) << older.out;
  // A copy already at 1.0.0 is offered nothing, since an equal version is not newer. Only the text
  // is checked here, because the second endpoint fails in this run too.
  const Outcome current = ask("1.0.0");
  EXPECT_NE(current.out.find(": no release newer than 1.0.0\n"), std::string::npos) << current.out;
}

// One refused command: its arguments, the exit code and a part of the error text. In the tables
// below, 2 goes with an unknown command or missing options, and 1 with input that was read and
// then refused, or a manifest without packages.
struct BadInput {
  std::string arguments;
  int code;
  std::string error;
};

// The maker's one command: one password prompt for every installer, signatures bound to the release, the
// manifest where each endpoint of the build asks for it, the packages under their version, each package
// verified as installed copies verify it.
TEST_F(ReleaseTool, PublishLaysOutACheckedRelease) {
  ASSERT_EQ(tool("keygen -p maker.pub -s maker.key", "orange sky\norange sky\n").code, 0);
  fs::create_directories(at("installers"));
  // Installers with the version records makensis gives them, as the release's are made.
  for (const std::string version : {"0.1.0", "0.2.0"}) {
    write_file(at("installer.nsi"), "Unicode true\nOutFile installers/Kelvo-" + version + "-setup.exe\nVIProductVersion " +
                                        version + ".0\nVIAddVersionKey ProductVersion " + version +
                                        "\nVIAddVersionKey FileVersion " + version + "\nSection\nSectionEnd\n");
    ASSERT_EQ(shell("makensis -V1 installer.nsi").code, 0);
  }
  write_file(at("installers/Kelvo-0.2.0.msi"), "the MSI package");
  // Read before publishing, so the comparison further down shows that the copy laid out under the
  // site has the same bytes.
  const std::string setup = read_file(at("installers/Kelvo-0.2.0-setup.exe"));
  const std::string publish = "publish -s maker.key -p maker.pub --version 0.2.0 --notes 'Faster start'"
                              " --base-url https://updates.example/downloads installers site";
  // One line of input: a second prompt would read nothing and fail.
  const Outcome published = tool(publish, "orange sky\n");
  ASSERT_EQ(published.code, 0) << published.out << published.err;
  // Two packages are signed although the folder holds three, because the 0.1.0 installer belongs
  // to another release. The space after windows-x86_64 again keeps the longer platform name from
  // matching.
  for (const char* step : {"[1/5]", "[2/5] signing 2 package(s)", "[3/5]", "[4/5]", "ok windows-x86_64-nsis",
                           "ok windows-x86_64 ", "[5/5]", "site/updates.example/  ->  https://updates.example/"}) {
    EXPECT_NE(published.out.find(step), std::string::npos) << step << "\n" << published.out;
  }

  const fs::path packages = at("site/updates.example/downloads/0.2.0");
  EXPECT_EQ(read_file(packages / "Kelvo-0.2.0-setup.exe"), setup);
  EXPECT_EQ(read_file(packages / "Kelvo-0.2.0.msi"), "the MSI package");
  EXPECT_FALSE(fs::exists(packages / "Kelvo-0.1.0-setup.exe"));
  // The build's endpoints: each serves the same manifest.
  const fs::path first = at("site/updates.velmarks.com/api/desktop/updates/latest.json");
  const fs::path second = at("site/github.com/velmarks/kelvo-desktop/releases/latest/download/latest.json");
  // `read_file` gives an empty string for a file it cannot open, so two absent manifests would
  // compare as equal below. This check rules that out.
  ASSERT_TRUE(fs::exists(first));
  EXPECT_EQ(read_file(first), read_file(second));
  const Outcome verified = tool("verify -p maker.pub --local " + packages.string() + " " + first.string());
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;

  // Each signature names its file and release, and minisign accepts it.
  const auto manifest = nlohmann::json::parse(read_file(first));
  EXPECT_EQ(manifest["version"], "0.2.0");
  EXPECT_EQ(manifest["notes"], "Faster start");
  const auto signature = kelvo::util::base64_decode(manifest["platforms"]["windows-x86_64-nsis"]["signature"].get<std::string>());
  ASSERT_TRUE(signature);
  // The manifest's value is decoded back into a signature file, because minisign reads only files
  // of its own form.
  write_file(at("setup.sig"), std::string(signature->begin(), signature->end()));
  // The tabs on both sides make these whole fields, so a longer file name or a version such as
  // 0.2.01 would not match.
  EXPECT_NE(read_file(at("setup.sig")).find("\tfile:Kelvo-0.2.0-setup.exe\tversion:0.2.0\t"), std::string::npos);
  EXPECT_EQ(shell("minisign -V -p maker.pub -m " + (packages / "Kelvo-0.2.0-setup.exe").string() + " -x setup.sig").code, 0);

  // Refused: a release without its NSIS installer, an installer of another version, a key installed copies do
  // not trust, an address that is not https.
  minisign_keys("other");
  // The file's name says 0.4.0 while the record inside still says 0.1.0, so the refusal expected
  // below can only come from reading the installer itself.
  fs::copy_file(at("installers/Kelvo-0.1.0-setup.exe"), at("installers/Kelvo-0.4.0-setup.exe"));
  const std::vector<BadInput> refused = {
      {"publish -s maker.key -p maker.pub --version 0.3.0 --base-url https://updates.example/d installers out", 1,
       "installers/Kelvo-0.3.0-setup.exe: no such file"},
      {"publish -s maker.key -p maker.pub --version 0.4.0 --base-url https://updates.example/d installers out", 1,
       "installers/Kelvo-0.4.0-setup.exe: the installer is version 0.1.0, not 0.4.0"},
      {"publish -s maker.key -p other.pub --version 0.2.0 --base-url https://updates.example/d installers out", 1,
       "The signature was created with a different key than the one provided"},
      {"publish -s maker.key -p maker.pub --version 0.2.0 --base-url http://updates.example/d installers out", 1,
       "the base address \"http://updates.example/d\" is not an https URL"},
  };
  for (const auto& c : refused) {
    // The password is supplied to every case, so that none of them fails for want of input before
    // it reaches the error it is meant to show.
    const Outcome outcome = tool(c.arguments, "orange sky\n");
    EXPECT_EQ(outcome.code, c.code) << c.arguments << "\n" << outcome.err;
    EXPECT_NE(outcome.err.find(c.error), std::string::npos) << c.arguments << "\n" << outcome.err;
  }
}

TEST_F(ReleaseTool, BadInputsAreNamed) {
  minisign_keys("maker");
  write_file(at("setup.exe"), "MZ");
  // This signature is recorded for version 1.0.0 and is used by most manifest cases below. The
  // case with --version 1.0.1 depends on that number.
  ASSERT_EQ(tool("sign -s maker.key --version 1.0.0 setup.exe").code, 0);
  write_file(at("broken.json"), "{\"version\": ");
  write_file(at("no-url.json"), R"({"version": "1.0.0", "signature": "c2ln"})");
  write_file(at("not-a-key"), "hello\n");
  // A secret key whose public half no longer belongs to its seed (byte 100 of the file's 158).
  const std::string secret = read_file(at("maker.key"));
  // The key's Base64 lies between the first and the second newline. It is cut out without either,
  // decoded, changed and put back under the same comment line.
  const std::size_t line = secret.find('\n') + 1;
  auto bytes = kelvo::util::base64_decode(secret.substr(line, secret.find('\n', line) - line)).value();
  // Flipping one bit always changes the byte and leaves the length alone, so the file still
  // decodes and only its inner consistency is broken.
  bytes.at(100) ^= 1;
  write_file(at("damaged.key"), secret.substr(0, line) + kelvo::util::base64_encode(bytes) + "\n");
  // A complete and acceptable package option with a leading space, ready to be added to a command.
  // Adding it twice gives the case of a platform named twice.
  const std::string one = " --platform windows-x86_64 https://dl.example/s.exe setup.exe.sig";
  const std::vector<BadInput> cases = {
      {"", 2, "no command given"},
      {"release", 2, "unknown command release"},
      {"keygen -p only.pub", 2, "keygen needs -p and -s"},
      {"keygen -W -p maker.pub -s new.key", 1, "maker.pub: already exists"},
      {"sign -s missing.key --version 1.0.0 setup.exe", 1, "missing.key: no such file"},
      {"sign -s maker.pub --version 1.0.0 setup.exe", 1, "not a secret key file of minisign's format"},
      {"sign -s damaged.key --version 1.0.0 setup.exe", 1, "damaged.key: the secret key file is damaged"},
      {"sign -s maker.key --version 1.0.0 absent.exe", 1, "absent.exe: no such file"},
      {"sign -s maker.key -t 'two\nlines' setup.exe", 1, "the trusted comment must be a single line"},
      {"sign -s maker.key setup.exe", 2, "sign needs either --version or -t"},
      {"sign -s maker.key --version 1.0 setup.exe", 1, "the version \"1.0\" is not a semantic version"},
      {"manifest" + one, 2, "manifest needs --version"},
      {"manifest --version 1.0" + one, 1, "the version \"1.0\" is not a semantic version"},
      {"manifest --version 01.0.0" + one, 1, "is not a semantic version"},
      {"manifest --version 1.0.0", 1, "a release needs at least one package"},
      {"manifest --version 1.0.0 --pub-date yesterday" + one, 1, "\"yesterday\" is not an RFC 3339 date-time"},
      {"manifest --version 1.0.0 --platform windows-x86_64 'not a url' setup.exe.sig", 1,
       "windows-x86_64: the address \"not a url\" is not a URL"},
      {"manifest --version 1.0.0 --platform windows-x86_64 http://dl.example/s.exe setup.exe.sig", 1, "is not https"},
      {"manifest --version 1.0.0 --platform windows-x86_64 https://dl.example/s.exe setup.exe", 1,
       "windows-x86_64: the signature file is not a minisign signature"},
      // The key files given for the signature: neither may end up in a published manifest.
      {"manifest --version 1.0.0 --url https://dl.example/s.exe --signature maker.key", 1,
       "the package: the signature file is not a minisign signature"},
      {"manifest --version 1.0.0 --url https://dl.example/s.exe --signature maker.pub", 1,
       "the package: the signature file is not a minisign signature"},
      {"manifest --version 1.0.0 --platform windows-x64 https://dl.example/s.exe setup.exe.sig", 1,
       "installed copies look up no platform \"windows-x64\": this build's look up \"windows-x86_64-nsis\", then "
       "\"windows-x86_64\""},
      {"manifest --version 1.0.1" + one, 1, "windows-x86_64: the package is signed for version 1.0.0, not 1.0.1"},
      {"manifest --version 1.0.0 --platform windows-x86_64 https://dl.example/s.exe gone.sig", 1, "gone.sig: no such file"},
      {"manifest --version 1.0.0" + one + one, 1, "the platform windows-x86_64 is named twice"},
      {"manifest --version 1.0.0 --url https://dl.example/s.exe", 2, "--url and --signature go together"},
      {"verify -p maker.pub broken.json", 1, "broken.json: the manifest is not JSON"},
      {"verify -p maker.pub no-url.json", 1,
       "the program would refuse this manifest: the `url` field was not set on the updater response"},
      {"verify -p maker.pub absent.json", 1, "absent.json: no such file"},
  };
  // No case is given any input, and the command line is printed with a failed check, since the
  // table's rows share these two checks.
  for (const auto& c : cases) {
    const Outcome outcome = tool(c.arguments);
    EXPECT_EQ(outcome.code, c.code) << c.arguments << "\n" << outcome.err;
    EXPECT_NE(outcome.err.find(c.error), std::string::npos) << c.arguments << "\n" << outcome.err;
  }

  // A key file that is no minisign public key: every package fails with the program's own text.
  ASSERT_EQ(tool("manifest --version 1.0.0 --url https://dl.example/setup.exe --signature setup.exe.sig -o m.json").code, 0);
  // The manifest is in the flat form and has no platform names, so the report line shows (every
  // platform) in their place. The folder . holds setup.exe, which leaves the key as the only thing
  // wrong.
  const Outcome bad_key = tool("verify -p not-a-key --local . m.json");
  EXPECT_EQ(bad_key.code, 1);
  EXPECT_NE(bad_key.out.find("FAILED  (every platform) https://dl.example/setup.exe: Invalid encoding in minisign data"),
            std::string::npos)
      << bad_key.out;
}

}  // namespace
