// One whole update cycle under Wine, as a user meets it: Kelvo 0.1.0 installed by its own NSIS installer,
// a 0.2.0 release signed and described by kelvo-release and published on a loopback HTTPS feed, the update
// run with the installed program's own build settings (check, download with progress, verification, the
// installer started with the updater's switches, exit 0), then the installer replacing the program and
// starting it again with its arguments. A tampered package, a package signed by another key, the signed
// 0.1.0 installer offered as 0.2.0 and an unreachable feed must each leave 0.1.0 installed and working.
//
// This driver is built with the same settings as the installed 0.1.0 (updater block, maker's key, version),
// and runs the update in a child copy of itself (KELVO_CYCLE_REPORT set), whose own arguments are the ones
// the restarted program must receive. Without a web view runtime the restarted program shows the
// missing-runtime dialog and ends with 101 once it is closed.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they need.
#include <msi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "startup.hpp"
#include "platform/environment.hpp"
#include "platform/wide_text.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "updater/installer_command_line.hpp"
#include "updater/updater_settings.hpp"
#include "wait_until.hpp"
#include "read_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelvo::platform::narrow;
using kelvo::platform::widen;

constexpr wchar_t uninstall_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvo";
// The registry entry through which the program finds an installed web view runtime (per user).
constexpr wchar_t runtime_key[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr char platform_key[] = "windows-x86_64-nsis";
// The program's own arguments in the update: they must reach the restarted program.
constexpr wchar_t own_arguments[] = LR"(--panel "two words" "/slash")";

// Exit codes of the update child when the update stops before the installer is started.
constexpr DWORD check_failed = 2;
constexpr DWORD install_failed = 3;
constexpr DWORD download_failed = 4;

// Build paths are host paths; Wine shows the host's root as drive Z:.
fs::path host_path(std::string path) {
  if (path.starts_with('/')) path = "Z:" + path;
  return fs::path(widen(path));
}

using kelvo::testing::read_file;

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::wstring in_quotes(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

// --- the update child ---------------------------------------------------------------------------------------

// What the installed 0.1.0 does when its page asks for the update, with its build settings; returns only
// when the update stopped (the installation exits with 0 itself).
int update_child(const fs::path& report_file) {
  std::ofstream report(report_file, std::ios::binary);
  const auto context = kelvo::make_application_context(kelvo::config::build_overrides());
  if (!context) {
    report << "context: " << context.error().message << "\n";
    return check_failed;
  }
  const auto settings = kelvo::updater::load_updater_settings(context->config.plugins.at("updater"));
  if (!settings) {
    report << "settings: " << settings.error().message << "\n";
    return check_failed;
  }
  const auto update_context = std::make_shared<const kelvo::updater::UpdateContext>(
      kelvo::updater::make_update_context(*settings, context->package_info));
  auto prepared = kelvo::updater::prepare_check({}, update_context);
  if (!prepared) {
    report << "check: " << prepared.error().message << "\n";
    return check_failed;
  }
  const auto outcome = kelvo::updater::run_check(*prepared);
  if (!outcome || !*outcome) {
    report << "check: " << (outcome ? "no update" : outcome.error().message) << "\n";
    return check_failed;
  }
  const kelvo::updater::PendingUpdate& update = **outcome;
  report << "found " << update.version << " over " << update.current_version << "\n";

  std::uint64_t chunks = 0, received = 0;
  bool finished = false;
  const auto package = kelvo::updater::download_package(
      update_context->settings, update, std::nullopt, std::nullopt,
      {.on_chunk =
           [&](std::size_t length, std::optional<std::uint64_t>) {
             ++chunks;
             received += length;
           },
       .on_finish = [&] { finished = true; }});
  if (!package) {
    report << "download: " << package.error().message << "\n";
    return download_failed;
  }
  report << "downloaded " << received << " bytes in " << chunks << " chunks" << (finished ? ", finished" : "") << "\n";
  report.close();
  const auto installed = kelvo::updater::install_package(*update_context, update, package->bytes());
  std::ofstream(report_file, std::ios::binary | std::ios::app)
      << "install: " << (installed ? "returned" : installed.error().message) << "\n";
  return install_failed;
}

// --- processes ----------------------------------------------------------------------------------------------

struct Finished {
  DWORD code = 0;
  std::string output;  // standard output and standard error together
};

// Runs a command line to its end, with its output collected.
std::optional<Finished> run(std::wstring command, std::chrono::milliseconds limit = 120s) {
  SECURITY_ATTRIBUTES inheritable{.nLength = sizeof(SECURITY_ATTRIBUTES), .lpSecurityDescriptor = nullptr, .bInheritHandle = TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return std::nullopt;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                &process);
  if (!started) {
    // Under Wine on a loaded machine a start can fail once on its own; a second failure is the test's.
    std::fprintf(stderr, "starting a step failed (error %lu); trying once more\n", GetLastError());
    Sleep(500);
    started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  }
  CloseHandle(write_end);
  if (!started) {
    CloseHandle(read_end);
    return std::nullopt;
  }
  std::string output;
  std::thread reader([&] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
  });
  std::optional<Finished> result;
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
    result = Finished{};
    GetExitCodeProcess(process.hProcess, &result->code);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  reader.join();
  if (result) result->output = std::move(output);
  CloseHandle(read_end);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

fs::path self() {
  wchar_t path[4096];
  GetModuleFileNameW(nullptr, path, 4096);
  return path;
}

// The text a process was started with, read from its environment block.
std::optional<std::wstring> command_line_of(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  ULONG length = 0;
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0) return std::nullopt;
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
      !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr)) {
    return std::nullopt;
  }
  std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
  if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, text.data(), parameters.CommandLine.Length, nullptr)) {
    return std::nullopt;
  }
  return text;
}

