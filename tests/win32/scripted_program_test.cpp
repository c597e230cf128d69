// The unchanged program against the scripted runtime's loader library beside it: a page session as a page
// would hold it, driven over loopback. The library reports what the program does as JSON lines and runs
// the commands it is sent on the program's UI thread.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "started_program.hpp"

namespace {

using nlohmann::json;

// Only a bound on a wait, so that a program that stopped talking fails the test rather than hanging it.
constexpr auto patience = std::chrono::seconds(60);

// The test's end of the connection: the library connects to it once the program creates its environment.
class Loopback {
 public:
  Loopback() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Loopback() {
    if (connection_ != INVALID_SOCKET) closesocket(connection_);
    closesocket(listener_);
  }

  [[nodiscard]] int port() const { return port_; }

  bool accept_connection() {
    if (!readable(listener_)) return false;
    connection_ = accept(listener_, nullptr, nullptr);
    return connection_ != INVALID_SOCKET;
  }

  void send_command(const json& command) {
    const std::string line = command.dump() + "\n";
    send(connection_, line.data(), static_cast<int>(line.size()), 0);
  }

  // Reads records until one satisfies `wanted`; every record read is kept. None when the connection ends.
  std::optional<json> wait_for(const std::function<bool(const json&)>& wanted) {
    for (;;) {
      auto end = pending_.find('\n');
      while (end == std::string::npos) {
        char buffer[4096];
        if (!readable(connection_)) return std::nullopt;
        const int count = recv(connection_, buffer, sizeof buffer, 0);
        if (count <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(count));
        end = pending_.find('\n');
      }
      json record = json::parse(pending_.substr(0, end));
      pending_.erase(0, end + 1);
      records_.push_back(record);
      if (wanted(record)) return record;
    }
  }

  std::optional<json> wait_for_call(const std::string& method) {
    return wait_for([&](const json& r) { return r["kind"] == "call" && r["method"] == method; });
  }

  // Sends a command and waits for the library to say it ran it.
  std::optional<json> run(json command) {
    const std::string name = command["cmd"];
    send_command(command);
    return wait_for([&](const json& r) { return r["kind"] == "done" && r["cmd"] == name; });
  }

  // Reads to the end of the connection, which the program's exit closes.
  void drain() {
    wait_for([](const json&) { return false; });
  }

  [[nodiscard]] std::vector<std::string> texts_of(const std::string& method) const {
    std::vector<std::string> texts;
    for (const auto& r : records_) {
      if (r["kind"] == "call" && r["method"] == method) texts.push_back(r["text"]);
    }
    return texts;
  }

  // The last records, for a failure's message.
  [[nodiscard]] std::string tail(std::size_t count = 12) const {
    std::string text;
    for (std::size_t i = records_.size() > count ? records_.size() - count : 0; i < records_.size(); ++i) {
      text += records_[i].dump().substr(0, 300) + "\n";
    }
    return text;
  }

  // Unexpected calls, calls on the wrong thread and reference slips the library reported.
  [[nodiscard]] std::vector<std::string> problems() const {
    std::vector<std::string> found;
    for (const auto& r : records_) {
      if (r["kind"] != "call" && r["kind"] != "done") found.push_back(r.dump());
    }
    return found;
  }

 private:
  static bool readable(SOCKET socket) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval limit{static_cast<long>(patience.count()), 0};
    return select(0, &set, nullptr, nullptr, &limit) == 1;
  }

  SOCKET listener_ = INVALID_SOCKET;
  SOCKET connection_ = INVALID_SOCKET;
  int port_ = 0;
  std::string pending_;
  std::vector<json> records_;
};

// A started program whose web view the test has created and navigated to the page it asked for.
struct Session {
  Session() : program((set_port(loopback.port()), KELVO_SCRIPTED_PROGRAM)) {}

  static int set_port(int port) {
    SetEnvironmentVariableW(L"KELVO_SCRIPTED_WEBVIEW2_PORT", std::to_wstring(port).c_str());
    return port;
  }

