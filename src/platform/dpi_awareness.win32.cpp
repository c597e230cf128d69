/*
 * Looks up each DPI call at run time and wraps those found in a callable that answers whether the
 * system accepted; a call not found leaves its member empty, which make_dpi_aware skips.
 */
#include <windows.h>
#include <shellscalingapi.h>

#include "platform/dpi_awareness.hpp"

namespace kelvo::platform {
namespace {

// An entry point of a system library, or null where this version of Windows has none.
template <class Function>
Function system_entry(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  // Loaded only when not yet in the process, and never released here, as the callables keep bare
  // pointers into the library.
  if (module == nullptr) module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

DpiAwarenessCalls system_dpi_awareness_calls() {
  DpiAwarenessCalls calls;
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
  using SetAware = BOOL(WINAPI*)();
  if (auto set = system_entry<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
    calls.per_monitor_v2 = [set] { return set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE; };
  }
  if (auto set = system_entry<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness")) {
    // This one answers with an HRESULT, where zero means success, unlike the BOOL of the other
    // two.
    calls.per_monitor = [set] { return SUCCEEDED(set(PROCESS_PER_MONITOR_DPI_AWARE)); };
  }
  if (auto set = system_entry<SetAware>(L"user32.dll", "SetProcessDPIAware")) {
    calls.system = [set] { return set() != FALSE; };
  }
  return calls;
}

}  // namespace kelvo::platform
