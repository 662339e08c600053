#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "web/WebConnection.h"
#include "web/WebShare.h"

namespace varnel {

// httplib's server, with each connection served as TWebConnection serves it (its request line
// and headers read whole within one deadline, pipelined requests each answered, every wait
// ended by the stop) and its threads shared out as TWebShare says. httplib parses the requests
// and writes the answers; this class says what HTTP asks where httplib answers otherwise:
//   - a request line and headers over the limit: 431; not whole within their time: 408; with a
//     line ended by a bare line feed: 400 (httplib would drop such a header unseen);
//   - a request line that is not HTTP/1.x: 505 for another major version ("HTTP/2.0",
//     "HTTP/0.9"), 400 for none or a garbled line; HTTP/1.2 and later 1.x are served as 1.1;
//   - a method a path does not take (an unknown one, or "get"): 405 with the methods it takes;
//   - a body: a POST without Content-Length has an empty one; a length that is no number
//     (400), over the limit (413), or a chunked body (411) is refused at once, unread, and the
//     connection closed after the answer.
class TWebHttp final : public httplib::Server {
 public:
  TWebHttp(const TWebPatience& patience, TWebShare& share, std::size_t bodyBytes);
  ~TWebHttp() override;
  TWebHttp(const TWebHttp&) = delete;
  TWebHttp& operator=(const TWebHttp&) = delete;

  // Serves `method` ("GET" or "POST") at exactly `path`; a GET answers HEAD too.
  void Serve(const std::string& method, const std::string& path, Handler handler);
  // Stops listening and ends every wait on a client at once.
  void Stop();

  // The text of a refusal, with its status, as every refusal goes out.
  static void Refuse(httplib::Response& res, int status, const std::string& text);
  // On a handler's thread: the connection is closed after the answer.
  static void CloseAfterAnswer();

 private:
  bool process_and_close_socket(socket_t sock) override;
  // The methods `path` is served for, "GET, HEAD" or "POST"; empty for a path not served.
  std::string Allowed(const std::string& path) const;
  // What the request line says when httplib could not take it: 400, 405 or 505.
  void RefuseRequestLine(const httplib::Request& req, httplib::Response& res) const;
  httplib::Server::HandlerResponse JudgeBody(const httplib::Request& req,
                                             httplib::Response& res) const;

  const TWebPatience Patience;
  TWebShare& Share;
  const std::size_t BodyBytes;
  const int StopFd;  // an eventfd, readable once the server stops
  std::map<std::string, std::set<std::string>> Methods;  // by path
};

}  // namespace varnel
