#pragma once

// Whole installations of update packages into a temporary folder of their own, with the installer's start
// and the program's exit caught: shared by the unit tests and the tests that start real installers.

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "updater/install.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kelvo::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

// `u8string` returns a string of `char8_t` from C++20 on, which does not convert to `std::string`,
// hence the copy.
inline std::string utf8(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline void unset_environment_variable(const char* name) {
#ifdef _WIN32
  // Each byte is widened by itself, which is right for ASCII names only. The null value removes
  // the variable.
  SetEnvironmentVariableW(std::wstring(name, name + std::strlen(name)).c_str(), nullptr);
#else
  ::unsetenv(name);
#endif
}

#ifdef _WIN32
inline constexpr char temp_variable[] = "TMP";
#else
inline constexpr char temp_variable[] = "TMPDIR";
#endif

// For a Link the content is the path it points to; for a Folder the content is ignored.
struct ZipEntry {
  std::string name;
  std::string content;
  enum Type { File, Folder, Link } type = File;
};

// A real archive written by libzip (names are stored as given, which the zip tool would clean).
inline Bytes make_zip(const std::vector<ZipEntry>& entries, const fs::path& scratch) {
  const fs::path file = scratch / "archive.zip";
  // ZIP_EXCL refuses an existing file, so the archive of an earlier call has to go first.
  fs::remove(file);
  int error = 0;
  zip_t* archive = zip_open(utf8(file).c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  EXPECT_NE(archive, nullptr) << "libzip error " << error;
  for (const ZipEntry& entry : entries) {
    zip_int64_t index = -1;
    if (entry.type == ZipEntry::Folder) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The final 0 leaves the buffer with the caller. libzip reads it only in `zip_close`, so
      // `entries` must stay unchanged until then.
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    EXPECT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
    if (entry.type == ZipEntry::Link) {
      // The Unix mode sits in the upper 16 bits: 0120777 marks a symbolic link, giving 0xA1FF0000.
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       0120777u << 16);
    }
  }
  EXPECT_EQ(zip_close(archive), 0);
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8(entry.path().filename()));
  return names;
}

class Installation : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter = 0;
#ifdef _WIN32
    const auto pid = GetCurrentProcessId();
#else
    const auto pid = ::getpid();
#endif
    root_ = fs::temp_directory_path() /
            ("kelvo-install-test-" + std::to_string(pid) + "-" + std::to_string(++counter));
    fs::remove_all(root_);
    temp_ = root_ / "temp";
    scratch_ = root_ / "scratch";
    fs::create_directories(temp_);
    fs::create_directories(scratch_);
    saved_temp_ = kelvo::platform::environment_variable(temp_variable);
    saved_system_root_ = kelvo::platform::environment_variable("SYSTEMROOT");
    kelvo::platform::set_environment_variable(temp_variable, utf8(temp_));
    unset_environment_variable("SYSTEMROOT");

    context_.app_name = "Kelvo Test";
    update_.version = "1.2.3-beta.1";
    set_own_arguments({"--minimized"});
    before_exit_ = [this] { journal_.push_back("before exit"); };
  }

  void TearDown() override {
    if (saved_temp_) {
      kelvo::platform::set_environment_variable(temp_variable, *saved_temp_);
    } else {
      unset_environment_variable(temp_variable);
    }
    if (saved_system_root_) kelvo::platform::set_environment_variable("SYSTEMROOT", *saved_system_root_);
    std::error_code ignored;
    // The error code keeps a file that cannot be deleted from throwing here.
    fs::remove_all(root_, ignored);
  }

  void set_own_arguments(Texts arguments) {
    context_.own_arguments = [arguments = std::move(arguments)] { return arguments; };
  }

  updater::UpdaterResult<void> install(const Bytes& package) {
    return updater::install_package(
        context_, update_, package,
        updater::InstallHandover{
            .start =
                [this](const updater::InstallerCommand& command) -> Result<void> {
                  journal_.push_back("start");
                  if (refused_start_) return fail(*refused_start_);
                  started_ = command;
                  return {};
                },
            .before_exit = before_exit_,
            .exit = [this](int code) { journal_.push_back("exit " + std::to_string(code)); },
        });
  }

  // The one folder the installation made, checked against its naming rule.
  fs::path update_folder() {
    const auto names = names_in(temp_);
    EXPECT_EQ(names.size(), 1u);
    if (names.empty()) return {};
    // A name that fits is Kelvo Test-1.2.3-beta.1-updater-a1B2c3, built from the values given in
    // `SetUp`.
    EXPECT_TRUE(
        std::regex_match(names[0], std::regex(R"(Kelvo Test-1\.2\.3-beta\.1-updater-[A-Za-z0-9]{6})")))
        << names[0];
    return temp_ / names[0];
  }

  // An empty journal also means that neither the callback before the exit nor the exit itself was
  // called.
  void expect_not_started() {
    EXPECT_TRUE(journal_.empty());
    EXPECT_FALSE(started_);
  }

  fs::path root_, temp_, scratch_;
  std::optional<std::string> saved_temp_, saved_system_root_;
  updater::UpdateContext context_;
  updater::PendingUpdate update_;
  std::function<void()> before_exit_;
  std::vector<std::string> journal_;
  std::optional<updater::InstallerCommand> started_;
  std::optional<std::string> refused_start_;  // the system's text when the start is to fail
};

}  // namespace kelvo::testing
