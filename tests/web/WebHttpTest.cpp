// The web server's connections over real loopback HTTP: what a client may send and how long it
// may take, the status codes of requests httplib cannot take, pipelining, and the stop.
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "WebServerFixture.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::Token;
using test::TRawConnection;

class WebHttp : public test::TWebServerFixture {
 protected:
  // The status of the first answer to `request`, sent raw on a connection of its own.
  int StatusOf(const std::string& request) {
    TRawConnection raw(Port);
    raw.Send(request);
    const std::string answer = raw.Receive(3s, "\r\n");
    if (answer.rfind("HTTP/1.1 ", 0) != 0) return -1;
    return std::stoi(answer.substr(9, 3));
  }

  double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
  }
};

TEST_F(WebHttp, RefusesLargeHeadersAndBodies) {
  auto client = Client();
  // 4 KiB of body is allowed, 5 KiB is not.
  auto small = client.Post("/pause", Bearer(Token), std::string(4096, 'x'), "text/plain");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->status, 200);
  auto large = Client().Post("/pause", Bearer(Token), std::string(5 * 1024, 'x'), "text/plain");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  EXPECT_EQ(Station.Pauses, 1);

  TRawConnection chunked(Port);
  ASSERT_TRUE(chunked.Connected);
  chunked.Send("POST /pause HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Token +
               "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
  EXPECT_EQ(chunked.Receive(3s, "\r\n").substr(0, 12), "HTTP/1.1 411");
  EXPECT_EQ(Station.Pauses, 1);

  // 9 KiB of headers in nine lines, and in one line.
  const httplib::Headers many = [] {
    httplib::Headers headers;
    for (int i = 0; i < 9; ++i)
      headers.emplace("X-Filler-" + std::to_string(i), std::string(1024, 'a'));
    return headers;
  }();
  const httplib::Headers one = {{"X-Filler", std::string(9 * 1024, 'a')}};
  for (const httplib::Headers* headers : {&many, &one}) {
    auto answer = Client().Get("/status.json", *headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 431);
  }
  // A request line of 9 KiB is refused the same way, as is one of 5 KiB with 4 KiB of headers.
  for (const auto& [query, filler] : {std::pair{9 * 1024, 0}, std::pair{5 * 1024, 4 * 1024}}) {
    const std::string target = "/status.json?" + std::string(static_cast<std::size_t>(query), 'q');
    httplib::Headers headers;
    if (filler) headers.emplace("X-Filler", std::string(static_cast<std::size_t>(filler), 'a'));
    auto answer = Client().Get(target, headers);
    ASSERT_TRUE(answer) << query;
    EXPECT_EQ(answer->status, 431) << query;
  }
  // Just under the limit is fine.
  auto fits = Client().Get("/status.json", {{"X-Filler", std::string(7 * 1024, 'a')}});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
}

TEST_F(WebHttp, ABodyIsJudgedByItsLengthAtOnce) {
  const std::string head =
      "POST /pause HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Token + "\r\n";
  struct TCase {
    const char* Trace;
    std::string Length;  // the Content-Length line, or none
    int Status;
    bool Closes;  // the body is not read: nothing more can come on the connection
  };
  const TCase cases[] = {
      {"no length: an empty body", "", 200, false},
      {"a length of 0", "Content-Length: 0\r\n", 200, false},
      {"a billion bytes that never come", "Content-Length: 1000000000\r\n", 413, true},
      {"a length past 64 bits", "Content-Length: 99999999999999999999999\r\n", 413, true},
      {"a negative length", "Content-Length: -1\r\n", 400, true},
      {"no number", "Content-Length: ten\r\n", 400, true},
      {"two lengths", "Content-Length: 0\r\nContent-Length: 5\r\n", 400, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Trace);
    TRawConnection raw(Port);
    const auto sent = Clock::now();
    raw.Send(head + c.Length + "\r\n");
    const std::string answer = raw.Receive(3s, "\r\n\r\n");
    EXPECT_LT(Seconds(sent), 1.0) << "answered only after a wait";
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.Status)) << answer;
    EXPECT_EQ(answer.find("Connection: close") != std::string::npos, c.Closes) << answer;
  }
  EXPECT_EQ(Station.Pauses, 2);
}