// A running copy of `program`, found by its visible window titled "Error" (the missing-runtime dialog).
struct RunningProgram {
  HANDLE process = nullptr;
  HWND dialog = nullptr;
  std::wstring command_line;
};

std::optional<RunningProgram> wait_for_runtime_dialog(const fs::path& program, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, L"Error"); window != nullptr;
         window = FindWindowExW(nullptr, window, nullptr, L"Error")) {
      DWORD id = 0;
      GetWindowThreadProcessId(window, &id);
      HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, id);
      if (process == nullptr) continue;
      wchar_t image[4096];
      DWORD size = 4096;
      std::error_code ignored;
      if (IsWindowVisible(window) && QueryFullProcessImageNameW(process, 0, image, &size) &&
          fs::equivalent(fs::path(image), program, ignored)) {
        return RunningProgram{process, window, command_line_of(process).value_or(L"")};
      }
      CloseHandle(process);
    }
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// Closes the dialog as the keyboard would (Esc to its OK button) and returns the program's exit code.
std::optional<DWORD> close_dialog(RunningProgram& program) {
  HWND focused = GetDlgItem(program.dialog, IDOK);
  if (focused == nullptr) focused = program.dialog;
  PostMessageW(focused, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(focused, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  std::optional<DWORD> code;
  if (WaitForSingleObject(program.process, 30000) == WAIT_OBJECT_0) {
    DWORD exit_code = 0;
    GetExitCodeProcess(program.process, &exit_code);
    code = exit_code;
  } else {
    TerminateProcess(program.process, 1);
  }
  CloseHandle(program.process);
  return code;
}

// --- what is installed --------------------------------------------------------------------------------------

// The version record's fixed file version as "major.minor.patch", and its ProductVersion text.
struct VersionRecord {
  std::string fixed;
  std::string product;
  friend bool operator==(const VersionRecord&, const VersionRecord&) = default;
};

std::optional<VersionRecord> version_record(const fs::path& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<std::uint8_t> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return std::nullopt;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  wchar_t* product = nullptr;
  UINT product_length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      !VerQueryValueW(data.data(), L"\\StringFileInfo\\000004b0\\ProductVersion", reinterpret_cast<void**>(&product),
                      &product_length)) {
    return std::nullopt;
  }
  const auto number = [](DWORD pair, int shift) { return std::to_string((pair >> shift) & 0xFFFF); };
  return VersionRecord{number(fixed->dwFileVersionMS, 16) + "." + number(fixed->dwFileVersionMS, 0) + "." +
                           number(fixed->dwFileVersionLS, 16),
                       narrow(product)};
}

std::optional<std::wstring> uninstall_value(const wchar_t* name) {
  wchar_t value[4096];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

fs::path start_menu_entry() {
  PWSTR folder = nullptr;
  SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &folder);
  fs::path entry = fs::path(folder) / L"Kelvo.lnk";
  CoTaskMemFree(folder);
  return entry;
}

fs::path temp_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return fs::path(std::wstring(buffer, length));
}

