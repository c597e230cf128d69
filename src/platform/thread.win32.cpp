/*
 * Runs a callable on a fresh Windows thread and blocks until it returns; the start record lives on
 * the caller's stack, so the wait must finish before that frame goes.
 */
#include <windows.h>

#include <string>

#include "platform/thread.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {
namespace {

struct ThreadStart {
  std::function<void()> body;
  std::wstring name;
};

// Looked up at run time: older systems lack it, and the name is only a help for debuggers.
void set_thread_description(const std::wstring& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
  if (proc != nullptr) reinterpret_cast<SetDescription>(reinterpret_cast<void*>(proc))(GetCurrentThread(), name.c_str());
}

DWORD WINAPI thread_main(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  set_thread_description(start->name);
  start->body();
  return 0;
}

}  // namespace

Result<void> run_on_new_thread(const ThreadOptions& options, std::function<void()> body) {
  ThreadStart start{std::move(body), widen(options.name)};
  // The flag makes stack_size the reserved address space rather than the initially committed part;
  // 0 takes the executable's default.
  HANDLE thread = CreateThread(nullptr, options.stack_size, thread_main, &start, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  // GetLastError must be read before another API call can overwrite it.
  if (thread == nullptr) return fail(system_error_text(GetLastError()));
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace kelvo::platform
