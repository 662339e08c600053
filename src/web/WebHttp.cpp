#include "web/WebHttp.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cassert>
#include <cctype>
#include <cstdint>
#include <regex>

#include "web/WebWorkers.h"

namespace varnel {

namespace {

using THandled = httplib::Server::HandlerResponse;

// What httplib learns of the request being served on this thread, for its handlers.
struct TRequestState {
  bool Routed = false;      // httplib took the request line and headers
  bool CloseAfter = false;  // the connection closes after the answer
  int Refusal = 0;          // the answer to a head httplib was not given
  std::string RefusalText;
};
// httplib calls its handlers on the thread that runs process_request but passes them no argument
// for this state. It points to a local of the serving loop, so it must be null again before that
// local dies.
thread_local TRequestState* Current = nullptr;

// A head that stands in for one that was refused before httplib saw it, so that the refusal
// goes out as every answer does, with the server's headers.
constexpr char StandIn[] = "GET / HTTP/1.1\r\nConnection: close\r\n\r\n";

// The methods httplib takes in a request line; any other fails it.
bool HttplibMethod(const std::string& method) {
  for (const char* known :
       {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"})
    if (method == known) return true;
  return false;
}

// The methods whose body httplib reads.
bool TakesBody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" ||
         method == "PRI";
}

// httplib takes a route as a regular expression, so special characters are escaped: otherwise
// "/app.js" would also match "/appxjs".
std::string RegexOf(const std::string& path) {
  std::string pattern;
  for (const char c : path) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Without a '?' find gives npos, and substr keeps the whole target.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

TWebHttp::TWebHttp(const TWebPatience& patience, TWebShare& share, std::size_t bodyBytes)
    : Patience(patience),
      Share(share),
      BodyBytes(bodyBytes),
      StopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    assert(Current);
    Current->Routed = true;
    if (Current->Refusal) {
      Refuse(res, Current->Refusal, Current->RefusalText);
      return THandled::Handled;
    }
    // A path not in Methods goes on to the body's check; if that passes, httplib finds no route
    // and the error handler gives the 404 its text.
    const auto served = Methods.find(req.path);
    if (served != Methods.end() && served->second.count(req.method) == 0) {
      const std::string allowed = Allowed(req.path);
      res.set_header("Allow", allowed);
      Refuse(res, 405, req.path + " takes " + allowed + ".");
      return THandled::Handled;
    }
    return JudgeBody(req, res);
  });
  // An answer after which the connection closes says so.
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    if (!Current || !Current->CloseAfter) return;
    res.headers.erase("Keep-Alive");
    if (res.get_header_value("Connection") != "close") res.set_header("Connection", "close");
  });
  set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
    // A 400 with Routed still false came before the pre-routing handler, so httplib could not take
    // the head. Other answers that already have a text keep it.
    if (Current && !Current->Routed && res.status == 400)
      RefuseRequestLine(req, res);
    else if (res.status == 404 && res.body.empty())
      Refuse(res, 404, "There is nothing here.");
    else if (res.body.empty())
      Refuse(res, res.status, "The request was refused (HTTP " + std::to_string(res.status) + ").");
  });
}

TWebHttp::~TWebHttp() {
  if (StopFd >= 0) ::close(StopFd);
}

// Methods has no lock and is read on the serving threads, so routes must be added before the
// server listens. A method other than GET is registered as a POST.
void TWebHttp::Serve(const std::string& method, const std::string& path, Handler handler) {
  auto& methods = Methods[path];
  methods.insert(method);
  if (method == "GET") {
    methods.insert("HEAD");
    Get(RegexOf(path), std::move(handler));
  } else {
    Post(RegexOf(path), std::move(handler));
  }
}

void TWebHttp::Stop() {
  // The connections share this descriptor, so one write turns it readable for all of them.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(StopFd, &one, sizeof one);
  stop();
}

void TWebHttp::Refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text + "\n", "text/plain; charset=utf-8");
}

void TWebHttp::CloseAfterAnswer() {
  if (Current) Current->CloseAfter = true;
}

std::string TWebHttp::Allowed(const std::string& path) const {
  const auto found = Methods.find(path);
  if (found == Methods.end()) return {};
  std::string allowed;
  // The set is sorted, so a GET path gives "GET, HEAD".
  for (const std::string& method : found->second) allowed += (allowed.empty() ? "" : ", ") + method;
  return allowed;
}