// The folders updates to 0.2.0 made for their installers in the user's temporary folder.
std::vector<fs::path> update_folders() {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(temp_folder())) {
    if (entry.path().filename().wstring().starts_with(L"Kelvo-0.2.0-updater-")) folders.push_back(entry.path());
  }
  return folders;
}

// --- the test -----------------------------------------------------------------------------------------------

class UpdateCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto feed = kelvo::platform::environment_variable("KELVO_CYCLE_FEED");
    ASSERT_TRUE(feed) << "run through tests/update_cycle/run-with-feed.sh";
    feed_ = host_path(*feed);
    scratch_ = temp_folder() / (L"kelvo-cycle-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(scratch_);
    install_dir_ = scratch_ / L"Programs" / L"Kelvo";
    program_ = install_dir_ / L"kelvo.exe";
    // Without a web view runtime the program shows its dialog and ends with 101: how a start is seen here.
    runtime_was_registered_ = RegGetValueW(HKEY_CURRENT_USER, runtime_key, L"pv", RRF_RT_REG_SZ, nullptr, nullptr,
                                           nullptr) == ERROR_SUCCESS;
    RegDeleteKeyW(HKEY_CURRENT_USER, runtime_key);
    clear_update_folders();
    install_first_version();
  }

  void TearDown() override {
    if (fs::exists(install_dir_ / L"uninstall.exe")) {
      // _?= keeps the uninstaller in place, so it has finished when it ends.
      run(in_quotes(install_dir_ / L"uninstall.exe") + L" /S _?=" + install_dir_.wstring());
    }
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
    clear_update_folders();
    if (runtime_was_registered_) {
      const wchar_t version[] = L"120.0.2210.91";
      RegSetKeyValueW(HKEY_CURRENT_USER, runtime_key, L"pv", REG_SZ, version, sizeof version);
    }
  }

  static void clear_update_folders() {
    std::error_code ignored;
    for (const auto& folder : update_folders()) fs::remove_all(folder, ignored);
  }

  std::optional<Finished> release_tool(const std::wstring& arguments) const {
    return run(in_quotes(host_path(KELVO_RELEASE_TOOL)) + L" " + arguments);
  }

  // The silent install of 0.1.0 into this test's folder, as a user's first installation.
  void install_first_version() {
    const auto installed = run(in_quotes(host_path(KELVO_CYCLE_SETUP_V1)) + L" /S /D=" + install_dir_.wstring());
    ASSERT_TRUE(installed && installed->code == 0) << "the 0.1.0 installer failed";
    EXPECT_EQ(version_record(program_), (VersionRecord{"0.1.0", "0.1.0"}));
    EXPECT_EQ(uninstall_value(L"DisplayVersion"), L"0.1.0");
    EXPECT_EQ(uninstall_value(L"UninstallString"), in_quotes(install_dir_ / L"uninstall.exe"));
    EXPECT_TRUE(fs::exists(start_menu_entry()));
  }

  // Publishes the installer `setup`, signed with `secret_key` for the release `signed_for`, on the feed as
  // 0.2.0. A release signed for another version is what a hostile or stale host would offer: the tool
  // refuses to write that manifest, so its version is changed afterwards, as such a host would.
  void publish(const fs::path& setup, const fs::path& secret_key, const std::wstring& signed_for = L"0.2.0") {
    const fs::path package = feed_ / L"Kelvo-0.2.0-setup.exe";
    // Removed first: libstdc++'s overwrite_existing fails on Windows when the file exists.
    fs::remove(package);
    fs::copy_file(setup, package);
    const auto signed_ = release_tool(L"sign -s " + in_quotes(secret_key) + L" --version " + signed_for + L" " + in_quotes(package));
    ASSERT_TRUE(signed_ && signed_->code == 0) << (signed_ ? signed_->output : "kelvo-release did not run");
    const std::wstring url = L"https://localhost:" + std::to_wstring(KELVO_CYCLE_PORT) + L"/Kelvo-0.2.0-setup.exe";
    const auto written = release_tool(L"manifest --version " + signed_for + L" --notes \"Faster start\" --pub-date now --platform " +
                                      widen(platform_key) + L" " + url + L" " + in_quotes(package.wstring() + L".sig") +
                                      L" -o " + in_quotes(feed_ / L"latest.json"));
    ASSERT_TRUE(written && written->code == 0) << (written ? written->output : "kelvo-release did not run");
    if (signed_for != L"0.2.0") {
      std::string manifest = read_file(feed_ / L"latest.json");
      const std::string field = "\"version\": \"" + narrow(signed_for) + "\"";
      ASSERT_NE(manifest.find(field), std::string::npos) << manifest;
      manifest.replace(manifest.find(field), field.size(), "\"version\": \"0.2.0\"");
      write_file(feed_ / L"latest.json", manifest);
    }
  }

  // The maker's one command on the 0.2.0 installer `setup` (and its folder), signed with `key`, and its site
  // for the feed's host put on the feed.
  void publish_release(const fs::path& key, const fs::path& setup, const fs::path& site) {
    const std::wstring host = L"https://localhost:" + std::to_wstring(KELVO_CYCLE_PORT);
    const auto published = release_tool(L"publish -s " + in_quotes(key.wstring() + L".key") + L" -p " +
                                        in_quotes(key.wstring() + L".pub") + L" --version 0.2.0 --notes \"Faster start\"" +
                                        L" --base-url " + host + L" --endpoint " + host + L"/latest.json " +
                                        in_quotes(setup.parent_path()) + L" " + in_quotes(site));
    ASSERT_TRUE(published && published->code == 0) << (published ? published->output : "kelvo-release did not run");
    // What an earlier release left on the feed goes first (copying over it fails under Wine).
    fs::remove_all(feed_ / L"0.2.0");
    fs::remove(feed_ / L"latest.json");
    fs::copy(site / L"localhost", feed_, fs::copy_options::recursive);
  }

  // The update as the installed 0.1.0 runs it; the report says how far it got.
  std::pair<std::optional<DWORD>, std::string> update(const std::wstring& arguments = own_arguments) {
    const fs::path report = scratch_ / L"update-report.txt";
    fs::remove(report);
    SetEnvironmentVariableW(L"KELVO_CYCLE_REPORT", report.c_str());
    const auto finished = run(in_quotes(self()) + L" " + arguments);
    SetEnvironmentVariableW(L"KELVO_CYCLE_REPORT", nullptr);
    return {finished ? std::optional(finished->code) : std::nullopt, read_file(report)};
  }

  // Installed, and working as far as it can without a runtime: it starts, shows the dialog and ends with 101.
  void expect_still_working_first_version() {
    EXPECT_EQ(version_record(program_), (VersionRecord{"0.1.0", "0.1.0"}));
    EXPECT_EQ(uninstall_value(L"DisplayVersion"), L"0.1.0");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring command = in_quotes(program_);
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    auto running = wait_for_runtime_dialog(program_, 60s);
    ASSERT_TRUE(running) << "the installed 0.1.0 showed no dialog";
    EXPECT_EQ(close_dialog(*running), std::optional<DWORD>(101));
  }

  fs::path feed_;
  fs::path scratch_;
  fs::path install_dir_;
  fs::path program_;
  bool runtime_was_registered_ = false;
};

