#include "web/WebConnection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace varnel {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether others wait for a thread.
constexpr auto LookEvery = std::chrono::milliseconds(100);

void AddressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* a = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(fd, a, &length) : ::getsockname(fd, a, &length)) != 0) return;
  char host[NI_MAXHOST], service[NI_MAXSERV];
  if (::getnameinfo(a, length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  // A client of an IPv6 socket reached over IPv4 shows as the IPv4 address it is.
  if (ip.rfind("::ffff:", 0) == 0 && ip.find('.') != std::string::npos) ip.erase(0, 7);
  port = std::atoi(service);
}

// A request of HTTP/1.2 or a later 1.x is served as HTTP/1.1: a server takes a higher minor
// version of the major one it speaks as the highest it knows. httplib would refuse it.
void AsHttp11(std::string& in) {
  static constexpr std::string_view Version = " HTTP/1.";
  std::size_t end = in.find('\n');  // one past the request line's last character
  if (end == std::string::npos) return;
  if (end > 0 && in[end - 1] == '\r') --end;
  if (end < Version.size() + 1) return;
  const std::size_t digit = end - 1;
  if (std::string_view(in).substr(digit - Version.size(), Version.size()) != Version) return;
  if (in[digit] >= '2' && in[digit] <= '9') in[digit] = '1';
}

}  // namespace

TWebConnection::TWebConnection(int fd, int stopFd, const TWebPatience& patience)
    : Fd(fd), StopFd(stopFd), Patience(patience) {}

TWebConnection::TAwait TWebConnection::Await(short events, TSteady until) const {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return TAwait::Timeout;
    pollfd fds[2] = {{Fd, events, 0}, {StopFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60000)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return TAwait::Failed;
    }
    if (n == 0) continue;  // the deadline is looked at again
    if (fds[1].revents) return TAwait::Stop;
    return fds[0].revents & (events | POLLHUP | POLLERR) ? TAwait::Ready : TAwait::Failed;
  }
}

bool TWebConnection::Readable() const {
  pollfd fds[2] = {{Fd, POLLIN, 0}, {StopFd, POLLIN, 0}};
  return ::poll(fds, 2, 0) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
}

ssize_t TWebConnection::Receive(std::size_t most) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::recv(Fd, chunk, std::min(most, sizeof chunk), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) In.append(chunk, static_cast<std::size_t>(n));
    return n < 0 ? -1 : n;
  }
}

std::size_t TWebConnection::FindHeadEnd() const {
  // The empty line: a line feed followed by another, with or without a carriage return.
  for (std::size_t at = In.find('\n'); at != std::string::npos; at = In.find('\n', at + 1)) {
    if (at + 1 < In.size() && In[at + 1] == '\n') return at + 2;
    if (at + 2 < In.size() && In[at + 1] == '\r' && In[at + 2] == '\n') return at + 3;
  }
  return 0;
}

TWebConnection::THead TWebConnection::NextHead(TWebShare& share, TSteady since) {
  struct TPlace {
    TWebShare& Share;
    bool Held = false;
    ~TPlace() {
      if (Held) Share.EndWait();
    }
  } place{share};
  // Bytes kept from a pipelined request came with the one before.
  std::optional<TSteady> firstByte;
  if (!In.empty()) firstByte = since;
  int crowded = 0;  // looks in a row that found others waiting for a thread
  for (;;) {
    if (const std::size_t end = FindHeadEnd(); end > 0 && end <= Patience.HeadBytes) {
      // httplib would pass over a header line ended by a bare line feed, as if it had not come.
      for (std::size_t at = In.find('\n'); at < end; at = In.find('\n', at + 1))
        if (at == 0 || In[at - 1] != '\r') return THead::BareLineFeed;
      HeadLength = end;
      AsHttp11(In);
      return THead::Ready;
    }
    if (In.size() >= Patience.HeadBytes) return THead::TooLarge;
    // What has come is read before the client is judged: a request that waited in the queue
    // for a thread is there already.
    if (!Readable()) {
      const TSteady now = Clock::now();
      const TSteady deadline = firstByte ? *firstByte + Patience.Head : since + Patience.Idle;
      if (now >= deadline) return firstByte ? THead::Slow : THead::Closed;
      const bool pastGrace = now >= since + Patience.Grace;
      if (pastGrace && !place.Held) {
        place.Held = share.BeginWait();
        if (!place.Held) return firstByte ? THead::Slow : THead::GaveWay;
      }
      if (place.Held && !firstByte) {
        crowded = share.SomeoneQueued() ? crowded + 1 : 0;
        if (crowded >= 2) return THead::GaveWay;
      }
      const TSteady wake = std::min(deadline, pastGrace ? now + LookEvery : since + Patience.Grace);
      switch (Await(POLLIN, wake)) {
        case TAwait::Timeout:
          continue;
        case TAwait::Stop:
          return THead::Stopping;
        case TAwait::Failed:
          return THead::Closed;
        case TAwait::Ready:
          break;
      }
    }
    // Never more than one byte past the limit, so that a flood is not kept.
    if (Receive(Patience.HeadBytes + 1 - In.size()) <= 0) return THead::Closed;
    if (!firstByte) firstByte = Clock::now();
  }
}

void TWebConnection::Substitute(const std::string& head) {
  In = head;
  Used = 0;
  HeadLength = head.size();
}

void TWebConnection::StartBody() {
  InBody = true;
  BodyDeadline = Clock::now() + Patience.Body;
}

bool TWebConnection::EndRequest() {
  const bool whole = Used >= HeadLength;
  In.erase(0, Used);
  Used = 0;
  HeadLength = 0;
  InBody = false;
  return whole;
}

bool TWebConnection::is_readable() const { return Used < In.size(); }

bool TWebConnection::is_writable() const {
  // A client that closed its side is gone: an event stream's client sends nothing after its
  // request, so its closing is all there is to read.
  pollfd fds[2] = {{Fd, POLLRDHUP, 0}, {StopFd, POLLIN, 0}};
  return ::poll(fds, 2, 0) == 0;
}

ssize_t TWebConnection::read(char* ptr, std::size_t size) {
  // Before the body, httplib reads the request line and headers and not a byte further: a head
  // it finds no end in (lines ended by a bare line feed) is refused, not waited on.
  const std::size_t limit = InBody ? In.size() : HeadLength;
  if (Used >= limit) {
    if (!InBody) return 0;
    if (Await(POLLIN, BodyDeadline) != TAwait::Ready) return -1;
    const ssize_t n = Receive(size);
    if (n <= 0) return n;
  }
  const std::size_t n = std::min(size, (InBody ? In.size() : HeadLength) - Used);
  std::memcpy(ptr, In.data() + Used, n);
  Used += n;
  return static_cast<ssize_t>(n);
}

ssize_t TWebConnection::write(const char* ptr, std::size_t size) {
  if (Await(POLLOUT, Clock::now() + Patience.Write) != TAwait::Ready) return -1;
  for (;;) {
    const ssize_t n = ::send(Fd, ptr, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : n;
  }
}

void TWebConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
  AddressOf(Fd, true, ip, port);
}

void TWebConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  AddressOf(Fd, false, ip, port);
}

}  // namespace varnel