void TWebHttp::RefuseRequestLine(const httplib::Request& req, httplib::Response& res) const {
  // httplib keeps what it took from the line before refusing it.
  const std::string& v = req.version;
  const bool version = v.size() == 8 && v.compare(0, 5, "HTTP/") == 0 && std::isdigit(v[5]) &&
                       v[6] == '.' && std::isdigit(v[7]);
  // The version is judged before the method: "get / HTTP/2.0" gets 505, while "get / HTTP/1.1"
  // gets 405 if "/" is served and 404 if not.
  if (version && v[5] != '1') {
    Refuse(res, 505, "This server speaks HTTP/1.1, not " + v + ".");
  } else if (version && !req.method.empty() && !HttplibMethod(req.method)) {
    const std::string path = PathOf(req.target);
    const std::string allowed = Allowed(path);
    if (allowed.empty()) {
      Refuse(res, 404, "There is nothing here.");
    } else {
      res.set_header("Allow", allowed);
      Refuse(res, 405, path + " takes " + allowed + " (methods are in capitals).");
    }
  } else {
    Refuse(res, 400,
           "The request must be a line \"METHOD PATH HTTP/1.1\" and headers, each line ended by "
           "CR LF.");
  }
}

httplib::Server::HandlerResponse TWebHttp::JudgeBody(const httplib::Request& req,
                                                     httplib::Response& res) const {
  // A body refused is not read: the connection cannot carry another request after it.
  if (req.has_header("Transfer-Encoding")) {
    CloseAfterAnswer();
    Refuse(res, 411, "A body must come with its Content-Length (at most 4 KiB).");
    return THandled::Handled;
  }
  if (!req.has_header("Content-Length")) return THandled::Unhandled;
  const std::string length = req.get_header_value("Content-Length");
  // Two lengths are refused even when equal, and only digits pass, so "+5" gets 400.
  if (req.get_header_value_count("Content-Length") > 1 || length.empty() ||
      length.find_first_not_of("0123456789") != std::string::npos) {
    CloseAfterAnswer();
    Refuse(res, 400, "Content-Length must be one number of bytes.");
    return THandled::Handled;
  }
  // Leading zeros do not count: "0012" has two digits, and "000" gives npos, an empty body. More
  // than nine significant digits get 413 before stoull is called, so it cannot overflow.
  const std::size_t digits = length.find_first_not_of('0');
  if (digits != std::string::npos &&
      (length.size() - digits > 9 || std::stoull(length) > BodyBytes)) {
    CloseAfterAnswer();
    Refuse(res, 413, "A body may have 4 KiB.");
    return THandled::Handled;
  }
  // httplib reads no body of a GET: what follows is not another request.
  if (digits != std::string::npos && !TakesBody(req.method)) CloseAfterAnswer();
  return THandled::Unhandled;
}

bool TWebHttp::process_and_close_socket(socket_t sock) {
  TWebConnection connection(sock, StopFd, Patience);
  // The first wait counts from the time TWebWorkers gives, not from here; later ones count from
  // the end of the last answer.
  auto since = TWebWorkers::QueuedAt();
  for (std::size_t left = Patience.Requests; left > 0; --left) {
    TRequestState state;
    const auto head = connection.NextHead(Share, since);
    if (head == TWebConnection::THead::TooLarge) {
      state.Refusal = 431;
      state.RefusalText = "The request line and headers may have 8 KiB together.";
    } else if (head == TWebConnection::THead::Slow) {
      state.Refusal = 408;
      state.RefusalText = "The request line and headers must come whole within " +
                          std::to_string(Patience.Head.count() / 1000) + " s.";
    } else if (head == TWebConnection::THead::BareLineFeed) {
      state.Refusal = 400;
      state.RefusalText = "Each line of the request line and headers must end in CR LF.";
    } else if (head != TWebConnection::THead::Ready) {
      // Closed, GaveWay and Stopping end the connection without an answer.
      break;
    }
    if (state.Refusal) connection.Substitute(StandIn);
    Current = &state;
    bool closed = false;
    const bool answered =
        process_request(connection, left == 1 || state.Refusal, closed, [&](httplib::Request& req) {
          connection.StartBody();
          // A POST without a length has an empty body, not one that lasts until the close.
          if (TakesBody(req.method) && !req.has_header("Content-Length") &&
              !req.has_header("Transfer-Encoding"))
            req.set_header("Content-Length", "0");
        });
    Current = nullptr;
    // When part of a body was left unread, its bytes would be taken for the next request's head,
    // so the loop ends.
    const bool whole = connection.EndRequest();
    if (!answered || closed || !whole || state.CloseAfter || state.Refusal) break;
    since = std::chrono::steady_clock::now();
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace varnel
