#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/environment.hpp"

namespace kelvo::platform {
namespace {

// What a later start writes; anything else is ignored.
constexpr std::string_view show_request = "show\n";
// How long a connection may take to say it: a slow or silent peer holds up no one for longer.
constexpr int request_read_ms = 500;
// The holder binds its socket right after taking the lock: a start that comes in between tries again.
constexpr auto connect_patience = std::chrono::seconds(3);

Error os_error(std::string_view what) {
  const int code = errno;
  return Error{std::string(what) + ": " + std::strerror(code) + " (os error " + std::to_string(code) + ")"};
}

// The runtime folder the session gives this user, when there is one.
std::optional<std::filesystem::path> runtime_folder() {
  auto runtime = environment_variable("XDG_RUNTIME_DIR");
  if (!runtime || !runtime->starts_with('/')) return std::nullopt;
  struct stat status {};
  if (::stat(runtime->c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
    return std::nullopt;
  }
  return std::filesystem::path(*runtime);
}

// A folder only this user can enter, made under /tmp.
Result<std::filesystem::path> private_tmp_folder() {
  const std::filesystem::path folder = "/tmp/kelvo-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error("cannot make " + folder.string()));
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return std::unexpected(os_error("cannot read " + folder.string()));
  // Someone else's folder, or one others may write to, would let them stand in for the first instance.
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() || (status.st_mode & 077) != 0) {
    return fail(folder.string() + " is not a private folder of this user");
  }
  return folder;
}

struct InstancePaths {
  std::filesystem::path lock;
  sockaddr_un socket{};
};

bool fits_socket_path(const std::filesystem::path& folder, const std::string& name) {
  return (folder / (name + ".sock")).string().size() < sizeof(sockaddr_un::sun_path);
}

// The runtime folder, else (none, or a path too long for a socket address) a private folder under /tmp.
Result<InstancePaths> instance_paths(const std::string& name) {
  std::filesystem::path folder;
  if (auto runtime = runtime_folder(); runtime && fits_socket_path(*runtime, name)) {
    folder = *runtime;
  } else {
    auto made = private_tmp_folder();
    if (!made) return error_of(made);
    folder = *made;
  }
  InstancePaths paths;
  paths.lock = folder / (name + ".lock");
  const std::string socket = (folder / (name + ".sock")).string();
  paths.socket.sun_family = AF_UNIX;
  if (socket.size() >= sizeof paths.socket.sun_path) return fail("the socket path is too long: " + socket);
  std::memcpy(paths.socket.sun_path, socket.c_str(), socket.size() + 1);
  return paths;
}

// Reads at most a few bytes from one connection, waiting briefly: whether it asked to be shown.
bool asks_to_show(int connection) {
  char buffer[16];
  std::size_t held = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request_read_ms);
  while (held < show_request.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{.fd = connection, .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t got = ::read(connection, buffer + held, sizeof buffer - held);
    if (got <= 0) break;
    held += static_cast<std::size_t>(got);
  }
  return std::string_view(buffer, held) == show_request;
}

class PosixInstanceLock final : public InstanceLock {
 public:
  PosixInstanceLock(int lock_fd, int listen_fd, int stop_read, int stop_write, std::string socket_path,
                    std::filesystem::path lock_path)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), stop_read_(stop_read), stop_write_(stop_write),
        socket_path_(std::move(socket_path)), lock_path_(std::move(lock_path)) {
    worker_ = std::thread([this] { serve(); });
  }

  ~PosixInstanceLock() override {
    (void)!::write(stop_write_, "x", 1);
    worker_.join();
    // Both ours while the lock is held; a start that opened the lock file before it went retries on the
    // path (see take_lock_file).
    ::unlink(socket_path_.c_str());
    ::unlink(lock_path_.c_str());
    for (int fd : {listen_fd_, stop_read_, stop_write_, lock_fd_}) ::close(fd);
  }

  void on_show_requested(std::function<void()> show) override {
    std::lock_guard lock(mutex_);
    show_ = std::move(show);
  }

 private:
  void serve() {
    for (;;) {
      pollfd watched[2] = {{.fd = listen_fd_, .events = POLLIN, .revents = 0},
                           {.fd = stop_read_, .events = POLLIN, .revents = 0}};
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      const bool show = asks_to_show(connection);
      ::close(connection);
      if (!show) continue;
      std::lock_guard lock(mutex_);
      if (show_) show_();
    }
  }

  int lock_fd_, listen_fd_, stop_read_, stop_write_;
  std::string socket_path_;
  std::filesystem::path lock_path_;
  std::mutex mutex_;
  std::function<void()> show_;
  std::thread worker_;
};

// The locked lock file's descriptor; -1 when another process holds it. A holder removes the file as it
// ends, so a lock taken on a file no longer at the path is let go and taken again on the path's file.
Result<int> take_lock_file(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(os_error("cannot open " + path.string()));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      auto error = os_error("cannot lock " + path.string());
      ::close(fd);
      if (held) return -1;
      return std::unexpected(std::move(error));
    }
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) == 0 && ::stat(path.c_str(), &named) == 0 && locked.st_ino == named.st_ino &&
        locked.st_dev == named.st_dev) {
      return fd;
    }
    ::close(fd);
  }
  return fail("the lock file " + path.string() + " keeps being replaced");
}

}  // namespace

Result<std::unique_ptr<InstanceLock>> try_instance_lock(const std::string& name) {
  auto paths = instance_paths(name);
  if (!paths) return error_of(paths);
  auto taken = take_lock_file(paths->lock);
  if (!taken) return error_of(taken);
  if (*taken < 0) return nullptr;
  const int lock_fd = *taken;
  // A socket left by an instance that crashed is stale now that its lock is ours.
  ::unlink(paths->socket.sun_path);
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int stop[2] = {-1, -1};
  const auto give_up = [&](std::string_view what) {
    auto error = os_error(what);
    for (int fd : {listen_fd, stop[0], stop[1], lock_fd}) {
      if (fd >= 0) ::close(fd);
    }
    return std::unexpected(std::move(error));
  };
  if (listen_fd < 0) return give_up("cannot make the instance socket");
  const mode_t mask = ::umask(077);
  const bool bound = ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&paths->socket), sizeof paths->socket) == 0;
  ::umask(mask);
  if (!bound) return give_up(std::string("cannot bind ") + paths->socket.sun_path);
  if (::listen(listen_fd, 8) != 0) return give_up("cannot listen on the instance socket");
  if (::pipe2(stop, O_CLOEXEC) != 0) return give_up("cannot make a pipe");
  return std::make_unique<PosixInstanceLock>(lock_fd, listen_fd, stop[0], stop[1], paths->socket.sun_path, paths->lock);
}

Result<void> ask_instance_to_show(const std::string& name) {
  auto paths = instance_paths(name);
  if (!paths) return error_of(paths);
  const auto deadline = std::chrono::steady_clock::now() + connect_patience;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(os_error("cannot make a socket"));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&paths->socket), sizeof paths->socket) == 0) {
      const ssize_t sent = ::send(fd, show_request.data(), show_request.size(), MSG_NOSIGNAL);
      ::close(fd);
      if (sent != static_cast<ssize_t>(show_request.size())) return fail("the running instance did not take the request");
      return {};
    }
    auto error = os_error(std::string("cannot reach the running instance at ") + paths->socket.sun_path);
    ::close(fd);
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::move(error));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kelvo::platform
