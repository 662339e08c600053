// The web server's routes over real loopback HTTP, against a fake beacon: what each answers,
// and to whom.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "WebServerFixture.h"

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

using test::SendingStatus;
using test::Token;
using test::TRawConnection;

// Checks what a TWebServer answers on its routes, and to whom, with real requests over loopback.
// Before a test runs, the fixture starts a server on a free port and publishes SendingStatus, from
// which many expected values come. httplib clients ask the plain routes and raw connections hold
// the event streams; what reached the station is read from the fake's counters and warnings. A
// test that calls Start again gets a new server and Port, so its clients must be made after that.
class WebServer : public test::TWebServerFixture {};

TEST_F(WebServer, StatusJsonHasEveryField) {
  for (int i = 0; i < 105; ++i) Server->AddLogLine("line " + std::to_string(i));
  const json s = StatusJson();
  EXPECT_EQ(s["station"], "DL0ABC");
  EXPECT_EQ(s["state"], "sending");
  EXPECT_EQ(s["current"],
            json::parse(R"({"kind":"QRSS","entry":2,"cycle":17,"since":"2026-12-16T18:00:00Z",
                            "until":"2026-12-16T18:10:00Z"})"));
  EXPECT_EQ(s["next"], json::parse(R"({"utc":"2026-12-16T18:10:00Z","kind":"WSPR",
                                      "dial":10.1387})"));
  EXPECT_EQ(s["keyed"], true);
  EXPECT_EQ(s["pttMethod"], "serial /dev/ttyUSB0 RTS");
  EXPECT_EQ(s["clock"], json::parse(R"({"synchronised":true,"estimatedErrorMs":1.5})"));
  // The status holds twelve errors, 0.25 to 3.0 in steps of 0.25; the oldest two, 0.25 and 0.5,
  // are left out.
  EXPECT_EQ(s["lastStartErrorsMs"],
            json::parse("[0.75,1.0,1.25,1.5,1.75,2.0,2.25,2.5,2.75,3.0]"));  // the last 10
  EXPECT_EQ(s["device"], "default");
  EXPECT_EQ(s["uptimeS"], 3600);
  EXPECT_EQ(s["sent"], 12);
  EXPECT_EQ(s["skipped"], 1);
  EXPECT_EQ(s["paused"], false);
  EXPECT_EQ(s["timetable"], json::parse(R"([
      {"kind":"QRSS","every":"10 min","at":":00","dial":10.1387},
      {"kind":"WSPR","every":"10 min","at":":10","dial":null}])"));
  EXPECT_EQ(s["settingsProblem"], nullptr);
  ASSERT_EQ(s["log"].size(), 100u);
  EXPECT_EQ(s["log"].front(), "line 5");
  EXPECT_EQ(s["log"].back(), "line 104");
  EXPECT_EQ(s["preview"], nullptr);
  // A field added to the JSON has to be added to this test as well, or the count fails.
  EXPECT_EQ(s.size(), 17u) << s.dump();  // nothing more than the above
}

