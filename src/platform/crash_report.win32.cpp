/*
 * At installation this copies the log path, its folder and the version into static buffers and
 * looks up the dump function. When an exception goes unhandled, the filter works from those
 * buffers: it thins out the older dumps, writes a new one, then appends one record to the log. The
 * dump comes first because the record names it.
 */
#include "platform/crash_report.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/crash_dump_order.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {
namespace {

using WriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Prepared at installation: the handler allocates nothing and loads nothing.
wchar_t log_path[MAX_PATH * 2];
wchar_t folder[MAX_PATH * 2];
char version_text[64];
// Stays null when the library or its function is not found; the handler then leaves the existing
// dumps alone too.
WriteDump write_dump = nullptr;

// Removes the oldest dumps so that, with the one about to be written, at most kept_crash_dumps remain, and
// returns the sequence number of that one (see crash_dump_order.hpp).
std::uint64_t make_room_for_a_dump() {
  wchar_t pattern[MAX_PATH * 2];
  std::swprintf(pattern, MAX_PATH * 2, L"%ls\\%ls*.dmp", folder, crash_dump_prefix.data());
  std::array<wchar_t, MAX_PATH> names[16];
  int count = 0;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  // Nothing matches, or the folder cannot be searched: numbering starts at 1.
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    if (count < 16) {
      names[count].fill(L'\0');
      // Copying one character less than the zero-filled buffer holds keeps every name terminated.
      std::wcsncpy(names[count++].data(), found.cFileName, MAX_PATH - 1);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Oldest first: the loop below deletes from the front, and the last name carries the highest
  // sequence number.
  std::sort(names, names + count,
            [](const auto& a, const auto& b) { return crash_dump_written_before(a.data(), b.data()); });
  // With 5 dumps found and 3 kept, i runs over 0, 1 and 2, so 2 stay and the new one makes 3. With
  // 2 found, none is deleted.
  for (int i = 0; i + kept_crash_dumps <= count; ++i) {
    wchar_t path[MAX_PATH * 2];
    std::swprintf(path, MAX_PATH * 2, L"%ls\\%ls", folder, names[i].data());
    DeleteFileW(path);
  }
  // A highest number of 7 gives 8; dumps named by time alone count as 0 and give 1.
  return count == 0 ? 1 : crash_dump_sequence(names[count - 1].data()) + 1;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS* info) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  wchar_t dump[MAX_PATH * 2] = L"";
  if (write_dump != nullptr) {
    const std::uint64_t sequence = make_room_for_a_dump();
    // Zero-padding to ten digits, 8 as 0000000008, makes plain name order agree with sequence
    // order too.
    std::swprintf(dump, MAX_PATH * 2, L"%ls\\%ls%010llu-%04u%02u%02uT%02u%02u%02u%03uZ-%lu.dmp", folder,
                  crash_dump_prefix.data(), static_cast<unsigned long long>(sequence), now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId());
    HANDLE file = CreateFileW(dump, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      // FALSE says that the exception pointers are addresses in this very process.
      MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), info, FALSE};
      if (!write_dump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception, nullptr, nullptr)) {
        // An empty name makes the log record say "(none)" instead of pointing to a dump that
        // failed.
        dump[0] = L'\0';
      }
      CloseHandle(file);
    } else {
      dump[0] = L'\0';
    }
  }
  const EXCEPTION_RECORD* record = info != nullptr ? info->ExceptionRecord : nullptr;
  char line[1024];
  const int length = std::snprintf(
      line, sizeof line,
      "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ ERROR kelvo::crash: Kelvo %s crashed: exception 0x%08lX at %p; dump %ls\r\n",
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, version_text,
      record != nullptr ? record->ExceptionCode : 0UL, record != nullptr ? record->ExceptionAddress : nullptr,
      dump[0] != L'\0' ? dump : L"(none)");
  HANDLE log = CreateFileW(log_path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log != INVALID_HANDLE_VALUE && length > 0) {
    DWORD written = 0;
    // snprintf answers the length the whole text would have had, so a cut record is limited to the
    // 1023 characters really in the buffer.
    WriteFile(log, line, static_cast<DWORD>(std::min<int>(length, sizeof line - 1)), &written, nullptr);
    CloseHandle(log);
  }
  return EXCEPTION_EXECUTE_HANDLER;  // the process ends with the exception's code
}

}  // namespace

void install_crash_report(const std::filesystem::path& log_file, std::string_view version) {
  std::swprintf(log_path, MAX_PATH * 2, L"%ls", log_file.wstring().c_str());
  std::swprintf(folder, MAX_PATH * 2, L"%ls", log_file.parent_path().wstring().c_str());
  std::snprintf(version_text, sizeof version_text, "%.*s", static_cast<int>(version.size()), version.data());
  // A system library, loaded now rather than in a crashed process; without it there is the log record alone.
  if (HMODULE dbghelp = LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    write_dump = reinterpret_cast<WriteDump>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  }
  // Set last, so that the handler never finds the buffers half filled.
  SetUnhandledExceptionFilter(on_crash);
}

}  // namespace kelvo::platform
