/*
 * Writes a crash record and a stack trace to the log and to standard error when a fatal signal
 * arrives, then lets the signal end the process. install_crash_report fills the static buffers and
 * registers on_fatal_signal, which reads those buffers and keeps everything else on its stack. The
 * buffers must therefore be filled before the handler is registered.
 */
#include "platform/crash_report.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace kelvo::platform {
namespace {

// Prepared at installation: the handler allocates nothing.
char log_path[4096];
// Keeps at most 63 bytes of the version plus the terminator, which also bounds the record's
// length.
char version_text[64];
alignas(16) char alternate_stack[64 * 1024];  // a stack overflow still gets its record

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  const int log = ::open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  ::gmtime_r(&now.tv_sec, &parts);
  char line[512];
  // tm counts years from 1900 and months from 0, so 124 and 0 print as 2024-01; 250000000
  // nanoseconds print as .250.
  const int length = std::snprintf(
      line, sizeof line, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ ERROR kelvo::crash: Kelvo %s crashed: %s (%d) at %p\n",
      parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
      now.tv_nsec / 1000000, version_text, signal_name(signal), signal, info != nullptr ? info->si_addr : nullptr);
  void* frames[64];
  const int depth = ::backtrace(frames, 64);
  // If the log could not be opened its descriptor is negative and skipped, and standard error
  // still gets the record.
  for (const int fd : {log, static_cast<int>(STDERR_FILENO)}) {
    if (fd < 0) continue;
    // The negation uses the result, which quiets the unused-result warning; a failed write has no
    // remedy here.
    if (length > 0) (void)!::write(fd, line, static_cast<std::size_t>(length));
    ::backtrace_symbols_fd(frames, depth, fd);
  }
  if (log >= 0) ::close(log);
  // The default action: the process ends as the signal would have ended it.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void install_crash_report(const std::filesystem::path& log_file, std::string_view version) {
  std::snprintf(log_path, sizeof log_path, "%s", log_file.c_str());
  std::snprintf(version_text, sizeof version_text, "%.*s", static_cast<int>(version.size()), version.data());
  // backtrace loads its unwinder the first time: not in the handler.
  void* warm[1];
  (void)::backtrace(warm, 1);
  // Must be set before the handlers ask for it through SA_ONSTACK: after a stack overflow the
  // normal stack has no room for a handler. The setting belongs to the calling thread.
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_sigaction = on_fatal_signal;
  // SA_RESETHAND restores the default action on entry, so a repeat of the same signal inside the
  // handler cannot call it again.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace kelvo::platform