TEST_F(UpdateCycle, InstalledFirstVersionUpdatesItselfToTheSecond) {
  const fs::path key = host_path(KELVO_CYCLE_KEY);
  publish_release(key, host_path(KELVO_CYCLE_SETUP_V2), scratch_ / L"site");
  ASSERT_TRUE(fs::exists(feed_ / L"0.2.0" / L"Kelvo-0.2.0-setup.exe"));
  // The maker's last look: the manifest and package as the program will read and check them, fetched.
  const auto verified = release_tool(L"verify -p " + in_quotes(key.wstring() + L".pub") + L" " + in_quotes(feed_ / L"latest.json"));
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->code, 0u) << verified->output;
  EXPECT_NE(verified->output.find(std::string("ok      ") + platform_key), std::string::npos) << verified->output;

  const auto [code, report] = update();
  EXPECT_EQ(code, std::optional<DWORD>(0)) << report;
  const std::uint64_t size = fs::file_size(feed_ / L"0.2.0" / L"Kelvo-0.2.0-setup.exe");
  EXPECT_NE(report.find("found 0.2.0 over 0.1.0\n"), std::string::npos) << report;
  EXPECT_NE(report.find("downloaded " + std::to_string(size) + " bytes in "), std::string::npos) << report;
  EXPECT_NE(report.find(", finished\n"), std::string::npos) << report;

  // The installer waits for the file, replaces it and starts the new program with the arguments.
  kelvo::test::wait_until([&] { return version_record(program_) == VersionRecord{"0.2.0", "0.2.0"}; }, 120s, 200ms);
  EXPECT_EQ(version_record(program_), (VersionRecord{"0.2.0", "0.2.0"}));
  auto restarted = wait_for_runtime_dialog(program_, 90s);
  ASSERT_TRUE(restarted) << "the updated program was not started";
  EXPECT_TRUE(restarted->command_line.ends_with(std::wstring(L" ") + own_arguments)) << narrow(restarted->command_line);
  EXPECT_EQ(close_dialog(*restarted), std::optional<DWORD>(101));
  EXPECT_EQ(uninstall_value(L"DisplayVersion"), L"0.2.0");
  EXPECT_EQ(uninstall_value(L"InstallLocation"), install_dir_.wstring());

  // The uninstaller registered for the user takes it all away again.
  const auto removed = run(in_quotes(install_dir_ / L"uninstall.exe") + L" /S _?=" + install_dir_.wstring());
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->code, 0u);
  EXPECT_FALSE(fs::exists(program_));
  EXPECT_FALSE(uninstall_value(L"DisplayVersion"));
  EXPECT_FALSE(fs::exists(start_menu_entry()));
}