TEST_F(WebHttp, RequestLinesGetTheStatusHttpSays) {
  struct TCase {
    std::string Request;
    int Status;
    const char* Allow;  // the Allow header of a 405
  };
  const std::string host = "Host: 127.0.0.1\r\n";
  const TCase cases[] = {
      {"GET /status.json HTTP/1.1\r\n" + host + "\r\n", 200, ""},
      {"HEAD /status.json HTTP/1.1\r\n" + host + "\r\n", 200, ""},
      {"GET /status.json HTTP/1.0\r\n" + host + "\r\n", 200, ""},
      {"GET /status.json HTTP/1.2\r\n" + host + "\r\n", 200, ""},  // served as 1.1
      {"GET /status.json HTTP/2.0\r\n" + host + "\r\n", 505, ""},
      {"GET /status.json HTTP/0.9\r\n" + host + "\r\n", 505, ""},
      {"GET /status.json\r\n\r\n", 400, ""},  // HTTP/0.9 without a version
      {"get /status.json HTTP/1.1\r\n" + host + "\r\n", 405, "GET, HEAD"},
      {"BREW /status.json HTTP/1.1\r\n" + host + "\r\n", 405, "GET, HEAD"},
      {"PUT /status.json HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405, "GET, HEAD"},
      {"GET /pause HTTP/1.1\r\n" + host + "\r\n", 405, "POST"},
      {"DELETE /nothing HTTP/1.1\r\n" + host + "\r\n", 404, ""},
      {"\x16\x03\x01\x02\x01\x01\x02\x01\xfc\x03\x03\r\n\r\n", 400, ""},  // TLS, or garbage
      {"GET /status.json HTTP/1.1\n" + std::string("Host: 127.0.0.1\n\n"), 400, ""},
      {"GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\n\r\n", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Request);
    TRawConnection raw(Port);
    const auto sent = Clock::now();
    raw.Send(c.Request);
    const std::string answer = raw.Receive(3s, "\r\n\r\n");
    EXPECT_LT(Seconds(sent), 1.0);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.Status)) << answer;
    if (*c.Allow) {
      EXPECT_NE(answer.find(std::string("Allow: ") + c.Allow + "\r\n"), std::string::npos);
    }
  }
}

TEST_F(WebHttp, PipelinedRequestsAreEachAnswered) {
  TRawConnection raw(Port);
  const std::string get = "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  raw.Send(get + get + "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const std::string answers = raw.Receive(3s);  // until the server closes, after the third
  std::size_t count = 0;
  for (auto at = answers.find("HTTP/1.1 200 OK\r\n"); at != std::string::npos;
       at = answers.find("HTTP/1.1 200 OK\r\n", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << answers;
  EXPECT_NE(answers.find("varnel_uptime_seconds"), std::string::npos);
}

TEST_F(WebHttp, SlowHeadersAreCutAndLockNobodyOut) {
  // 16 clients each sending a byte of their headers every 300 ms: each has 5 s from its first
  // byte, and past a second only 12 of them may hold a thread.
  std::vector<std::unique_ptr<TRawConnection>> slow;
  for (std::size_t i = 0; i < TWebServer::MaxConnections; ++i) {
    slow.push_back(std::make_unique<TRawConnection>(Port));
    ASSERT_TRUE(slow.back()->Connected);
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    const std::string head =
        "GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'a');
    for (std::size_t i = 0; i < head.size() && !done; ++i) {
      for (auto& s : slow) s->Send(head.substr(i, 1));
      std::this_thread::sleep_for(300ms);
    }
  });
  const auto started = Clock::now();
  double most = 0;
  while (Clock::now() - started < 7s) {
    const auto asked = Clock::now();
    auto answer = Client().Get("/status.json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    most = std::max(most, Seconds(asked));
    std::this_thread::sleep_for(500ms);
  }
  done = true;
  drip.join();
  std::printf("under 16 slow clients a GET took at most %.3f s\n", most);
  EXPECT_LT(most, 2.0);  // the grace (1 s) and a loaded machine's slack
  // Each slow client was answered 408 (a place for waiting, 5 s) or closed after the grace.
  int refused = 0;
  for (auto& s : slow) {
    const std::string answer = s->Receive(1s);
    refused += answer.rfind("HTTP/1.1 408", 0) == 0;
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 408", 0) == 0) << answer;
  }
  EXPECT_GE(refused, 8);
}

TEST_F(WebHttp, IdleConnectionsGiveWayToARequest) {
  std::vector<std::unique_ptr<TRawConnection>> idle;
  for (std::size_t i = 0; i < TWebServer::MaxConnections; ++i) {
    idle.push_back(std::make_unique<TRawConnection>(Port));
    ASSERT_TRUE(idle.back()->Connected);
  }
  std::this_thread::sleep_for(200ms);  // each taken up by a thread, waiting for a request
  const auto asked = Clock::now();
  auto answer = Client().Get("/status.json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  std::printf("with 16 idle connections open a GET took %.3f s\n", Seconds(asked));
  EXPECT_LT(Seconds(asked), 1.5);  // at most the grace, and a loaded machine's slack
}

TEST_F(WebHttp, StopsWithinASecondWhateverIsOpen) {
  // A browser keeps its connection open after an answer, pages keep their event streams, and
  // idle sockets wait: the stop waits for none of them, and the station is never called after.
  TRawConnection browser(Port);
  browser.Send("GET /status.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_NE(browser.Receive(3s, "\"station\"").find("\"station\""), std::string::npos);
  std::vector<std::unique_ptr<TRawConnection>> open;
  for (std::size_t i = 0; i < TWebServer::MaxEventStreams; ++i) {
    open.push_back(std::make_unique<TRawConnection>(Port));
    open.back()->Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_NE(open.back()->Receive(3s, "data: ").find("data: "), std::string::npos);
  }
  for (int i = 0; i < 8; ++i) open.push_back(std::make_unique<TRawConnection>(Port));
  std::this_thread::sleep_for(200ms);

  const auto before = Clock::now();
  Server.reset();
  std::printf("the server stopped in %.3f s\n", Seconds(before));
  EXPECT_LT(Seconds(before), 1.0);
  browser.Send("POST /pause HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + Token +
               "\r\nContent-Length: 0\r\n\r\n");
  browser.Receive(500ms);
  EXPECT_EQ(Station.Pauses, 0);
}

}  // namespace
}  // namespace varnel
