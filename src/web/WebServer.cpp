#include "web/WebServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/SystemError.h"
#include "web/WebAccess.h"
#include "web/WebBoard.h"
#include "web/WebEvents.h"
#include "web/WebHttp.h"
#include "web/WebMetrics.h"
#include "web/WebPage.h"
#include "web/WebRefusalLog.h"
#include "web/WebShare.h"
#include "web/WebWorkers.h"

namespace varnel {

namespace {

// How long the stop waits for connections in progress before leaving them to end alone.
constexpr auto StopWait = std::chrono::milliseconds(1000);
// How often the server looks whether lines of refused tokens are due, when nothing comes.
constexpr auto IdleLook = std::chrono::seconds(1);
// A picture is sent in parts of this size, from the one kept.
constexpr std::size_t PictureChunk = 64 * 1024;

constexpr const char* ContentSecurityPolicy =
    "default-src 'self'; img-src 'self'; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

std::int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TWebPatience Patience() {
  TWebPatience patience;
  patience.Idle = std::chrono::seconds(TWebServer::IdleLimitS);
  patience.Head = std::chrono::seconds(TWebServer::HeadLimitS);
  patience.Body = std::chrono::seconds(TWebServer::HeadLimitS);
  patience.Grace = TWebServer::Grace;
  patience.HeadBytes = TWebServer::HeaderLimit;
  return patience;
}

// Every thread of the server ignores the process's signals, so that a stop request
// (SIGTERM, SIGINT, SIGHUP) reaches the beacon's thread that waits for it, and a write to a
// closed connection fails with EPIPE instead of ending the process. The threads the server
// starts take the mask of the listening thread that starts them.
void KeepSignalsAway() {
  sigset_t set;
  sigfillset(&set);
  for (int sync : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
    sigdelset(&set, sync);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Why httplib could not listen: it says only that it could not, so the same is tried again
// here to get the system's reason.
std::string ListenProblem(const TWebAddress& address) {
  const std::string prefix = "cannot listen on " + address.Text() + ": ";
  const auto bytes = AddressBytes(address.Host);
  if (!bytes) return prefix + "not a numeric address";
  const bool v6 = address.Host.find(':') != std::string::npos;
  const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return prefix + SystemErrorText(errno);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  int result = 0;
  if (v6) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<std::uint16_t>(address.Port));
    std::memcpy(&a.sin6_addr, bytes->data(), 16);
    result = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(address.Port));
    std::memcpy(&a.sin_addr, bytes->data() + 12, 4);
    result = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (result == 0) result = ::listen(fd, 1);
  const int error = errno;
  ::close(fd);
  return prefix + (result == 0 ? "the system gave no reason" : SystemErrorText(error));
}

}  // namespace

struct TWebServer::TShared {
  TShared(const TWebOptions& options, IWebStation& station)
      : Listen(options.Listen),
        Token(options.Token),
        Hosts(options.Listen, MachineName()),
        Share(MaxConnections, KeptConnections, MaxEventStreams),
        Station(&station),
        Http(Patience(), Share, BodyLimit) {}

  TWebAddress Listen;
  const std::string Token;
  THostCheck Hosts;
  TWebBoard Board;
  TWebShare Share;
  TWebRefusalLog Refusals;
  std::atomic<bool> ListenEnded{false};

  std::mutex StationLock;
  IWebStation* Station;  // none once the server stops

  TWebHttp Http;

  enum class TAccess {
    Page,     // anyone who may reach the server
    Read,     // the token beyond loopback, as header or ?token=
    Control,  // the token always, as header
  };

  // Says the lines about refused tokens that are due, in the beacon's log.
  void SayRefusals(std::optional<std::string> now = std::nullopt) {
    std::vector<std::string> lines = Refusals.Due(SteadyMs());
    if (now) lines.push_back(*now);
    if (lines.empty()) return;
    std::lock_guard lock(StationLock);
    if (Station)
      for (const std::string& line : lines) Station->Warn(line);
  }

