// The context thread: a new thread with the stack and name asked for, joined before returning.
#include <gtest/gtest.h>

#include <thread>

#include "platform/thread.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace kelvo {
namespace {

std::size_t current_stack_reservation() {
#ifdef _WIN32
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return high - low;
#else
  pthread_attr_t attributes;
  pthread_getattr_np(pthread_self(), &attributes);
  std::size_t size = 0;
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
#endif
}

std::string current_thread_name() {
#ifdef _WIN32
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const FARPROC proc = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
  if (proc == nullptr) return "<the system keeps no thread names>";
  PWSTR description = nullptr;
  std::string name;
  if (SUCCEEDED(reinterpret_cast<GetDescription>(reinterpret_cast<void*>(proc))(GetCurrentThread(), &description))) {
    for (const wchar_t* c = description; *c; ++c) name.push_back(static_cast<char>(*c));
    LocalFree(description);
  }
  return name;
#else
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
#endif
}

TEST(ContextThread, RunsOnANewThreadWithTheRequestedStackAndName) {
  // Larger than any system's default for a new thread, which the check below would otherwise pass with.
  constexpr std::size_t asked = 24u * 1024 * 1024;
  std::size_t default_stack = 0;
  std::thread([&] { default_stack = current_stack_reservation(); }).join();
  ASSERT_LT(default_stack, asked);

  std::thread::id body_thread;
  std::size_t stack = 0;
  std::string name;
  auto ran = platform::run_on_new_thread({.stack_size = asked, .name = "gen-app-context"}, [&] {
    body_thread = std::this_thread::get_id();
    stack = current_stack_reservation();
    name = current_thread_name();
  });
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_NE(body_thread, std::this_thread::get_id());
  EXPECT_GE(stack, asked);
  EXPECT_EQ(name, "gen-app-context");
}

TEST(ContextThread, CreationFailureCarriesTheSystemMessage) {
  // No system gives a thread an address-space-sized stack.
  auto ran = platform::run_on_new_thread({.stack_size = std::size_t{1} << 62, .name = "too-big"}, [] {});
  ASSERT_FALSE(ran);
  EXPECT_FALSE(ran.error().message.empty());
}

}  // namespace
}  // namespace kelvo
