#include "web/WebServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/SystemError.h"
#include "web/WebAccess.h"
#include "web/WebBoard.h"
#include "web/WebMetrics.h"
#include "web/WebPage.h"
#include "web/WebWorkers.h"

namespace varnel {

namespace {

// How long the stop waits for connections in progress before leaving them to end alone.
constexpr auto StopWait = std::chrono::milliseconds(1000);
// How long a request's line and headers may take to come, and an answer to go.
constexpr int ReadTimeoutS = 10;
constexpr int WriteTimeoutS = 5;
// Requests on one keep-alive connection before it is closed (a page polls once a second).
constexpr std::size_t KeepAliveRequests = 1000;

constexpr const char* ContentSecurityPolicy =
    "default-src 'self'; img-src 'self'; style-src 'self'; script-src 'self'; "
    "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

// The names httplib adds to a request's headers for the connection's addresses; they never
// came over the wire.
bool AddedByHttplib(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// The request line and headers as they came: "GET / HTTP/1.1\r\n" and "Name: value\r\n" each.
std::size_t HeaderBytes(const httplib::Request& req) {
  std::size_t bytes = req.method.size() + req.target.size() + req.version.size() + 4;
  for (const auto& [name, value] : req.headers)
    if (!AddedByHttplib(name)) bytes += name.size() + value.size() + 4;
  return bytes + 2;  // the empty line
}

// Whether the request being served on this thread got as far as routing. httplib answers 400
// itself when a single header line is longer than it takes (8 KiB), before routing; the error
// handler turns that into 431, and httplib's 414 for a long request line too.
thread_local bool Routed = false;

void Answer(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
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
        Station(&station) {}

  TWebAddress Listen;
  const std::string Token;
  THostCheck Hosts;
  TWebBoard Board;
  std::atomic<std::size_t> EventStreams{0};
  std::atomic<bool> ListenEnded{false};

  std::mutex StationLock;
  IWebStation* Station;  // none once the server stops

  httplib::Server Server;

  enum class TAccess {
    Page,     // anyone who may reach the server
    Read,     // the token beyond loopback, as header or ?token=
    Control,  // the token always, as header
  };

  // Whether the request may go on; otherwise the refusal is in `res`.
  bool Admit(const httplib::Request& req, httplib::Response& res, TAccess access) const {
    if (HeaderBytes(req) > HeaderLimit) {
      Answer(res, 431, "The request line and headers may have 8 KiB together.");
      return false;
    }
    if (!Hosts.Allowed(req.get_header_value("Host"))) {
      Answer(res, 421, "This server does not answer for that Host.");
      return false;
    }
    if (access == TAccess::Page || (access == TAccess::Read && Listen.Loopback())) return true;
    std::string given(BearerToken(req.get_header_value("Authorization")));
    if (given.empty() && access == TAccess::Read) given = req.get_param_value("token");
    if (SameSecret(given, Token)) return true;
    res.set_header("WWW-Authenticate", "Bearer realm=\"varnel\"");
    Answer(res, 401, "The token is missing or wrong (it is in web.token in the station folder).");
    return false;
  }

  void Route(const char* method, const char* path, TAccess access,
             std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    auto guarded = [this, access, handler = std::move(handler)](const httplib::Request& req,
                                                                httplib::Response& res) {
      if (Admit(req, res, access)) handler(req, res);
    };
    if (std::strcmp(method, "POST") == 0) {
      Server.Post(path, guarded);
    } else {
      Server.Get(path, guarded);
    }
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
    if (EventStreams.fetch_add(1) >= MaxEventStreams) {
      --EventStreams;
      res.set_header("Retry-After", "60");
      Answer(res, 503, "Too many event streams; poll /status.json instead.");
      return;
    }
    auto seen = std::make_shared<std::uint64_t>(0);
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, seen](std::size_t offset, httplib::DataSink& sink) {
          if (offset > 0 && !Board.WaitForChange(*seen, EventKeepAlive)) {
            if (Board.Closed()) {
              sink.done();
              return true;
            }
            static constexpr char Comment[] = ": still here\n\n";
            return sink.write(Comment, sizeof Comment - 1);
          }
          const auto view = Board.Current();
          *seen = view.Version;
          std::string event = offset == 0 ? "retry: 2000\n" : "";
          event += "id: " + std::to_string(view.Version) + "\ndata: " + *view.Json + "\n\n";
          return sink.write(event.data(), event.size());
        },
        [this](bool) { --EventStreams; });
  }

