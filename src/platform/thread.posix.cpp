/*
 * Runs a callable on a fresh POSIX thread and blocks until it returns, so the call is synchronous.
 */
#include <pthread.h>

#include <cstring>
#include <string>

#include "platform/thread.hpp"

namespace kelvo::platform {
namespace {

struct ThreadStart {
  std::function<void()> body;
  std::string name;
};

void* thread_main(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

}  // namespace

Result<void> run_on_new_thread(const ThreadOptions& options, std::function<void()> body) {
  // The new thread reads this local through a raw pointer, so the join below must finish before
  // the function returns.
  ThreadStart start{std::move(body), std::string(options.name.substr(0, 15))};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, options.stack_size);
  pthread_t thread{};
  // Pthread calls return their error number instead of setting errno, hence the chained `error`.
  if (error == 0) error = pthread_create(&thread, &attributes, thread_main, &start);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    return fail(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  }
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace kelvo::platform