  // Creation as the runtime completes it, then the first page; answers the invoke key the page was given.
  std::string open_page() {
    if (!loopback.accept_connection()) return {};
    if (!loopback.wait_for_call("CreateCoreWebView2EnvironmentWithOptions")) return {};
    if (!loopback.run({{"cmd", "complete_environment"}})) return {};
    if (!loopback.run({{"cmd", "complete_controller"}})) return {};
    const auto navigations = loopback.texts_of("ICoreWebView2.Navigate");
    if (navigations.empty()) return {};
    page = navigations.front();
    if (!loopback.run({{"cmd", "navigate"}, {"uri", page}})) return {};
    // The key is in the page world's script, as the page's own bridge reads it.
    static const std::regex key_line(R"re(const invokeKey = "([^"]+)";)re");
    for (const auto& script : loopback.texts_of("ICoreWebView2.AddScriptToExecuteOnDocumentCreated")) {
      std::smatch match;
      if (std::regex_search(script, match, key_line)) return match[1];
    }
    return {};
  }

  // A call as the page's bridge posts it; answers the text the shell posted back to the page.
  std::optional<json> call(const std::string& source, const std::string& key, const std::string& command,
                           const json& payload, int callback, int error) {
    const json message{{"cmd", command}, {"callback", callback}, {"error", error},
                       {"payload", payload}, {"options", json::object()}, {"key", key}};
    // The answer may come while the message is handled or later, from the UI thread's queue.
    loopback.send_command({{"cmd", "web_message"}, {"source", source}, {"text", message.dump()}});
    auto answer = loopback.wait_for_call("ICoreWebView2.PostWebMessageAsString");
    if (!answer) return std::nullopt;
    return json::parse((*answer)["text"].get<std::string>());
  }

  Loopback loopback;
  StartedProgram program;
  std::string page;
};

TEST(ScriptedProgram, APageCallIsAnsweredItsForeignTwinRefusedAndProcessExitEndsTheProgramWithItsCode) {
  Session session;
  const std::string key = session.open_page();
  ASSERT_FALSE(key.empty()) << "no invoke key in the page scripts";

  const auto version = session.call(session.page, key, "plugin:app|version", json::object(), 11, 12);
  ASSERT_TRUE(version) << session.loopback.tail();
  EXPECT_EQ((*version)["id"], 11);
  EXPECT_EQ((*version)["value"], "0.1.0");

  const auto refused = session.call("https://elsewhere.example/", key, "plugin:app|version", json::object(), 21, 22);
  ASSERT_TRUE(refused) << session.loopback.tail();
  EXPECT_EQ((*refused)["id"], 22);
  EXPECT_EQ((*refused)["value"], "Command plugin:app|version not allowed by ACL");

  session.loopback.send_command({{"cmd", "web_message"},
                                 {"source", session.page},
                                 {"text", json{{"cmd", "plugin:process|exit"},
                                               {"callback", 31},
                                               {"error", 32},
                                               {"payload", {{"code", 7}}},
                                               {"options", json::object()},
                                               {"key", key}}
                                              .dump()}});
  const auto code = session.program.wait_for_exit(patience);
  ASSERT_TRUE(code) << "still running after process exit";
  EXPECT_EQ(*code, 7u) << session.program.standard_error();
  session.loopback.drain();
  for (const auto& problem : session.loopback.problems()) ADD_FAILURE() << problem;
}

TEST(ScriptedProgram, ClosingTheWindowClosesTheWebViewAndEndsTheProgramWithZero) {
  Session session;
  ASSERT_FALSE(session.open_page().empty());
  const auto window = session.program.wait_for_window(L"Kelvo", patience);
  ASSERT_TRUE(window) << "no window titled Kelvo";
  PostMessageW(*window, WM_CLOSE, 0, 0);
  const auto code = session.program.wait_for_exit(patience);
  ASSERT_TRUE(code) << "still running after its window was closed";
  EXPECT_EQ(*code, 0u) << session.program.standard_error();
  session.loopback.drain();
  EXPECT_EQ(session.loopback.texts_of("ICoreWebView2Controller.Close").size(), 1u);
  for (const auto& problem : session.loopback.problems()) ADD_FAILURE() << problem;
}

}  // namespace