TEST_F(WebServer, StatusJsonShowsNothingAndOddTextsSafely) {
  TWebStatus s;
  // A terminal control byte has to arrive as the four visible characters \x1b, not as an escape
  // that a viewer might act on.
  s.Station = "DL0\x1b[2JABC";
  s.State = TWebState::WaitingForSync;
  // JSON text must be UTF-8, so each of the two bad bytes is replaced by U+FFFD, three bytes in
  // the answer.
  s.Device = std::string("hw:\xff\xfe", 5);  // not UTF-8
  s.SettingsProblem = "line 3: \x07 is no frequency";
  // Time 0 is a time like another and must not be taken for none: it comes out as
  // 1970-01-01T00:00:00Z.
  s.Current = TWebCurrent{"QRSS", std::nullopt, 1, 0, 1000};
  Server->Publish(s);
  Server->AddLogLine("cycle 1 \x1b[31mlate");
  const json j = StatusJson();
  EXPECT_EQ(j["station"], "DL0\\x1b[2JABC");
  EXPECT_EQ(j["state"], "waiting-for-sync");
  EXPECT_EQ(j["device"], "hw:\xef\xbf\xbd\xef\xbf\xbd");  // U+FFFD each
  EXPECT_EQ(j["settingsProblem"], "line 3: \\x07 is no frequency");
  EXPECT_EQ(j["current"]["entry"], nullptr);
  EXPECT_EQ(j["current"]["since"], "1970-01-01T00:00:00Z");
  // An unset single value is null, while an empty list stays a list, so a page can loop over it
  // without a check.
  EXPECT_EQ(j["next"], nullptr);
  EXPECT_EQ(j["lastStartErrorsMs"], json::array());
  EXPECT_EQ(j["timetable"], json::array());
  EXPECT_EQ(j["log"], json::parse(R"(["cycle 1 \\x1b[31mlate"])"));
}

TEST_F(WebServer, EveryAnswerCarriesTheSafetyHeadersAndNoCors) {
  auto client = Client();
  const httplib::Headers origin = {{"Origin", "http://evil.example"}};
  // The 404 is there because an answer made on the error path needs the same headers.
  for (const auto& [path, status] : std::map<std::string, int>{{"/", 200},
                                                               {"/app.js", 200},
                                                               {"/app.css", 200},
                                                               {"/status.json", 200},
                                                               {"/metrics", 200},
                                                               {"/nothing", 404}}) {
    auto answer = client.Get(path.c_str(), origin);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, status) << path;
    EXPECT_EQ(answer->get_header_value("Cache-Control"), "no-store") << path;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(answer->get_header_value("X-Frame-Options"), "DENY") << path;
    const std::string csp = answer->get_header_value("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << path;
    EXPECT_NE(csp.find("script-src 'self'"), std::string::npos) << path;
    // Catches 'unsafe-inline' and 'unsafe-eval' alike, in whatever directive.
    EXPECT_EQ(csp.find("unsafe"), std::string::npos) << path;
    for (const auto& [name, value] : answer->headers)
      EXPECT_NE(name.rfind("Access-Control-", 0), 0u) << path << ": " << name;
  }
  auto refused = client.Post("/pause");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(refused->get_header_value("X-Frame-Options"), "DENY");
}

TEST_F(WebServer, ControlNeedsTheBearerToken) {
  auto client = Client();
  struct TCase {
    const char* Name;
    httplib::Headers Headers;
  };
  // Near misses matter most: 63 of the token's 64 characters, one too many, and the right letters
  // in the wrong case. A comparison by prefix or without regard to case would let one of them in.
  const TCase refused[] = {
      {"no header", {}},
      {"empty bearer", {{"Authorization", "Bearer "}}},
      {"wrong token", Bearer("wrong")},
      {"token cut short", Bearer(Token.substr(0, 63))},
      {"token and more", Bearer(Token + "0")},
      {"token in upper case",
       Bearer("5E3C7A1B9D2F4E6A8C0B1D3F5A7C9E2B4D6F8A0C1E3B5D7F9A2C4E6B8D0F1A3C")},
      {"another scheme", {{"Authorization", "Basic " + Token}}},
      {"bare token", {{"Authorization", Token}}},
  };
  for (const char* path : {"/pause", "/resume"}) {
    for (const auto& c : refused) {
      auto answer = client.Post(path, c.Headers, "", "text/plain");
      ASSERT_TRUE(answer) << c.Name;
      EXPECT_EQ(answer->status, 401) << path << ", " << c.Name;
      // HTTP requires a 401 to name the scheme it wants.
      EXPECT_NE(answer->get_header_value("WWW-Authenticate").find("Bearer"), std::string::npos);
    }
    // The token in the address, as reading beyond loopback may bring it, is no key to control.
    auto query = client.Post((std::string(path) + "?token=" + Token).c_str());
    ASSERT_TRUE(query);
    EXPECT_EQ(query->status, 401) << path;
  }
  // Eighteen requests came before: eight bad headers and one token in the query, for each of the
  // two paths.
  EXPECT_EQ(Station.Pauses, 0);
  EXPECT_EQ(Station.Resumes, 0);

  auto paused = client.Post("/pause", Bearer(Token), "", "text/plain");
  ASSERT_TRUE(paused);
  EXPECT_EQ(paused->status, 200);
  EXPECT_EQ(json::parse(paused->body), json::parse(R"({"ok":true})"));
  EXPECT_EQ(Station.Pauses, 1);
  // Header names and the scheme's name ignore case in HTTP; the token does not.
  auto resumed = client.Post("/resume", {{"authorization", "bearer " + Token}}, "", "text/plain");
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->status, 200);
  EXPECT_EQ(Station.Resumes, 1);

  // A GET changes nothing.
  auto got = client.Get("/pause", Bearer(Token));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 405);
  EXPECT_EQ(got->get_header_value("Allow"), "POST");
  EXPECT_EQ(Station.Pauses, 1);
}

