#include <windows.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/instance_lock.hpp"
#include "platform/wide_text.hpp"

namespace kelvo::platform {
namespace {

// The one message a later start sends; its parameters are ignored.
constexpr UINT show_message = WM_APP + 7;
// The holder makes its window right after taking the mutex: a start that comes in between tries again.
constexpr auto find_patience = std::chrono::seconds(3);

std::wstring mutex_name(const std::string& name) { return L"Local\\" + widen(name); }
std::wstring instance_window_class(const std::string& name) { return L"KelvoInstance-" + widen(name); }

// Holds the session's named mutex and a message-only window of a class named after it, on the thread that
// took the lock: its message loop delivers the requests.
class Win32InstanceLock final : public InstanceLock {
 public:
  Win32InstanceLock(HANDLE mutex, std::wstring class_name) : mutex_(mutex), class_name_(std::move(class_name)) {}

  ~Win32InstanceLock() override {
    if (window_ != nullptr) DestroyWindow(window_);
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    CloseHandle(mutex_);
  }

  Result<void> open_window() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name_.c_str();
    if (RegisterClassExW(&window_class) == 0) return fail("cannot register the instance window: " + system_error_text(GetLastError()));
    window_ = CreateWindowExW(0, class_name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) return fail("cannot make the instance window: " + system_error_text(GetLastError()));
    return {};
  }

  void on_show_requested(std::function<void()> show) override {
    std::lock_guard lock(mutex_of_show_);
    show_ = std::move(show);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32InstanceLock*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == show_message) {
      std::function<void()> show;
      {
        std::lock_guard lock(self->mutex_of_show_);
        show = self->show_;
      }
      if (show) show();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HANDLE mutex_;
  std::wstring class_name_;
  HWND window_ = nullptr;
  std::mutex mutex_of_show_;
  std::function<void()> show_;
};

}  // namespace

Result<std::unique_ptr<InstanceLock>> try_instance_lock(const std::string& name) {
  // Not inheritable: a process this one starts does not keep the profile taken.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name(name).c_str());
  if (mutex == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return nullptr;  // another user's session object: taken all the same
    return fail("cannot make the instance mutex: " + system_error_text(error));
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return nullptr;
  }
  auto lock = std::make_unique<Win32InstanceLock>(mutex, instance_window_class(name));
  if (auto opened = lock->open_window(); !opened) return error_of(opened);
  return lock;
}

Result<void> ask_instance_to_show(const std::string& name) {
  const std::wstring class_name = instance_window_class(name);
  const auto deadline = std::chrono::steady_clock::now() + find_patience;
  for (;;) {
    if (const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr)) {
      // The foreground right goes to the first instance, which brings its window forward with it.
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      if (process != 0) AllowSetForegroundWindow(process);
      if (!PostMessageW(window, show_message, 0, 0)) return fail(system_error_text(GetLastError()));
      return {};
    }
    if (std::chrono::steady_clock::now() >= deadline) return fail("the running instance has no window to ask");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kelvo::platform
