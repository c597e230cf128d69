#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kelvo::e2e {

// The development address's port, where the shell looks for its page, and another origin beside it. Pages
// reach the other one as localhost: a document of the page source's own host on another port is never loaded.
inline constexpr int local_port = KELVO_E2E_PORT;
inline constexpr int foreign_port = KELVO_E2E_PORT + 1;

// A loopback web server for test pages. Pages report what they saw by POSTing JSON to /report/<name>.
class PageServer {
 public:
  // Serves the pages of `folder` (default: the test pages) on `port` (0: any free port); "/" answers with
  // `page`, a path under the folder.
  PageServer(const std::string& page, int port, const std::string& folder = KELVO_E2E_PAGES);
  // The same over HTTPS with the certificate and key files given.
  PageServer(const std::string& page, int port, const std::string& folder, const std::string& certificate,
             const std::string& key);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // The next report a page sent to /report/<name>, waiting up to `limit`.
  std::optional<nlohmann::json> wait_for_report(const std::string& name, std::chrono::milliseconds limit);

 private:
  std::optional<std::string> read_line(std::chrono::steady_clock::time_point deadline);

  int pid_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
  std::string buffer_;
};

}  // namespace kelvo::e2e
