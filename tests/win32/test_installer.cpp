// A stand-in installer for the installation tests: it records how it was started and ends. The record
// goes to the file named by KELVO_TEST_INSTALLER_RECORD, in UTF-8: the program's own path, the whole
// command line, then each argument as the system splits the line, one per line.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), length, nullptr, nullptr);
  return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t record[4096];
  const DWORD length = GetEnvironmentVariableW(L"KELVO_TEST_INSTALLER_RECORD", record, 4096);
  if (length == 0 || length >= 4096) return 2;

  wchar_t self[4096];
  GetModuleFileNameW(nullptr, self, 4096);
  std::string text = utf8(self) + "\n" + utf8(GetCommandLineW()) + "\n";
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; i < count; ++i) text += utf8(arguments[i]) + "\n";
  LocalFree(arguments);

  // Written aside and renamed, so a reader never sees half a record.
  const std::wstring partial = std::wstring(record) + L".part";
  HANDLE file =
      CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