// Where the MSI package installs the program: the user's own programs folder.
fs::path per_user_program() {
  PWSTR local = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) != S_OK) return {};
  const fs::path program = fs::path(local) / L"Programs" / L"Kelvo" / L"kelvo.exe";
  CoTaskMemFree(local);
  return program;
}

// Takes the MSI package's installation away again; other tests install into the same prefix.
void remove_msi_install(const fs::path& installed) {
  MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
  EXPECT_EQ(MsiInstallProductW(host_path(KELVO_CYCLE_MSI_V2).c_str(), L"REMOVE=ALL"), static_cast<UINT>(ERROR_SUCCESS));
  EXPECT_FALSE(fs::exists(installed)) << "the package did not uninstall";
}

// The arguments of a command line, as the started program's runtime reads them (the program's path first).
std::vector<std::wstring> arguments_of(const std::wstring& command_line) {
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(command_line.c_str(), &count);
  std::vector<std::wstring> arguments(list, list + count);
  LocalFree(list);
  return arguments;
}

// The MSI package of 0.2.0, offered alone: the updater runs msiexec with AUTOLAUNCHAPP and LAUNCHAPPARGS, the
// package installs for the user where the NSIS installer does by default, and the program it starts receives
// the updating program's arguments. (Wine's msiexec drops the quotes inside a property that Windows' keeps, so
// arguments with blanks and quotes are checked against the installer engine below.)
TEST_F(UpdateCycle, AnMsiUpdateStartsTheProgramWithItsArguments) {
  const fs::path key = host_path(KELVO_CYCLE_KEY);
  const fs::path package = feed_ / L"Kelvo-0.2.0.msi";
  fs::remove(package);
  fs::copy_file(host_path(KELVO_CYCLE_MSI_V2), package);
  const auto signed_ = release_tool(L"sign -s " + in_quotes(key.wstring() + L".key") + L" --version 0.2.0 " + in_quotes(package));
  ASSERT_TRUE(signed_ && signed_->code == 0) << (signed_ ? signed_->output : "kelvo-release did not run");
  const std::wstring url = L"https://localhost:" + std::to_wstring(KELVO_CYCLE_PORT) + L"/Kelvo-0.2.0.msi";
  const auto written = release_tool(L"manifest --version 0.2.0 --platform windows-x86_64 " + url + L" " +
                                    in_quotes(package.wstring() + L".sig") + L" -o " + in_quotes(feed_ / L"latest.json"));
  ASSERT_TRUE(written && written->code == 0) << (written ? written->output : "kelvo-release did not run");

  const auto [code, report] = update(LR"(--panel=main /slash C:\dir\)");
  EXPECT_EQ(code, std::optional<DWORD>(0)) << report;
  const fs::path installed = per_user_program();
  auto restarted = wait_for_runtime_dialog(installed, 120s);
  ASSERT_TRUE(restarted) << "the MSI did not start the program at " << narrow(installed.wstring());
  EXPECT_EQ(arguments_of(restarted->command_line),
            (std::vector<std::wstring>{installed.wstring(), L"--panel=main", L"/slash", LR"(C:\dir\)"}));
  EXPECT_EQ(close_dialog(*restarted), std::optional<DWORD>(101));
  EXPECT_EQ(version_record(installed), (VersionRecord{"0.2.0", "0.2.0"}));
  remove_msi_install(installed);
}