TEST_F(WebServer, RequestsRefusedForTheirTokenAreSaidWithTheirAddressOnceAMinute) {
  auto client = Client();
  for (int i = 0; i < 5; ++i) {
    // The tokens differ, but refusals are counted by address, so these are five from one client.
    auto answer = client.Post("/pause", Bearer("guess-" + std::to_string(i)), "", "text/plain");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401);
  }
  // One line at once; the four after it are counted for the minute's line.
  EXPECT_EQ(Station.Warned(),
            std::vector<std::string>{"the web page refused POST /pause from 127.0.0.1: no token "
                                     "or a wrong one (more are counted and said once a minute)"});
  // Reading needs no token here, and is no refusal.
  EXPECT_EQ(Client().Get("/status.json")->status, 200);
  EXPECT_EQ(Station.Warned().size(), 1u);
}

TEST_F(WebServer, ARefusalOfTheBeaconIsPassedOn) {
  // The token is right here, so the answer is a 409 with the station's own words and not a 401.
  Station.Refusal = "the beacon is stopping";
  auto answer = Client().Post("/pause", Bearer(Token), "", "text/plain");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 409);
  EXPECT_EQ(json::parse(answer->body),
            json::parse(R"({"ok":false,"problem":"the beacon is stopping"})"));
}

TEST_F(WebServer, AForeignHostIsMisdirected) {
  const std::string port = std::to_string(Port);
  struct TCase {
    std::string Host;
    int Status;
  };
  // A foreign name can resolve to the loopback address, so a connection arriving there proves
  // nothing about the page that made it; the Host header tells. It must fit in name and port: the
  // third case has the right address and a port one too high.
  const TCase cases[] = {
      {"evil.example:" + port, 421},
      {"127.0.0.1.nip.io:" + port, 421},
      {"127.0.0.1:" + std::to_string(Port + 1), 421},
      {"localhost:" + port, 200},
      {"127.0.0.1:" + port, 200},
  };
  for (const auto& c : cases) {
    auto client = Client();
    for (const char* path : {"/", "/status.json"}) {
      auto answer = client.Get(path, {{"Host", c.Host}});
      ASSERT_TRUE(answer) << c.Host;
      EXPECT_EQ(answer->status, c.Status) << c.Host << " " << path;
    }
    // The token is valid in each case, so the Host alone decides.
    auto control = client.Post("/pause", {{"Host", c.Host}, {"Authorization", "Bearer " + Token}},
                               "", "text/plain");
    ASSERT_TRUE(control);
    EXPECT_EQ(control->status, c.Status) << c.Host;
  }
  EXPECT_EQ(Station.Pauses, 2);  // only the two good hosts
}

