#pragma once

#include <cstddef>
#include <mutex>

namespace varnel {

// How the web server's threads are shared out, so that no kind of client can take them all.
// Each connection is served by one thread from its first byte to its close, and three kinds of
// client hold a thread without a request to answer:
//   - an event stream, for as long as the page is open;
//   - an idle connection, kept open between requests (or opened and never used);
//   - a slow one, whose request line and headers are still coming.
// Streams have a ceiling of their own. Waiting on an idle or slow client past a short grace
// takes one of the places for waiting, of which there are as many as the threads less the ones
// kept for requests that are there and less the streams open; a client that finds none is
// closed after the grace. So some threads are always free, or free within the grace, for a
// client that sends its request at once.
class TWebShare {
 public:
  TWebShare(std::size_t threads, std::size_t kept, std::size_t streams);

  // A place for an event stream: false when all are taken.
  bool BeginStream();
  void EndStream();
  // A place for waiting on an idle or slow client past the grace: false when none is left.
  bool BeginWait();
  void EndWait();
  // Connections accepted and not yet taken up by a thread: an idle client gives way to them.
  void Queued();
  void TakenUp();
  bool SomeoneQueued() const;

  struct TCounts {
    std::size_t Streams = 0;
    std::size_t Waits = 0;
    std::size_t Queued = 0;
  };
  TCounts Counts() const;

 private:
  const std::size_t Threads;
  const std::size_t Kept;
  const std::size_t MaxStreams;
  mutable std::mutex Lock;
  TCounts Now;
};

}  // namespace varnel