  void Preview(httplib::Response& res) {
    const auto picture = Board.Preview();
    if (picture.Png) {
      res.set_content(*picture.Png, "image/png");
    } else if (picture.Problem.empty()) {
      Answer(res, 404, "There is no preview.");
    } else {
      Answer(res, 503, picture.Problem);
    }
  }

  void SetUp() {
    Server.set_socket_options([](socket_t fd) {
      // Only SO_REUSEADDR: httplib's default SO_REUSEPORT would let a second beacon listen on
      // the same port beside the first instead of failing.
      int yes = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    Server.set_payload_max_length(BodyLimit);
    Server.set_keep_alive_timeout(IdleLimitS);
    Server.set_keep_alive_max_count(KeepAliveRequests);
    Server.set_read_timeout(ReadTimeoutS);
    Server.set_write_timeout(WriteTimeoutS);
    Server.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Content-Security-Policy", ContentSecurityPolicy}});
    Server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
      Routed = true;
      // httplib reads a chunked body whole whatever its size before a handler could refuse it.
      if (req.has_header("Transfer-Encoding")) {
        Answer(res, 411, "A body must come with its Content-Length (at most 4 KiB).");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    Server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      // httplib answers 414 itself for a request line beyond 8 KiB: the line counts with the
      // headers here, under the one limit and the one answer.
      if ((res.status == 400 && !Routed) || res.status == 414)
        Answer(res, 431, "The request line and headers may have 8 KiB together.");
      else if (res.status == 413)
        Answer(res, 413, "A body may have 4 KiB.");
      else if (res.status == 404 && res.body.empty())
        Answer(res, 404, "There is nothing here.");
      else if (res.body.empty())
        Answer(res, res.status,
               "The request was refused (HTTP " + std::to_string(res.status) + ").");
    });
    Server.set_logger([](const httplib::Request&, const httplib::Response&) { Routed = false; });
    Server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
          Answer(res, 500, "The server failed.");
        });

    Route("GET", "/", TAccess::Page, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(WebPageHtml()), "text/html; charset=utf-8");
    });
    Route("GET", "/app.js", TAccess::Page, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(WebPageScript()), "text/javascript; charset=utf-8");
    });
    Route("GET", "/app.css", TAccess::Page, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(WebPageStyle()), "text/css; charset=utf-8");
    });
    Route("GET", "/favicon.svg", TAccess::Page,
          [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(WebPageIcon()), "image/svg+xml");
          });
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
  shared->Server.new_task_queue = [weak = std::weak_ptr<TShared>(shared)] {
    return new TWebWorkers(MaxConnections, weak.lock(), StopWait);
  };
  if (options.Listen.Port == 0) {
    const int port = shared->Server.bind_to_any_port(options.Listen.Host);
    if (port <= 0) {
      error = ListenProblem(options.Listen);
      return nullptr;
    }
    shared->Listen.Port = port;
    shared->Hosts = THostCheck(shared->Listen, MachineName());
  } else if (!shared->Server.bind_to_port(options.Listen.Host, options.Listen.Port)) {
    error = ListenProblem(options.Listen);
    return nullptr;
  }
  std::unique_ptr<TWebServer> server(new TWebServer(shared));
  server->Listener = std::thread([shared] {
    KeepSignalsAway();
    shared->Server.listen_after_bind();
    shared->ListenEnded = true;
  });
  // stop() does nothing before the server runs: the destructor must not come earlier.
  while (!shared->Server.is_running() && !shared->ListenEnded)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (shared->ListenEnded) {
    error = "cannot listen on " + shared->Listen.Text() + ": the server ended at once";
    return nullptr;
  }
  return server;
}

TWebServer::TWebServer(std::shared_ptr<TShared> shared) : Shared(std::move(shared)) {}

TWebServer::~TWebServer() {
  Shared->Server.stop();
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
