#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "web/WebAddress.h"
#include "web/WebStation.h"
#include "web/WebStatus.h"

namespace varnel {

struct TWebOptions {
  TWebAddress Listen;  // 127.0.0.1 unless told; port 0 lets the system choose (tests)
  std::string Token;   // what control (and, beyond loopback, reading) must bring; not empty
};

// The beacon's web page and its data, over HTTP on threads of its own.
//
// Routes:
//   GET  /             the page (with /app.js, /app.css, /favicon.svg: WebPage.h)
//   GET  /status.json  the status (WebStatus.h), with the log lines as `log`
//   GET  /events       server-sent events (WebEvents.h): the whole status, then what changed
//                      whenever something does, and an empty change every 2 s when nothing does
//   GET  /metrics      the Prometheus text (WebMetrics.h)
//   GET  /preview.png  the preview picture, made when first asked for after a change
//   POST /pause        asks the beacon to pause: 200 {"ok":true}, or 409 {"ok":false,
//   POST /resume         "problem":"..."} when it refused; likewise to resume
// Each GET answers HEAD too; another method gets 405 with the ones the path takes.
//
// Who may do what:
//   - Pause and resume need "Authorization: Bearer TOKEN", always; anything else is 401 and
//     nothing changes. Requests refused for their token are said in the beacon's log with the
//     address they came from, at most once a minute for each address (IWebStation::Warn).
//   - Reading (status, events, metrics, preview) needs nothing on a loopback address. Beyond
//     loopback it needs the token, as the Bearer header or as ?token=TOKEN (the page's
//     EventSource and <img> cannot send a header). The page itself, its script and style never
//     need it, so it can load and ask for the token.
//   - A Host header that is not this server's (see THostCheck) is 421.
//   - The request line and headers together may have 8 KiB (431) and must come whole within
//     5 s of their first byte (408). A body may have 4 KiB (413), and must come with its length
//     (411); a POST without one has none. Other faults of the request line are 400, 405 or 505
//     (WebHttp.h).
//   - 16 connections are served at once; further ones wait for a free thread. Idle and slow
//     clients may hold 12 of them past a grace of a second, less one for each event stream,
//     so 4 are kept for requests that come whole at once; an idle connection also gives way
//     when a connection waits for a thread, and is closed after 10 s in any case (WebShare.h).
//     At most 8 connections may be event streams, further ones get 503 and the page polls.
//   - Every answer says Cache-Control: no-store, X-Content-Type-Options: nosniff,
//     X-Frame-Options: DENY and a Content-Security-Policy that allows only the server's own
//     script, style and pictures. There are no CORS headers: another site's page cannot read
//     an answer.
class TWebServer {
 public:
  static constexpr std::size_t MaxConnections = 16;
  static constexpr std::size_t KeptConnections = 4;  // for requests that come whole at once
  static constexpr std::size_t MaxEventStreams = 8;
  static constexpr std::size_t HeaderLimit = 8192;  // bytes: request line and headers
  static constexpr int HeadLimitS = 5;              // for the request line and headers to come
  static constexpr std::size_t BodyLimit = 4096;    // bytes
  static constexpr int IdleLimitS = 10;             // an idle keep-alive connection
  static constexpr auto Grace = std::chrono::milliseconds(1000);  // an idle or slow client
  static constexpr auto EventKeepAlive = std::chrono::seconds(2);

  // Listens and serves until destroyed. Nothing when the address cannot be listened on or the
  // token is empty: `error` names the address and the system's reason ("cannot listen on
  // 127.0.0.1:8073: Address already in use").
  static std::unique_ptr<TWebServer> Start(const TWebOptions& options, IWebStation& station,
                                           std::string& error);
  // Stops listening, ends the event streams and every wait on a client, and lets go of the
  // station: nothing of the beacon's is called once it returns. Waits at most a second for
  // answers in progress.
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // The beacon's side: each call stores and returns at once, from any thread.
  void Publish(TWebStatus status);
  // A line of the beacon's log; the last 100 are kept.
  void AddLogLine(std::string line);
  // How to make the preview PNG (called on a server thread when a browser asks) and what it
  // depends on: the picture is kept until `key` changes. `makePng` returns the PNG's bytes,
  // empty when it could not.
  void SetPreviewSource(std::function<std::string()> makePng, std::string key);

  // Where it listens, with the port the system chose for port 0.
  const TWebAddress& Address() const;
  // "http://127.0.0.1:8073/"; listening on every address, the machine's name instead
  // ("http://shack-pi:8073/"): a browser cannot open 0.0.0.0, and the server would answer a
  // request for that host with 421.
  std::string Url() const;

  struct TShared;

 private:
  explicit TWebServer(std::shared_ptr<TShared> shared);

  std::shared_ptr<TShared> Shared;
  std::thread Listener;
};

}  // namespace varnel