// The properties the updater gives msiexec, handed to the installer engine as Windows' msiexec hands them on:
// the program started after installing reads the same arguments, blanks, quotes and backslashes included.
TEST_F(UpdateCycle, TheMsiPropertiesCarryArgumentsWithBlanksQuotesAndBackslashes) {
  const std::vector<std::string> own = {"--panel", "two words", R"(C:\dir with blank\)", R"(say "hi")", "-x a=b",
                                        R"(-path=C:\a b\)", ""};
  const kelvo::updater::InstallerCommand command = kelvo::updater::installer_command(
      {.kind = kelvo::updater::InstallerKind::Msi, .installer_path = "package.msi",
       .mode = kelvo::updater::InstallMode::Passive, .installer_args = {}, .own_arguments = own, .system_root = {}});
  const std::string parameters = command.parameters();
  const std::string properties = parameters.substr(parameters.find("AUTOLAUNCHAPP="));
  MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
  const UINT installed_status =
      MsiInstallProductW(host_path(KELVO_CYCLE_MSI_V2).c_str(), widen(properties).c_str());
  ASSERT_EQ(installed_status, static_cast<UINT>(ERROR_SUCCESS)) << properties;
  const fs::path installed = per_user_program();
  auto restarted = wait_for_runtime_dialog(installed, 120s);
  ASSERT_TRUE(restarted) << "the package did not start the program";
  std::vector<std::wstring> expected = {installed.wstring()};
  for (const auto& argument : own) expected.push_back(widen(argument));
  EXPECT_EQ(arguments_of(restarted->command_line), expected) << properties;
  EXPECT_EQ(close_dialog(*restarted), std::optional<DWORD>(101));
  remove_msi_install(installed);
}

// The key line (the second) of a minisign public key file.
std::string key_line(const fs::path& public_key_file) {
  const std::string text = read_file(public_key_file);
  const auto begin = text.find('\n') + 1;
  return text.substr(begin, text.find('\n', begin) - begin);
}

// Changing the key as releasing.md says: the first build that trusts the new key is published signed with the
// old one, so the installed copies, which know only the old key, take it; the program it installs carries the
// new key and no longer the old.
TEST_F(UpdateCycle, ANewKeyArrivesWithAReleaseSignedByTheOldOne) {
  const fs::path old_key = host_path(KELVO_CYCLE_KEY), new_key = host_path(KELVO_CYCLE_ROTATED_KEY);
  publish_release(old_key, host_path(KELVO_CYCLE_ROTATED_SETUP), scratch_ / L"site");
  const auto [code, report] = update();
  EXPECT_EQ(code, std::optional<DWORD>(0)) << report;
  kelvo::test::wait_until([&] { return version_record(program_) == VersionRecord{"0.2.0", "0.2.0"}; }, 120s, 200ms);
  auto restarted = wait_for_runtime_dialog(program_, 90s);
  ASSERT_TRUE(restarted) << "the updated program was not started";
  EXPECT_EQ(close_dialog(*restarted), std::optional<DWORD>(101));
  const std::string installed = read_file(program_);
  EXPECT_NE(installed.find(key_line(new_key.wstring() + L".pub")), std::string::npos) << "the new key is not in it";
  EXPECT_EQ(installed.find(key_line(old_key.wstring() + L".pub")), std::string::npos) << "the old key is still in it";
}

// The visible top-level windows of a process: an installer's own window, and any box it shows.
int visible_windows_of(DWORD process_id) {
  struct Count {
    DWORD id;
    int windows;
  } count{process_id, 0};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* c = reinterpret_cast<Count*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == c->id && IsWindowVisible(window)) ++c->windows;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.windows;
}