TEST_F(WebServer, BeyondLoopbackEveryDataRouteNeedsTheToken) {
  // Replaces the fixture's server by one on all interfaces. The preview source must be set after
  // this, as the new server starts without one.
  Start({"0.0.0.0", 0});
  Server->SetPreviewSource([] { return std::string("\x89PNG fake"); }, "k");
  auto client = Client();
  // The address it gives is one a browser can open and the server answers for.
  const std::string url = Server->Url();
  EXPECT_EQ(url.find("0.0.0.0"), std::string::npos) << url;
  const std::string host = url.substr(7, url.size() - 8);  // between "http://" and "/"
  auto named = client.Get("/status.json", {{"Host", host}, {"Authorization", "Bearer " + Token}});
  ASSERT_TRUE(named);
  EXPECT_EQ(named->status, 200) << host;
  // The page's files come without the token, since a browser has to load the page before the page
  // can send one.
  for (const char* page : {"/", "/app.js", "/app.css", "/favicon.svg"}) {
    auto answer = client.Get(page);
    ASSERT_TRUE(answer) << page;
    EXPECT_EQ(answer->status, 200) << page;
  }
  // Each route is tried bare and with a wrong token, and all but the stream then with the right
  // one in the header and in the query.
  for (const std::string data : {"/status.json", "/metrics", "/preview.png", "/events"}) {
    auto bare = client.Get(data.c_str());
    ASSERT_TRUE(bare) << data;
    EXPECT_EQ(bare->status, 401) << data;
    auto wrong = client.Get((data + "?token=wrong").c_str());
    ASSERT_TRUE(wrong) << data;
    EXPECT_EQ(wrong->status, 401) << data;
    if (data == "/events") continue;  // a stream: its admission is checked below
    auto header = client.Get(data.c_str(), Bearer(Token));
    ASSERT_TRUE(header) << data;
    EXPECT_EQ(header->status, 200) << data;
    // The query is for requests that cannot set a header, such as an image's or an EventSource's.
    auto query = client.Get((data + "?token=" + Token).c_str());
    ASSERT_TRUE(query) << data;
    EXPECT_EQ(query->status, 200) << data;
  }
  TRawConnection events(Port);
  events.Send("GET /events?token=" + Token +
              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\n\r\n");
  // The stream stays open, so the status line is all that is waited for.
  EXPECT_EQ(events.Receive(3s, "\r\n").substr(0, 12), "HTTP/1.1 200");

  auto pause = client.Post("/pause", Bearer(Token), "", "text/plain");
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->status, 200);
}

TEST_F(WebServer, OnLoopbackReadingNeedsNoToken) {
  Server->SetPreviewSource([] { return std::string("\x89PNG fake"); }, "k");
  for (const char* data : {"/status.json", "/metrics", "/preview.png"}) {
    auto answer = Client().Get(data);
    ASSERT_TRUE(answer) << data;
    EXPECT_EQ(answer->status, 200) << data;
  }
}

TEST_F(WebServer, ListeningFailuresNameTheAddressAndTheReason) {
  struct TCase {
    TWebAddress Address;
    const char* Reason;
  };
  // The first port is held by the fixture's own server. The second address is from a block
  // reserved for documentation, so no interface should carry it. The reasons are the system's own
  // error texts.
  const TCase cases[] = {
      {{"127.0.0.1", Port}, "Address already in use"},
      {{"192.0.2.1", 8073}, "Cannot assign requested address"},  // not this machine's
  };
  for (const auto& c : cases) {
    std::string error;
    test::TFakeWebStation other;
    EXPECT_FALSE(TWebServer::Start({c.Address, Token}, other, error));
    EXPECT_NE(error.find(c.Address.Text()), std::string::npos) << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(TWebServer::Start({{"127.0.0.1", 0}, ""}, Station, error));
  EXPECT_NE(error.find("no token"), std::string::npos) << error;
  // The first server still answers.
  EXPECT_EQ(StatusJson()["station"], "DL0ABC");
}

TEST_F(WebServer, EventsBringAChangeAtOnce) {
  TRawConnection events(Port);
  events.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port) + "\r\n\r\n");
  // Waiting for the first status makes sure the stream is open, so what is published next must
  // come as an event of its own.
  const std::string head = events.Receive(3s, "\"station\"");
  EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
  EXPECT_NE(head.find("\"state\":\"sending\""), std::string::npos) << head;

  TWebStatus paused = SendingStatus();
  paused.State = TWebState::Paused;
  paused.Paused = true;
  paused.Current.reset();
  const auto sent = std::chrono::steady_clock::now();
  Server->Publish(paused);
  const std::string change = events.Receive(1s, "\"state\":\"paused\"");
  EXPECT_NE(change.find("data: {"), std::string::npos) << change;
  EXPECT_NE(change.find("\"state\":\"paused\""), std::string::npos) << change;
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s);

  // A log line is a change too.
  Server->AddLogLine("paused from the web page");
  EXPECT_NE(events.Receive(1s, "from the web page").find("paused from the web page"),
            std::string::npos);
}

