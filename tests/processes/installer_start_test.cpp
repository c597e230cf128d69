// Installations that start real programs: the unpacked installer and msiexec stand-ins run as processes,
// and archives come from the zip tool itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installation_fixture.hpp"
#include "wait_until.hpp"
#include "platform/environment.hpp"
#include "updater/install.hpp"

namespace {

using namespace kelvo::testing;
using namespace kelvo::updater;

// The Linux start: the unpacked installer is made executable and gets its parameters split as a Windows
// program's runtime would split them; a bare msiexec.exe is looked up on PATH, also without its suffix.
class LinuxStart : public Installation {
 protected:
  // A stand-in installer: writes its arguments, one per line, to `record` once it runs.
  std::string recorder() const {
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record_.string() + ".part' && mv '" + record_.string() +
           ".part' '" + record_.string() + "'\n";
  }

  Texts recorded_arguments() {
    kelvo::test::wait_until([&] { return fs::exists(record_); }, std::chrono::seconds(60));
    std::ifstream in(record_);
    Texts lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  UpdaterResult<void> install_and_start(const Bytes& package) {
    return install_package(context_, update_, package,
                           InstallHandover{.start = system_handover().start,
                                           .before_exit = before_exit_,
                                           .exit = [this](int code) { journal_.push_back("exit " + std::to_string(code)); }});
  }

  fs::path record_ = fs::temp_directory_path() / ("kelvo-linux-start-" + std::to_string(::getpid()) + ".txt");
};

TEST_F(LinuxStart, UnpackedInstallerRunsWithTheSplitArguments) {
  fs::remove(record_);
  set_own_arguments({"two words", "/slash", R"(end\)", R"(say "hi")", ""});
  ASSERT_TRUE(install_and_start(make_zip({{"setup.exe", recorder()}}, scratch_)));
  EXPECT_EQ(journal_, (Texts{"before exit", "exit 0"}));
  EXPECT_EQ(recorded_arguments(),
            (Texts{"/P", "/R", "/UPDATE", "/ARGS", "two words", "/slash", R"(end\)", R"(say "hi")", ""}));
  fs::remove(record_);
}

TEST_F(LinuxStart, MsiexecIsFoundOnPath) {
  fs::remove(record_);
  const fs::path tools = scratch_ / "tools";
  fs::create_directories(tools);
  std::ofstream(tools / "msiexec") << recorder();
  fs::permissions(tools / "msiexec", fs::perms::owner_all);
  const std::string saved_path = kelvo::platform::environment_variable("PATH").value_or("");
  kelvo::platform::set_environment_variable("PATH", tools.string() + ":" + saved_path);
  set_own_arguments({"-x=a b"});
  const auto result = install_and_start({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
  kelvo::platform::set_environment_variable("PATH", saved_path);
  ASSERT_TRUE(result);
  const fs::path msi = update_folder() / "Kelvo Test-1.2.3-beta.1-installer.msi";
  EXPECT_EQ(recorded_arguments(), (Texts{"/i", msi.string(), "/passive", "/promptrestart",
                                         "AUTOLAUNCHAPP=True", R"(LAUNCHAPPARGS=-x="a b")"}));
  fs::remove(record_);
}

// What the system refuses to start is the answer, with its text; nothing is cleaned up and nobody exits.
TEST_F(LinuxStart, RefusedStartsGiveTheSystemsText) {
  const std::string saved_path = kelvo::platform::environment_variable("PATH").value_or("");
  struct Refusal {
    const char* name;
    Bytes package;
    int error;
  };
  const Refusal cases[] = {
      {"a file that is no program", make_zip({{"setup.exe", "this is no program\n"}}, scratch_), ENOEXEC},
      {"no msiexec on PATH", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, ENOENT},
  };
  kelvo::platform::set_environment_variable("PATH", utf8(scratch_ / "empty"));
  for (const auto& [name, package, error] : cases) {
    SCOPED_TRACE(name);
    journal_.clear();
    const auto result = install_and_start(package);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdaterErrorKind::InstallerStart);
    EXPECT_EQ(result.error().message, std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
    EXPECT_TRUE(journal_.empty()) << journal_.front();
  }
  kelvo::platform::set_environment_variable("PATH", saved_path);
}

// Archives made by the zip tool itself: its symbolic links (--symlinks) are refused like ours.
TEST_F(Installation, ArchivesOfTheZipTool) {
  const fs::path content = scratch_ / "content";
  fs::create_directories(content);
  std::ofstream(content / "setup.exe") << "MZ";
  fs::create_symlink("/etc/passwd", content / "passwd.exe");
  const auto zip_with = [&](const char* options, const char* names) {
    const fs::path archive = scratch_ / "tool.zip";
    fs::remove(archive);
    const std::string command =
        "cd '" + content.string() + "' && zip -q " + options + " '" + archive.string() + "' " + names;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(archive, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };

  const auto linked = install(zip_with("--symlinks", "setup.exe passwd.exe"));
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, "invalid Zip archive: entry passwd.exe is a symbolic link");

  fs::remove_all(temp_);
  fs::create_directories(temp_);
  ASSERT_TRUE(install(zip_with("", "setup.exe")));
  EXPECT_EQ(started_->file, utf8(update_folder() / "setup.exe"));
}

}  // namespace