// The program that started the update is ending, slowly (a loaded machine): its file stays mapped for longer
// than an installer would wait at first. A passive update keeps trying to write it and asks nobody (no retry
// box beside its progress window). Held past its minute, it gives up with error level 2, leaves 0.1.0 working
// and says why in the log folder; held less, it goes on once the file is free.
TEST_F(UpdateCycle, APassiveUpdateWaitsForTheProgramsFileWithoutAsking) {
  PWSTR local = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local), S_OK);
  const fs::path log = fs::path(local) / L"com.velmarks.cms" / L"logs" / L"installer.log";
  CoTaskMemFree(local);
  fs::remove(log);
  const auto hold_and_update = [&](std::chrono::seconds held) -> std::optional<DWORD> {
    HMODULE mapped = LoadLibraryExW(program_.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    EXPECT_NE(mapped, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION installer{};
    std::wstring update = in_quotes(host_path(KELVO_CYCLE_SETUP_V2)) + L" /P /UPDATE";
    if (!CreateProcessW(nullptr, update.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &installer)) {
      return std::nullopt;
    }
    CloseHandle(installer.hThread);
    std::this_thread::sleep_for(15s);
    EXPECT_LE(visible_windows_of(installer.dwProcessId), 1) << "it asks someone";
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(held - 15s);
    const bool ended_early = WaitForSingleObject(installer.hProcess, static_cast<DWORD>(rest.count())) == WAIT_OBJECT_0;
    FreeLibrary(mapped);
    const bool ended = ended_early || WaitForSingleObject(installer.hProcess, 90000) == WAIT_OBJECT_0;
    DWORD code = 259;
    if (!ended) TerminateProcess(installer.hProcess, 1);
    GetExitCodeProcess(installer.hProcess, &code);
    CloseHandle(installer.hProcess);
    EXPECT_TRUE(ended) << "the installer waits for someone";
    return code;
  };

  EXPECT_EQ(hold_and_update(75s), std::optional<DWORD>(2));
  EXPECT_NE(read_file(log).find("kelvo.exe was still in use after 60 s; the installed version was left as it was"),
            std::string::npos)
      << read_file(log);
  expect_still_working_first_version();

  EXPECT_EQ(hold_and_update(20s), std::optional<DWORD>(0));
  EXPECT_EQ(version_record(program_), (VersionRecord{"0.2.0", "0.2.0"}));
  EXPECT_EQ(uninstall_value(L"DisplayVersion"), L"0.2.0");
}

struct FailedUpdate {
  const char* name;
  DWORD code;
  const char* report;  // a line of the child's report
};

TEST_F(UpdateCycle, BadReleasesLeaveTheFirstVersionInstalledAndWorking) {
  const fs::path key = host_path(KELVO_CYCLE_KEY);
  const fs::path other = scratch_ / L"other";
  const auto made = release_tool(L"keygen -W -p " + in_quotes(other.wstring() + L".pub") + L" -s " + in_quotes(other.wstring() + L".key"));
  ASSERT_TRUE(made && made->code == 0) << (made ? made->output : "kelvo-release did not run");

  const std::vector<FailedUpdate> cases = {
      {"tampered package", download_failed, "download: The signature verification failed\n"},
      {"another key", download_failed, "download: The signature was created with a different key than the one provided\n"},
      // The signed 0.1.0 installer offered as 0.2.0: installing it would offer "0.2.0" again forever, or roll
      // a newer program back.
      {"an older release replayed", download_failed,
       "download: The package is signed for version 0.1.0, not for the announced version 0.2.0\n"},
      {"unreachable feed", check_failed, "check: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    if (name == "an older release replayed") {
      publish(host_path(KELVO_CYCLE_SETUP_V1), key.wstring() + L".key", L"0.1.0");
    } else {
      publish(host_path(KELVO_CYCLE_SETUP_V2), (name == "another key" ? other : key).wstring() + L".key");
    }
    if (name == "tampered package") {
      std::ofstream(feed_ / L"Kelvo-0.2.0-setup.exe", std::ios::binary | std::ios::app) << '\0';
    }
    if (name == "unreachable feed") {
      write_file(feed_ / L"offline", "");
      for (int i = 0; i < 100 && fs::exists(feed_ / L"serving"); ++i) std::this_thread::sleep_for(100ms);
    }
    const auto [code, report] = update();
    EXPECT_EQ(code, std::optional<DWORD>(c.code)) << report;
    EXPECT_NE(report.find(c.report), std::string::npos) << report;
    EXPECT_TRUE(update_folders().empty()) << "nothing is written before the package is accepted";
    fs::remove(feed_ / L"offline");
    for (int i = 0; i < 100 && !fs::exists(feed_ / L"serving"); ++i) std::this_thread::sleep_for(100ms);
    expect_still_working_first_version();
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const auto report = kelvo::platform::environment_variable("KELVO_CYCLE_REPORT")) {
    return update_child(fs::path(widen(*report)));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