  // Whether the request may go on; otherwise the refusal is in `res`.
  bool Admit(const httplib::Request& req, httplib::Response& res, TAccess access) {
    SayRefusals();
    if (!Hosts.Allowed(req.get_header_value("Host"))) {
      TWebHttp::Refuse(res, 421, "This server does not answer for that Host.");
      return false;
    }
    if (access == TAccess::Page || (access == TAccess::Read && Listen.Loopback())) return true;
    std::string given(BearerToken(req.get_header_value("Authorization")));
    if (given.empty() && access == TAccess::Read) given = req.get_param_value("token");
    if (SameSecret(given, Token)) return true;
    SayRefusals(Refusals.Refused(req.remote_addr, req.method + " " + req.path, SteadyMs()));
    res.set_header("WWW-Authenticate", "Bearer realm=\"varnel\"");
    TWebHttp::Refuse(res, 401,
                     "The token is missing or wrong (it is in web.token in the station folder).");
    return false;
  }

  void Route(const std::string& method, const std::string& path, TAccess access,
             std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    Http.Serve(method, path,
               [this, access, handler = std::move(handler)](const httplib::Request& req,
                                                            httplib::Response& res) {
                 if (Admit(req, res, access)) handler(req, res);
               });
  }

  void Control(httplib::Response& res, bool (IWebStation::*call)(std::string&)) {
    std::string problem;
    bool done = false;
    {
      std::lock_guard lock(StationLock);
      if (!Station) {
        problem = "the beacon is stopping";
      } else {
        done = (Station->*call)(problem);
      }
    }
    nlohmann::json answer = {{"ok", done}};
    if (!done) answer["problem"] = problem.empty() ? "the beacon refused" : problem;
    res.status = done ? 200 : 409;
    res.set_content(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
  }

  void Events(httplib::Response& res) {
    if (!Share.BeginStream()) {
      res.set_header("Retry-After", "60");
      TWebHttp::Refuse(res, 503, "Too many event streams; poll /status.json instead.");
      return;
    }
    auto last = std::make_shared<TWebBoard::TView>();
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, last](std::size_t, httplib::DataSink& sink) {
          if (!sink.is_writable()) return false;  // the page is gone
          std::string event;
          if (!last->Json) {
            *last = Board.Current();
            event = WebFirstEvent(*last);
          } else if (Board.WaitForChange(last->Version, EventKeepAlive)) {
            const TWebBoard::TView now = Board.Current();
            event = WebChangeEvent(*last, now);
            *last = now;
          } else if (Board.Closed()) {
            sink.done();
            return true;
          } else {
            event = WebAliveEvent();
          }
          return sink.write(event.data(), event.size());
        },
        [this](bool) { Share.EndStream(); });
  }

  void Preview(httplib::Response& res) {
    const auto picture = Board.Preview();
    if (const auto png = picture.Png) {
      // Sent from the one picture kept, not from a copy per request.
      res.set_content_provider(
          png->size(), "image/png",
          [png](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            return sink.write(png->data() + offset, std::min(length, PictureChunk));
          });
    } else if (picture.Busy) {
      res.set_header("Retry-After", "1");
      TWebHttp::Refuse(res, 503, "The preview is being made; ask again in a second.");
    } else if (picture.Problem.empty()) {
      TWebHttp::Refuse(res, 404, "There is no preview.");
    } else {
      TWebHttp::Refuse(res, 503, picture.Problem);
    }
  }

