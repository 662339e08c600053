#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "web/WebShare.h"

namespace varnel {

// How long a client may take, and how much it may send before its body.
struct TWebPatience {
  std::chrono::milliseconds Grace{1000};  // an idle or slow client without a place for waiting
  std::chrono::milliseconds Idle{10000};  // from the last answer (or the accept) to a request
  std::chrono::milliseconds Head{5000};   // from a request's first byte to its empty line
  std::chrono::milliseconds Body{5000};   // from the empty line to the body's last byte
  std::chrono::milliseconds Write{5000};  // for each part of an answer to go
  std::size_t HeadBytes = 8192;           // the request line and headers together
  std::size_t Requests = 1000;            // on one connection (a page asks once a second)
};

// One client's connection, as httplib reads requests from it and writes answers to it.
//
// The request line and headers are read whole, within one deadline, before httplib sees them,
// so that a client sending a byte now and then holds a thread for seconds, not for ever (and
// one that sends too much is refused before httplib keeps it). What came past a request is
// kept for the next one, so pipelined requests are each answered. Every wait also ends when
// the server stops (`stopFd` turns readable), so nothing holds the beacon's exit.
class TWebConnection final : public httplib::Stream {
 public:
  using TSteady = std::chrono::steady_clock::time_point;

  TWebConnection(int fd, int stopFd, const TWebPatience& patience);

  enum class THead {
    Ready,         // a request line and headers, whole
    Closed,        // the client closed, or nothing came while it was allowed to wait
    GaveWay,       // idle while others waited for a thread, or idle with no place for waiting
    Slow,          // its request had not come whole when its time was up
    TooLarge,      // more than HeadBytes before the empty line
    BareLineFeed,  // a line ended by a line feed alone, not CR LF
    Stopping,      // the server stops
  };
  // Waits for the next request's line and headers. `since`: when the wait began (a new
  // connection's acceptance, or the last answer's end). Past the grace the wait takes a place
  // in `share`, and ends when it finds none.
  THead NextHead(TWebShare& share, TSteady since);
  // Puts `head` in place of the request that came, for httplib to read instead: the stand-in for
  // a refused one, so that its refusal is answered as every request is.
  void Substitute(const std::string& head);
  // httplib has read the request line and headers: it may now read a body, within the body's
  // time, from what came and from the client.
  void StartBody();
  // The request is answered. True when the connection can carry another: httplib read all of
  // this one (a refused body was not left unread).
  bool EndRequest();
  // The request line and headers' size, with the empty line.
  std::size_t HeadSize() const { return HeadLength; }

  bool is_readable() const override;
  // False once the client closed its side or the server stops: a long answer (an event
  // stream) asks it before each part.
  bool is_writable() const override;
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return Fd; }

 private:
  enum class TAwait { Ready, Timeout, Stop, Failed };
  TAwait Await(short events, TSteady until) const;
  // Whether the client has sent something (or closed), and the server does not stop.
  bool Readable() const;
  // Reads what the client has sent into `In`, at most `most` bytes: the count, 0 when it closed,
  // -1 on a failure.
  ssize_t Receive(std::size_t most);
  // Where the empty line after the headers ends, or 0 while it has not come.
  std::size_t FindHeadEnd() const;

  const int Fd;
  const int StopFd;
  const TWebPatience Patience;
  std::string In;              // what came and was not yet used by an answered request
  std::size_t Used = 0;        // of In, what httplib has read
  std::size_t HeadLength = 0;  // of In, the request line and headers (0 while reading them)
  bool InBody = false;
  TSteady BodyDeadline{};
};

}  // namespace varnel