TEST_F(WebServer, EventStreamsAreLimitedAndThePageCanPoll) {
  std::vector<std::unique_ptr<TRawConnection>> streams;
  for (std::size_t i = 0; i < TWebServer::MaxEventStreams; ++i) {
    streams.push_back(std::make_unique<TRawConnection>(Port));
    streams.back()->Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Waiting for data makes sure the server has counted this stream before the next one asks.
    ASSERT_NE(streams.back()->Receive(3s, "data: ").find("data: "), std::string::npos);
  }
  auto refused = Client().Get("/events");
  ASSERT_TRUE(refused);
  // One stream too many is refused, while /status.json still answers, so a page can poll instead.
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(StatusJson()["station"], "DL0ABC");

  streams.front()->Close();  // the server notices when it next writes to it
  // Gives the streams something to write: the write to the closed one fails and frees its place.
  Server->AddLogLine("wake the streams");
  std::this_thread::sleep_for(300ms);
  TRawConnection again(Port);
  again.Send("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(again.Receive(3s, "\r\n").substr(0, 12), "HTTP/1.1 200");
}

TEST_F(WebServer, MetricsInPrometheusText) {
  auto answer = Client().Get("/metrics");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_header_value("Content-Type").rfind("text/plain; version=0.0.4", 0), 0u);
  const std::string& text = answer->body;
  struct TMetric {
    const char* Name;
    const char* Type;
    const char* Value;
  };
  // The values are those of SendingStatus. Its last start error is 12 * 0.25 = 3.0 ms, given in
  // seconds as 0.003.
  const TMetric metrics[] = {
      {"varnel_transmissions_sent_total", "counter", "12"},
      {"varnel_transmissions_skipped_total", "counter", "1"},
      {"varnel_last_start_error_seconds", "gauge", "0.003"},
      {"varnel_keyed", "gauge", "1"},
      {"varnel_paused", "gauge", "0"},
      {"varnel_clock_synchronised", "gauge", "1"},
      {"varnel_uptime_seconds", "gauge", "3600"},
  };
  for (const auto& m : metrics) {
    const std::string name = m.Name;
    EXPECT_NE(text.find("# HELP " + name + " "), std::string::npos) << name;
    EXPECT_NE(text.find("# TYPE " + name + " " + m.Type + "\n"), std::string::npos) << name;
    // The newline in front keeps the HELP and TYPE lines from matching, and the one behind keeps
    // 12 from matching 120.
    EXPECT_NE(text.find("\n" + name + " " + m.Value + "\n"), std::string::npos) << name;
  }
  // Nothing more: no name in an abbreviated unit beside them, which promtool refuses.
  std::size_t types = 0;
  for (auto at = text.find("# TYPE "); at != std::string::npos; at = text.find("# TYPE ", at + 1))
    ++types;
  EXPECT_EQ(types, std::size(metrics)) << text;

  TWebStatus fresh;  // before the first cycle: no start error yet
  fresh.LastStartErrorsMs.clear();
  fresh.Paused = true;
  fresh.LastStartErrorsMs = {};
  Server->Publish(fresh);
  const std::string before = Client().Get("/metrics")->body;
  EXPECT_NE(before.find("# TYPE varnel_last_start_error_seconds gauge\n"), std::string::npos);
  // A gauge with no value yet has its TYPE line but no sample; a 0 would read as a perfect start.
  EXPECT_EQ(before.find("\nvarnel_last_start_error_seconds "), std::string::npos) << before;
  EXPECT_NE(before.find("\nvarnel_paused 1\n"), std::string::npos) << before;
  EXPECT_NE(before.find("\nvarnel_transmissions_sent_total 0\n"), std::string::npos) << before;
}

