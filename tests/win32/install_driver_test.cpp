// Installations as the program does them, with the real ShellExecuteW start and the real exit: each runs in
// a child copy of this program (started with --install-child, or --download-child to fetch and verify the
// package from the loopback peers' HTTPS server first), which must end with 0 after starting the installer.
// The installers are a stand-in program that records how it was started, and Wine's msiexec with a tiny
// package; the downloaded ones are signed by the minisign tool on the build host.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <msi.h>
#include <shellapi.h>
#include <zip.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.hpp"
#include "platform/shell_execute_error.hpp"
#include "platform/wide_text.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "util/base64.hpp"
#include "read_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelvo::platform::narrow;
using kelvo::platform::widen;
using Texts = std::vector<std::string>;

constexpr char app_version[] = "1.0.0";
// Own arguments the child claims to have been started with: they reach the installer through the rules.
const Texts own_arguments = {"--minimized", "two words", "/slash", R"(C:\dir with blank\)"};

// Build paths are host paths; Wine shows the host's root as drive Z:.
fs::path host_path(std::string path) {
  if (path.starts_with('/')) path = "Z:" + path;
  return fs::path(widen(path));
}

std::string utf8(const fs::path& path) { return narrow(path.wstring()); }

using kelvo::testing::read_file;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return fs::path(std::wstring(buffer, length));
}

// What the children install with: the app's name and the program's own arguments.
kelvo::updater::UpdateContext context_of(const std::wstring& app_name) {
  kelvo::updater::UpdateContext context;
  context.app_name = narrow(app_name);
  context.own_arguments = [] { return own_arguments; };
  return context;
}

// Child mode: install the package file for real, with SYSTEMROOT set to `system_root` when given. Returns
// only when the installation failed.
int install_child(const std::wstring& package_file, const std::wstring& app_name,
                  const wchar_t* system_root) {
  // Wine sets SYSTEMROOT afresh in every new process, so the child sets it for itself.
  if (system_root != nullptr) SetEnvironmentVariableW(L"SYSTEMROOT", system_root);
  const std::string bytes = read_file(package_file);
  kelvo::updater::PendingUpdate update;
  update.version = app_version;
  const auto result = kelvo::updater::install_package(
      context_of(app_name), update, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      kelvo::updater::system_handover([] { std::fputs("before exit\n", stderr); }));
  std::fprintf(stderr, "installation failed: %s\n", result ? "returned" : result.error().message.c_str());
  return 3;
}

// Child mode: download the package from `url`, accept it only with `signature_file` verifying against
// `key_file` (both minisign files), then install it as above.
int download_child(const std::wstring& url, const std::wstring& app_name, const std::wstring& signature_file,
                   const std::wstring& key_file, const wchar_t* system_root) {
  if (system_root != nullptr) SetEnvironmentVariableW(L"SYSTEMROOT", system_root);
  kelvo::updater::PendingUpdate update;
  update.download_url = kelvo::net::Url::parse(narrow(url)).value();
  update.signature = kelvo::util::base64_encode(read_file(signature_file));
  update.version = app_version;
  auto context = context_of(app_name);
  context.settings.pubkey = kelvo::util::base64_encode(read_file(key_file));
  std::size_t received = 0;
  const auto package = kelvo::updater::download_package(
      context.settings, update, std::nullopt, std::nullopt,
      {.on_chunk = [&](std::size_t length, std::optional<std::uint64_t>) { received += length; }});
  if (!package) {
    std::fprintf(stderr, "download failed: %s\n", package.error().message.c_str());
    return 4;
  }
  std::fprintf(stderr, "downloaded and verified %zu bytes\n", received);
  const auto result = kelvo::updater::install_package(context, update, package->bytes());
  std::fprintf(stderr, "installation failed: %s\n", result ? "returned" : result.error().message.c_str());
  return 3;
}

