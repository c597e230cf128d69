/*
 * Turns signals into ordinary calls: the handler writes the signal's number to a pipe, and a
 * thread reads it there and calls on_request outside signal context. Dropping the watch restores
 * the earlier handlers, then stops and joins that thread.
 */
#include "platform/end_requests.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>

namespace kelvo::platform {
namespace {

constexpr std::array<std::pair<int, std::string_view>, 3> watched_signals{{
    {SIGTERM, "SIGTERM"},
    {SIGINT, "SIGINT"},
    {SIGHUP, "SIGHUP"},
}};

// A signal handler gets no context of its own, so the pipe's write end is global; it serves one
// watch at a time.
std::atomic<int> signal_pipe_write{-1};

// All a signal handler may do: one write of the signal's number.
void on_signal(int number) {
  // The write may change errno under the interrupted code, which could be about to read it.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  (void)!::write(signal_pipe_write.load(), &byte, 1);
  errno = saved;
}

class SignalWatch {
 public:
  explicit SignalWatch(std::function<void(const EndRequest&)> on_request) : on_request_(std::move(on_request)) {
    // Both ends are still -1 then, by which the destructor knows there is nothing to undo.
    if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
    ::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);  // a full pipe drops a signal rather than block its handler
    // Set before any handler is installed, so that the first signal already finds the pipe.
    signal_pipe_write = pipe_[1];
    reader_ = std::thread([this] { read_signals(); });
    for (std::size_t i = 0; i < watched_signals.size(); ++i) {
      struct sigaction current {};
      ::sigaction(watched_signals[i].first, nullptr, &current);
      // A signal the starter chose to ignore (nohup) stays ignored.
      if (current.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = on_signal;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      installed_[i] = ::sigaction(watched_signals[i].first, &action, &previous_[i]) == 0;
    }
  }

  ~SignalWatch() {
    if (pipe_[1] < 0) return;
    for (std::size_t i = 0; i < watched_signals.size(); ++i) {
      // Only what was installed is put back; an ignored signal was never touched.
      if (installed_[i]) ::sigaction(watched_signals[i].first, &previous_[i], nullptr);
    }
    // No signal has number 0, so it marks the end. Signals queued before it are still handed over
    // before the join returns, so on_request must not drop the watch itself: the thread would be
    // joining itself.
    const unsigned char stop = 0;
    (void)!::write(pipe_[1], &stop, 1);
    reader_.join();
    signal_pipe_write = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }

  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  void read_signals() {
    for (;;) {
      unsigned char number = 0;
      const ssize_t got = ::read(pipe_[0], &number, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || number == 0) return;
      for (const auto& [signal, name] : watched_signals) {
        // The shell convention for death by signal: SIGTERM is 15, giving 143.
        if (signal == number) on_request_({.cause = name, .abrupt_exit_code = 128 + signal});
      }
    }
  }

  std::function<void(const EndRequest&)> on_request_;
  int pipe_[2] = {-1, -1};
  std::thread reader_;
  std::array<struct sigaction, watched_signals.size()> previous_{};
  std::array<bool, watched_signals.size()> installed_{};
};

}  // namespace

std::shared_ptr<void> watch_end_requests(std::function<void(const EndRequest&)> on_request) {
  return std::make_shared<SignalWatch>(std::move(on_request));
}

}  // namespace kelvo::platform