TEST_F(WebServer, ThePreviewIsMadeOnDemandAndKeptUntilItsKeyChanges) {
  // No source set is a 404; a source that yields nothing is a 503, at the end of this test.
  EXPECT_EQ(Client().Get("/preview.png")->status, 404);
  std::atomic<int> made{0};
  const auto source = [&made] {
    ++made;
    return "\x89PNG picture " + std::to_string(made.load());
  };
  Server->SetPreviewSource(source, "settings-1");
  EXPECT_EQ(made, 0) << "made before anyone asked";
  // The status gives a number as soon as there is a source, before a picture is made. It stays
  // with the key and changes with it, so a page can tell when to fetch again.
  const auto first = StatusJson()["preview"];
  ASSERT_TRUE(first.is_number());

  for (int i = 0; i < 3; ++i) {
    auto png = Client().Get("/preview.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(png->body, "\x89PNG picture 1");
  }
  Server->SetPreviewSource(source, "settings-1");  // the same settings: kept
  EXPECT_EQ(Client().Get("/preview.png")->body, "\x89PNG picture 1");
  EXPECT_EQ(StatusJson()["preview"], first);

  Server->SetPreviewSource(source, "settings-2");
  EXPECT_NE(StatusJson()["preview"], first);
  EXPECT_EQ(Client().Get("/preview.png")->body, "\x89PNG picture 2");
  // Five requests have been answered with two pictures, one for each key.
  EXPECT_EQ(made, 2);

  Server->SetPreviewSource([] { return std::string(); }, "broken");
  EXPECT_EQ(Client().Get("/preview.png")->status, 503);
}

TEST_F(WebServer, WhileThePreviewIsMadeOthersAreToldToAskAgain) {
  // Many ask at once: one makes it, the others hold no thread waiting for it.
  std::atomic<int> made{0};
  Server->SetPreviewSource(
      [&made] {
        ++made;
        std::this_thread::sleep_for(500ms);
        return std::string("\x89PNG slow picture");
      },
      "settings-1");
  std::vector<std::future<httplib::Result>> asked;
  // Six requests 20 ms apart: the last starts about 100 ms in, well inside the 500 ms that the
  // picture takes, so the other five find it being made.
  for (int i = 0; i < 6; ++i) {
    asked.push_back(
        std::async(std::launch::async, [this] { return Client().Get("/preview.png"); }));
    std::this_thread::sleep_for(20ms);
  }
  int pictures = 0, busy = 0;
  for (auto& a : asked) {
    const auto answer = a.get();
    ASSERT_TRUE(answer);
    if (answer->status == 200) {
      ++pictures;
      EXPECT_EQ(answer->body, "\x89PNG slow picture");
    } else {
      ++busy;
      EXPECT_EQ(answer->status, 503);
      EXPECT_EQ(answer->get_header_value("Retry-After"), "1");
    }
  }
  EXPECT_EQ(made, 1);
  // Had the five waited or made their own, they would have had a picture too; 1 and 5 show that
  // they were turned away.
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(busy, 5);
  EXPECT_EQ(Client().Get("/preview.png")->body, "\x89PNG slow picture");  // the one kept
  EXPECT_EQ(made, 1);
}

TEST_F(WebServer, ThePageIsServedAsItsFilesHoldIt) {
  for (const auto& [path, file, type] :
       {std::tuple{"/", "index.html", "text/html; charset=utf-8"},
        std::tuple{"/app.js", "app.js", "text/javascript; charset=utf-8"},
        std::tuple{"/app.css", "app.css", "text/css; charset=utf-8"},
        std::tuple{"/favicon.svg", "favicon.svg", "image/svg+xml"}}) {
    std::ifstream in(std::string(VARNEL_WEB_PAGE_DIR) + "/" + file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // An unreadable file gives no bytes, and without this check the test could pass on an empty
    // answer.
    ASSERT_FALSE(bytes.empty()) << file;
    auto answer = Client().Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
    EXPECT_EQ(answer->get_header_value("Content-Type"), type) << path;
    EXPECT_EQ(answer->body, bytes) << path;
    // HEAD has the status of GET but never a body.
    auto head = Client().Head(path);
    ASSERT_TRUE(head) << path;
    EXPECT_EQ(head->status, 200) << path;
    EXPECT_TRUE(head->body.empty()) << path;
  }
}

TEST_F(WebServer, StopSignalsAreLeftToTheBeacon) {
  // The beacon blocks SIGTERM on its thread and reads it from a signalfd; a server thread that
  // took it instead would end the process at once.
  sigset_t stop, old;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  // This blocks SIGTERM in the test's thread alone, after the fixture has started the server, so
  // the server's threads did not inherit this mask and have to block the signal themselves.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &stop, &old), 0);
  ASSERT_EQ(Client().Get("/status.json")->status, 200);  // the server's threads at work
  ::kill(::getpid(), SIGTERM);
  // A SIGTERM sent to the process stays pending while all its threads block it, and is then picked
  // up here. The two seconds keep a failing run from hanging.
  const timespec wait{2, 0};
  EXPECT_EQ(sigtimedwait(&stop, nullptr, &wait), SIGTERM);
  // Puts the thread's mask back for the tests that follow.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace
}  // namespace varnel