// Runs the child with `mode` and its arguments and returns its exit code. With `error_output`, what the
// child writes to its standard error goes to that file.
std::optional<DWORD> run_child(const std::wstring& mode, const std::vector<std::wstring>& arguments,
                               const fs::path& error_output = {}) {
  wchar_t self[4096];
  GetModuleFileNameW(nullptr, self, 4096);
  std::wstring command = L"\"" + std::wstring(self) + L"\" " + mode;
  for (const auto& argument : arguments) command += L" \"" + argument + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE error_file = INVALID_HANDLE_VALUE;
  if (!error_output.empty()) {
    SECURITY_ATTRIBUTES inherited{.nLength = sizeof inherited, .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
    error_file = CreateFileW(error_output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (error_file == INVALID_HANDLE_VALUE) return std::nullopt;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = error_file;
  }
  PROCESS_INFORMATION process{};
  const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, error_file != INVALID_HANDLE_VALUE,
                                      0, nullptr, nullptr, &startup, &process);
  if (error_file != INVALID_HANDLE_VALUE) CloseHandle(error_file);
  if (!created) return std::nullopt;
  CloseHandle(process.hThread);
  std::optional<DWORD> code;
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    code = exit_code;
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return code;
}

std::optional<DWORD> run_child(const fs::path& package, const std::string& app_name,
                               const std::optional<fs::path>& system_root = std::nullopt) {
  std::vector<std::wstring> arguments = {package.wstring(), widen(app_name)};
  if (system_root) arguments.push_back(system_root->wstring());
  return run_child(L"--install-child", arguments);
}

// Waits for a file that another process writes; the installer runs after the child has gone.
bool wait_for_file(const fs::path& path) {
  for (int i = 0; i < 1200; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

struct Record {
  std::string program;
  std::string command_line;
  Texts arguments;
};

Record read_record(const fs::path& path) {
  std::istringstream in(read_file(path));
  Record record;
  std::getline(in, record.program);
  std::getline(in, record.command_line);
  for (std::string line; std::getline(in, line);) record.arguments.push_back(line);
  return record;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class WindowsInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    app_name_ = "Kelvo Driver " + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    scratch_ = temp_folder() / widen("kelvo-install-driver-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(scratch_);
    record_ = scratch_ / "record.txt";
    fs::remove(record_);
    SetEnvironmentVariableW(L"KELVO_TEST_INSTALLER_RECORD", record_.c_str());
    installer_ = read_file(host_path(KELVO_TEST_INSTALLER));
    ASSERT_TRUE(installer_.starts_with("MZ"));
  }

  void TearDown() override {
    SetEnvironmentVariableW(L"KELVO_TEST_INSTALLER_RECORD", nullptr);
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
    for (const auto& folder : update_folders()) fs::remove_all(folder, ignored);
  }

  // The folders this test's installations made in the user's temporary folder.
  std::vector<fs::path> update_folders() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temp_folder())) {
      if (utf8(entry.path().filename()).starts_with(app_name_ + "-")) folders.push_back(entry.path());
    }
    return folders;
  }

  // Installs the package in a child, which must exit with 0; returns the one folder it made.
  fs::path install(const std::string& package, const std::optional<fs::path>& system_root = std::nullopt) {
    const fs::path file = scratch_ / "package.bin";
    write_file(file, package);
    return made_folder(run_child(file, app_name_, system_root));
  }

  // Downloads the fixture `file` from the peers' HTTPS server in a child that verifies and installs it.
  std::optional<DWORD> download_and_install(const std::string& file, const std::string& signature,
                                            const std::optional<fs::path>& system_root = std::nullopt) {
    const auto peers = kelvo::platform::environment_variable("KELVO_TEST_PEERS");
    if (!peers) {
      ADD_FAILURE() << "run this driver through tests/integration/run-with-peers.sh";
      return std::nullopt;
    }
    const int port = std::stoi(std::regex_replace(*peers, std::regex(R"(.*"trusted": *(\d+).*)"), "$1"));
    const std::string fixtures = KELVO_DOWNLOAD_FIXTURES;
    const std::string url = "https://localhost:" + std::to_string(port) + "/package?file=" + fixtures + "/" + file;
    std::vector<std::wstring> arguments = {widen(url), widen(app_name_), host_path(fixtures + "/" + signature).wstring(),
                                           host_path(fixtures + "/key.pub").wstring()};
    if (system_root) arguments.push_back(system_root->wstring());
    return run_child(L"--download-child", arguments);
  }

  // The one folder an installation that ended with `code` made.
  fs::path made_folder(std::optional<DWORD> code) {
    EXPECT_EQ(code, std::optional<DWORD>(0));
    const auto folders = update_folders();
    EXPECT_EQ(folders.size(), 1u);
    if (folders.empty()) return {};
    const std::regex name(std::regex_replace(app_name_, std::regex(R"([.^$|()\[\]{}*+?\\-])"), R"(\$&)") +
                          R"(-1\.0\.0-updater-[A-Za-z0-9]{6})");
    EXPECT_TRUE(std::regex_match(utf8(folders[0].filename()), name)) << utf8(folders[0]);
    return folders[0];
  }

  Record recorded() {
    EXPECT_TRUE(wait_for_file(record_)) << "the installer did not run";
    return read_record(record_);
  }

  std::string app_name_;
  fs::path scratch_;
  fs::path record_;
  std::string installer_;
};

