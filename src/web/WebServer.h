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
//   GET  /             the page (with /app.js, /app.css, /favicon.svg)
//   GET  /status.json  the status (WebStatus.h), with the log lines as `log`
//   GET  /events       server-sent events: the status JSON as an event whenever it changes,
//                      a comment every 15 s when nothing does
//   GET  /metrics      the Prometheus text (WebMetrics.h)
//   GET  /preview.png  the preview picture, made when first asked for after a change
//   POST /pause        asks the beacon to pause: 200 {"ok":true}, or 409 {"ok":false,
//   POST /resume         "problem":"..."} when it refused; likewise to resume
//
// Who may do what:
//   - Pause and resume need "Authorization: Bearer TOKEN", always; anything else is 401 and
//     nothing changes.
//   - Reading (status, events, metrics, preview) needs nothing on a loopback address. Beyond
//     loopback it needs the token, as the Bearer header or as ?token=TOKEN (the page's
//     EventSource and <img> cannot send a header). The page itself, its script and style never
//     need it, so it can load and ask for the token.
//   - A Host header that is not this server's (see THostCheck) is 421.
//   - The request line and headers together may have 8 KiB (431), a body 4 KiB (413), and a
//     body must come with its length (411): the routes want no bodies.
//   - 16 connections are served at once; further ones wait for a free thread. At most 8 of
//     them may be event streams, further ones get 503 and the page polls instead. A connection
//     idle for 10 s is closed.
//   - Every answer says Cache-Control: no-store, X-Content-Type-Options: nosniff,
//     X-Frame-Options: DENY and a Content-Security-Policy that allows only the server's own
//     script, style and pictures. There are no CORS headers: another site's page cannot read
//     an answer.
class TWebServer {
 public:
  static constexpr std::size_t MaxConnections = 16;
  static constexpr std::size_t MaxEventStreams = 8;
  static constexpr std::size_t HeaderLimit = 8192;  // bytes: request line and headers
  static constexpr std::size_t BodyLimit = 4096;    // bytes
  static constexpr int IdleLimitS = 10;             // an idle keep-alive connection
  static constexpr auto EventKeepAlive = std::chrono::seconds(15);

  // Listens and serves until destroyed. Nothing when the address cannot be listened on or the
  // token is empty: `error` names the address and the system's reason ("cannot listen on
  // 127.0.0.1:8073: Address already in use").
  static std::unique_ptr<TWebServer> Start(const TWebOptions& options, IWebStation& station,
                                           std::string& error);
  // Stops listening, ends the event streams and lets go of the station: nothing of the
  // beacon's is called once it returns. Waits at most a second for connections in progress.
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