  void SetUp() {
    Http.set_socket_options([](socket_t fd) {
      // Only SO_REUSEADDR: httplib's default SO_REUSEPORT would let a second beacon listen on
      // the same port beside the first instead of failing.
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    Http.set_idle_interval(IdleLook);
    // What the answers' Keep-Alive header says; TWebConnection keeps to it.
    Http.set_keep_alive_timeout(IdleLimitS);
    Http.set_keep_alive_max_count(Patience().Requests);
    Http.set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Content-Security-Policy", ContentSecurityPolicy}});
    Http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          TWebHttp::Refuse(res, 500, "The server failed.");
        });

    for (const TWebPageFile& file : WebPageFiles()) {
      Route("GET", file.Path, TAccess::Page,
            [&file](const httplib::Request&, httplib::Response& res) {
              res.set_content(file.Bytes.data(), file.Bytes.size(), std::string(file.Type));
            });
    }
    Route("GET", "/status.json", TAccess::Read,
          [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(*Board.Current().Json, "application/json");
          });
    Route("GET", "/events", TAccess::Read,
          [this](const httplib::Request&, httplib::Response& res) { Events(res); });
    Route("GET", "/metrics", TAccess::Read,
          [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(WebMetricsText(Board.Status()), WebMetricsType);
          });
    Route("GET", "/preview.png", TAccess::Read,
          [this](const httplib::Request&, httplib::Response& res) { Preview(res); });
    Route("POST", "/pause", TAccess::Control,
          [this](const httplib::Request&, httplib::Response& res) {
            Control(res, &IWebStation::Pause);
          });
    Route("POST", "/resume", TAccess::Control,
          [this](const httplib::Request&, httplib::Response& res) {
            Control(res, &IWebStation::Resume);
          });
  }
};

std::unique_ptr<TWebServer> TWebServer::Start(const TWebOptions& options, IWebStation& station,
                                              std::string& error) {
  if (options.Token.empty()) {
    error = "cannot serve the web page on " + options.Listen.Text() + ": no token";
    return nullptr;
  }
  if (!AddressBytes(options.Listen.Host)) {
    error = "cannot listen on " + options.Listen.Text() + ": not a numeric address";
    return nullptr;
  }
  auto shared = std::make_shared<TShared>(options, station);
  shared->SetUp();
  shared->Http.new_task_queue = [weak = std::weak_ptr<TShared>(shared)] {
    const auto shared = weak.lock();
    return new TWebWorkers(MaxConnections, shared, shared->Share, StopWait, [weak] {
      if (const auto alive = weak.lock()) alive->SayRefusals();
    });
  };
  if (options.Listen.Port == 0) {
    const int port = shared->Http.bind_to_any_port(options.Listen.Host);
    if (port <= 0) {
      error = ListenProblem(options.Listen);
      return nullptr;
    }
    shared->Listen.Port = port;
    shared->Hosts = THostCheck(shared->Listen, MachineName());
  } else if (!shared->Http.bind_to_port(options.Listen.Host, options.Listen.Port)) {
    error = ListenProblem(options.Listen);
    return nullptr;
  }
  std::unique_ptr<TWebServer> server(new TWebServer(shared));
  server->Listener = std::thread([shared] {
    KeepSignalsAway();
    shared->Http.listen_after_bind();
    shared->ListenEnded = true;
  });
  // stop() does nothing before the server runs: the destructor must not come earlier.
  while (!shared->Http.is_running() && !shared->ListenEnded)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (shared->ListenEnded) {
    error = "cannot listen on " + shared->Listen.Text() + ": the server ended at once";
    return nullptr;
  }
  return server;
}

TWebServer::TWebServer(std::shared_ptr<TShared> shared) : Shared(std::move(shared)) {}

TWebServer::~TWebServer() {
  // Every wait on a client and every event stream ends at once.
  Shared->Http.Stop();
  Shared->Board.Close();
  {
    std::lock_guard lock(Shared->StationLock);
    Shared->Station = nullptr;
  }
  if (Listener.joinable()) Listener.join();
}

void TWebServer::Publish(TWebStatus status) { Shared->Board.Publish(std::move(status)); }

void TWebServer::AddLogLine(std::string line) { Shared->Board.AddLogLine(std::move(line)); }

void TWebServer::SetPreviewSource(std::function<std::string()> makePng, std::string key) {
  Shared->Board.SetPreviewSource(std::move(makePng), std::move(key));
}

const TWebAddress& TWebServer::Address() const { return Shared->Listen; }

std::string TWebServer::Url() const {
  const TWebAddress& listen = Shared->Listen;
  if (listen.Wildcard()) {
    const std::string name = MachineName();
    if (!name.empty()) return "http://" + name + ":" + std::to_string(listen.Port) + "/";
  }
  return "http://" + listen.Text() + "/";
}

}  // namespace varnel