const Texts nsis_arguments = {"/P",          "/R",        "/UPDATE", "/ARGS",
                              "--minimized", "two words", "/slash",  R"(C:\dir with blank\)"};
const char nsis_parameters[] =
    R"(/P /R /UPDATE /ARGS --minimized "two words" "/slash" "C:\dir with blank\\")";

TEST_F(WindowsInstallation, PlainExecutableIsStartedWithItsSwitches) {
  const fs::path folder = install(installer_);
  const Record record = recorded();
  EXPECT_EQ(lower(record.program), lower(utf8(folder / widen(app_name_ + "-1.0.0-installer.exe"))));
  EXPECT_TRUE(record.command_line.ends_with(std::string(" ") + nsis_parameters)) << record.command_line;
  EXPECT_EQ(record.arguments, nsis_arguments);
}

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries, const fs::path& file) {
  fs::remove(file);
  int error = 0;
  zip_t* archive = zip_open(utf8(file).c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    zip_file_add(archive, name.c_str(), zip_source_buffer(archive, content.data(), content.size(), 0), 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  return read_file(file);
}

TEST_F(WindowsInstallation, ZipWithSetupExeIsUnpackedAndStarted) {
  const fs::path folder =
      install(zip_of({{"readme.txt", "read me"}, {"setup.exe", installer_}}, scratch_ / "p.zip"));
  const Record record = recorded();
  EXPECT_EQ(lower(record.program), lower(utf8(folder / "setup.exe")));
  EXPECT_EQ(record.arguments, nsis_arguments);
  EXPECT_EQ(read_file(folder / "readme.txt"), "read me");
}

// SYSTEMROOT decides which msiexec runs: here a folder whose System32\msiexec.exe is the stand-in.
TEST_F(WindowsInstallation, MsiPackageGoesToSystemRootsMsiexec) {
  const fs::path root = scratch_ / "Fake Windows";
  fs::create_directories(root / "System32");
  write_file(root / "System32" / "msiexec.exe", installer_);
  const fs::path folder = install(read_file(host_path(KELVO_TEST_MSI)), root);

  const Record record = recorded();
  const std::string msi = utf8(folder / widen(app_name_ + "-1.0.0-installer.msi"));
  EXPECT_EQ(lower(record.program), lower(utf8(root / "System32" / "msiexec.exe")));
  const std::string parameters = "/i \"" + msi +
                                 R"(" /passive /promptrestart AUTOLAUNCHAPP=True )"
                                 R"(LAUNCHAPPARGS="--minimized ""two words"" /slash ""C:\dir with blank\\""")";
  EXPECT_TRUE(record.command_line.ends_with(" " + parameters)) << record.command_line;
  EXPECT_EQ(record.arguments.at(1), msi);
}

// Runs a command line and waits for it to end.
void run_and_wait(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return;
  }
  WaitForSingleObject(process.hProcess, 120000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Wine's own msiexec, named through the real SYSTEMROOT, installs the package: its file appears. The
// package's fixed product code lets the test remove it before and after, leaving the system as it was.
TEST_F(WindowsInstallation, MsiPackageIsInstalledBySystemMsiexec) {
  wchar_t system_root[MAX_PATH];
  ASSERT_GT(GetEnvironmentVariableW(L"SYSTEMROOT", system_root, MAX_PATH), 0u);
  const fs::path msiexec = fs::path(system_root) / "System32" / "msiexec.exe";
  ASSERT_TRUE(fs::exists(msiexec));
  const wchar_t product_code[] = L"{3D5E7C1A-9B2F-4E6D-8C0A-1F2E3D4C5B6A}";
  const std::wstring uninstall = L"\"" + msiexec.wstring() + L"\" /x " + product_code + L" /qn";
  run_and_wait(uninstall);
  std::vector<fs::path> targets;
  for (const wchar_t* variable : {L"ProgramFiles", L"ProgramFiles(x86)"}) {
    wchar_t folder[MAX_PATH];
    if (GetEnvironmentVariableW(variable, folder, MAX_PATH) == 0) continue;
    targets.push_back(fs::path(folder) / "KelvoInstallTest" / "payload.txt");
    std::error_code ignored;
    fs::remove(targets.back(), ignored);
  }
  ASSERT_FALSE(targets.empty());
  install(read_file(host_path(KELVO_TEST_MSI)));
  // Installed means: the file is in place and the product is registered, so msiexec is done with it.
  const auto installed = [&] {
    bool file = false;
    for (const auto& target : targets) file = file || fs::exists(target);
    return file && MsiQueryProductStateW(product_code) == INSTALLSTATE_DEFAULT;
  };
  for (int i = 0; i < 1200 && !installed(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(installed()) << "msiexec did not install the package";
  run_and_wait(uninstall);
}

TEST_F(WindowsInstallation, DownloadedPackagesAreVerifiedUnpackedAndStarted) {
  const fs::path plain = made_folder(download_and_install("installer.exe", "installer.exe.minisig"));
  Record record = recorded();
  EXPECT_EQ(lower(record.program), lower(utf8(plain / widen(app_name_ + "-1.0.0-installer.exe"))));
  EXPECT_EQ(record.arguments, nsis_arguments);
  EXPECT_EQ(lower(utf8(plain.parent_path())), lower(utf8(temp_folder().parent_path())))
      << "the folder is made in GetTempPathW's folder";

  std::error_code ignored;
  fs::remove_all(plain, ignored);
  fs::remove(record_);
  const fs::path zipped = made_folder(download_and_install("package.zip", "package.zip.minisig"));
  record = recorded();
  EXPECT_EQ(lower(record.program), lower(utf8(zipped / "setup.exe")));
  EXPECT_EQ(record.arguments, nsis_arguments);
}

TEST_F(WindowsInstallation, DownloadedMsiGoesToSystemRootsMsiexec) {
  const fs::path root = scratch_ / "Fake Windows";
  fs::create_directories(root / "System32");
  write_file(root / "System32" / "msiexec.exe", installer_);
  const fs::path folder = made_folder(download_and_install("package.msi", "package.msi.minisig", root));
  const Record record = recorded();
  EXPECT_EQ(lower(record.program), lower(utf8(root / "System32" / "msiexec.exe")));
  EXPECT_EQ(record.arguments.at(0), "/i");
  EXPECT_EQ(record.arguments.at(1), utf8(folder / widen(app_name_ + "-1.0.0-installer.msi")));
}

// A package signed by another key is refused before anything is written or started.
TEST_F(WindowsInstallation, DownloadWithAForeignSignatureInstallsNothing) {
  EXPECT_EQ(download_and_install("installer.exe", "installer.exe.other.sig"), std::optional<DWORD>(4));
  EXPECT_TRUE(update_folders().empty());
  EXPECT_FALSE(fs::exists(record_));
}

// Failures leave the child running: it reports them and ends on its own with 3.
TEST_F(WindowsInstallation, FailureDoesNotExit) {
  const fs::path file = scratch_ / "package.bin";
  write_file(file, "PK\x03\x05 not a package");
  EXPECT_EQ(run_child(file, app_name_), std::optional<DWORD>(3));
  EXPECT_TRUE(update_folders().empty());
  EXPECT_FALSE(fs::exists(record_));
}

// An installer that ShellExecuteW cannot start (msiexec in a Windows folder that is not there): the
// installation fails with the system's text, before the clean-up, and the child goes on to end by itself.
TEST_F(WindowsInstallation, InstallerThatCannotStartIsReported) {
  const fs::path missing_root = scratch_ / "No Windows";
  const fs::path file = scratch_ / "package.bin";
  write_file(file, read_file(host_path(KELVO_TEST_MSI)));
  const fs::path output = scratch_ / "child-errors.txt";
  EXPECT_EQ(run_child(L"--install-child", {file.wstring(), widen(app_name_), missing_root.wstring()}, output),
            std::optional<DWORD>(3));
  std::string written = read_file(output);
  while (!written.empty() && (written.back() == '\n' || written.back() == '\r')) written.pop_back();
  const std::string prefix = "installation failed: ";
  EXPECT_TRUE(written == prefix + kelvo::platform::system_error_text(ERROR_FILE_NOT_FOUND) ||
              written == prefix + kelvo::platform::system_error_text(ERROR_PATH_NOT_FOUND))
      << written;
  EXPECT_EQ(update_folders().size(), 1u) << "the package stays where it was written";
  EXPECT_FALSE(fs::exists(record_));
}

// A result without a last error still names the error it stands for.
TEST(ShellExecuteError, ResultCodesAsSystemErrors) {
  struct ShellResult {
    std::intptr_t result;
    unsigned long last_error;
    unsigned long error;
  };
  const ShellResult cases[] = {
      {SE_ERR_PNF, ERROR_SUCCESS, ERROR_PATH_NOT_FOUND},
      {SE_ERR_ACCESSDENIED, ERROR_CANCELLED, ERROR_CANCELLED},  // the last error says more: the user said no
      {0, ERROR_SUCCESS, ERROR_NOT_ENOUGH_MEMORY},
      {SE_ERR_SHARE, ERROR_SUCCESS, ERROR_SHARING_VIOLATION},
      {SE_ERR_NOASSOC, ERROR_SUCCESS, ERROR_NO_ASSOCIATION},
      {SE_ERR_ASSOCINCOMPLETE, ERROR_SUCCESS, ERROR_NO_ASSOCIATION},
      {SE_ERR_DDEBUSY, ERROR_SUCCESS, ERROR_DDE_FAIL},
      {SE_ERR_DLLNOTFOUND, ERROR_SUCCESS, ERROR_DLL_NOT_FOUND},
  };
  for (const auto& [result, last_error, error] : cases) {
    EXPECT_EQ(kelvo::platform::shell_execute_error(result, last_error), error) << result << " / " << last_error;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 4 && std::wstring(argv[1]) == L"--install-child") {
    return install_child(argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
  }
  if (argc >= 6 && std::wstring(argv[1]) == L"--download-child") {
    return download_child(argv[2], argv[3], argv[4], argv[5], argc > 6 ? argv[6] : nullptr);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
