// How the web server's threads are shared: event streams, and waits on idle or slow clients.
#include <gtest/gtest.h>

#include "web/WebShare.h"

namespace varnel {
namespace {

TEST(WebShare, WaitsLeaveTheKeptThreadsAndStreamsTakeTheirShare) {
  // 16 threads, 4 kept for requests that come whole, at most 8 streams.
  struct TCase {
    const char* Trace;
    int Streams;       // begun first
    int Waits;         // then tried
    int StreamsAfter;  // then tried
    int WaitsGot;
    int StreamsGot;
  };
  const TCase cases[] = {
      {"nothing else: 12 waits", 0, 16, 0, 12, 0},
      {"8 streams: 4 waits", 8, 16, 0, 4, 8},
      {"a ninth stream is refused", 8, 0, 1, 0, 8},
      {"waits do not keep streams out", 0, 12, 8, 12, 8},
      {"3 streams: 9 waits", 3, 16, 0, 9, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Trace);
    TWebShare share(16, 4, 8);
    int streams = 0, waits = 0;
    for (int i = 0; i < c.Streams; ++i) streams += share.BeginStream();
    for (int i = 0; i < c.Waits; ++i) waits += share.BeginWait();
    for (int i = 0; i < c.StreamsAfter; ++i) streams += share.BeginStream();
    EXPECT_EQ(waits, c.WaitsGot);
    EXPECT_EQ(streams, c.StreamsGot);
    EXPECT_EQ(share.Counts().Waits, static_cast<std::size_t>(c.WaitsGot));
  }
}

TEST(WebShare, APlaceGivenBackCanBeTakenAgain) {
  TWebShare share(3, 1, 1);
  ASSERT_TRUE(share.BeginWait());
  ASSERT_TRUE(share.BeginWait());
  EXPECT_FALSE(share.BeginWait());
  share.EndWait();
  EXPECT_TRUE(share.BeginWait());
  share.EndWait();
  ASSERT_TRUE(share.BeginStream());  // takes a waiting place too
  EXPECT_FALSE(share.BeginWait());
  share.EndStream();
  EXPECT_TRUE(share.BeginWait());
}

TEST(WebShare, ConnectionsWaitingForAThreadAreCounted) {
  TWebShare share(16, 4, 8);
  EXPECT_FALSE(share.SomeoneQueued());
  share.Queued();
  share.Queued();
  EXPECT_TRUE(share.SomeoneQueued());
  share.TakenUp();
  EXPECT_TRUE(share.SomeoneQueued());
  share.TakenUp();
  EXPECT_FALSE(share.SomeoneQueued());
}

}  // namespace
}  // namespace varnel
