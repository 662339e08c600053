#pragma once

// The web server over real loopback HTTP against a fake beacon: a fixture with a server
// publishing a realistic status, and a raw connection for what httplib::Client cannot send or
// hold.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "FakeWebStation.h"
#include "web/WebServer.h"

namespace varnel::test {

inline const std::string Token = "5e3c7a1b9d2f4e6a8c0b1d3f5a7c9e2b4d6f8a0c1e3b5d7f9a2c4e6b8d0f1a3c";

// A realistic status: sending QRSS from a timetable, WSPR next.
inline TWebStatus SendingStatus() {
  TWebStatus s;
  s.Station = "DL0ABC";
  s.State = TWebState::Sending;
  s.Current = TWebCurrent{"QRSS", 2, 17, 1797444000000, 1797444600000};
  s.Next = TWebNext{1797444600000, "WSPR", 10.1387};
  s.Keyed = true;
  s.PttMethod = "serial /dev/ttyUSB0 RTS";
  s.Clock = {true, 1.5};
  for (int i = 1; i <= 12; ++i) s.LastStartErrorsMs.push_back(i * 0.25);
  s.Device = "default";
  s.UptimeS = 3600;
  s.Sent = 12;
  s.Skipped = 1;
  s.Timetable = {{"QRSS", "10 min", ":00", 10.1387}, {"WSPR", "10 min", ":10", std::nullopt}};
  return s;
}

// A connection of its own, for what httplib::Client cannot send or hold.
class TRawConnection {
 public:
  explicit TRawConnection(int port) {
    Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Connected = ::connect(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~TRawConnection() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
  bool Send(const std::string& text) {
    return ::send(Fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
  }
  // What comes within `wait` (until the connection closes or `until` shows up).
  std::string Receive(std::chrono::milliseconds wait, const std::string& until = {}) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      timeval tv{0, 20000};
      ::setsockopt(Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buffer[4096];
      const ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
      if (n == 0) break;
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      if (!until.empty() && got.find(until) != std::string::npos) break;
    }
    return got;
  }
  bool Connected = false;

 private:
  int Fd = -1;
};

class TWebServerFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start({"127.0.0.1", 0}); }

  void Start(TWebAddress listen) {
    Server.reset();
    std::string error;
    Server = TWebServer::Start({listen, Token}, Station, error);
    ASSERT_TRUE(Server) << error;
    Port = Server->Address().Port;
    Server->Publish(SendingStatus());
  }

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", Port);
    client.set_read_timeout(5, 0);
    return client;
  }

  static httplib::Headers Bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
  }

  nlohmann::json StatusJson() {
    auto answer = Client().Get("/status.json");
    EXPECT_TRUE(answer);
    if (!answer) return {};
    EXPECT_EQ(answer->status, 200);
    return nlohmann::json::parse(answer->body);
  }

  TFakeWebStation Station;
  std::unique_ptr<TWebServer> Server;
  int Port = 0;
};

}  // namespace varnel::test
