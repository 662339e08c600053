// The event stream's text: the whole status first, then only what changed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "web/WebBoard.h"
#include "web/WebEvents.h"

namespace varnel {
namespace {

using nlohmann::json;

// Checks the event text made from snapshots of a TWebBoard. A test publishes a status, takes
// Current, changes the board and takes it again; WebChangeEvent then has to tell the two apart,
// and Parse splits its text into type and JSON. Snapshots must keep their content while the board
// moves on. Waiting builds the status the tests start from.
TWebStatus Waiting() {
  TWebStatus s;
  s.Station = "DL0ABC";
  s.State = TWebState::Waiting;
  s.Next = TWebNext{1797444600000, "QRSS", std::nullopt};
  s.UptimeS = 100;
  return s;
}

// The data of the one event in `text`, and its type ("message" when it names none).
std::pair<std::string, json> Parse(const std::string& text) {
  std::string type = "message", data;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // The blank line that closes the event comes through here as an empty line and matches neither
    // prefix.
    const std::string line = text.substr(at, end - at);
    if (line.rfind("event: ", 0) == 0) type = line.substr(7);
    if (line.rfind("data: ", 0) == 0) data = line.substr(6);
    at = end + 1;
  }
  // An event stream's client acts on an event when the blank line after it arrives.
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << text;
  return {type, json::parse(data)};
}

TEST(WebEvents, TheFirstIsTheWholeStatusThenOnlyWhatChanged) {
  TWebBoard board;
  board.Publish(Waiting());
  board.AddLogLine("09:50:00 the beacon starts");
  const auto first = board.Current();
  const std::string opening = WebFirstEvent(first);
  EXPECT_EQ(opening.rfind("retry: 2000\nid: ", 0), 0u) << opening;
  const auto [firstType, whole] = Parse(opening);
  EXPECT_EQ(firstType, "message");
  EXPECT_EQ(whole, json::parse(*first.Json));

  // The uptime ticks: the change is the uptime alone, not the status and its log again.
  TWebStatus later = Waiting();
  later.UptimeS = 101;
  board.Publish(later);
  const auto second = board.Current();
  const std::string tick = WebChangeEvent(first, second);
  EXPECT_EQ(Parse(tick), std::pair(std::string("change"), json::parse(R"({"uptimeS":101})")));
  EXPECT_NE(tick.find("id: " + std::to_string(second.Version) + "\n"), std::string::npos);

  // A cycle starts: its fields, and the log's new line.
  later.State = TWebState::Sending;
  later.Current = TWebCurrent{"QRSS", std::nullopt, 1, 1797444600000, 1797444605000};
  later.Sent = 1;
  board.Publish(later);
  board.AddLogLine("09:50:10 cycle 1: start error +0.1 ms");
  const auto third = board.Current();
  // A publish and a log line lie between the snapshots, and one event carries both. The uptime is
  // 101 in both and Next is the same, so neither appears.
  EXPECT_EQ(Parse(WebChangeEvent(second, third)).second, json::parse(R"({
      "state": "sending", "sent": 1,
      "current": {"kind": "QRSS", "entry": null, "cycle": 1, "since": "2026-12-16T18:10:00Z",
                  "until": "2026-12-16T18:10:05Z"},
      "logAdded": ["09:50:10 cycle 1: start error +0.1 ms"]})"));
}

TEST(WebEvents, AStreamThatMissedMoreLinesThanAreKeptGetsTheWholeLog) {
  TWebBoard board;
  board.Publish(Waiting());
  const auto before = board.Current();
  // 105 lines against 100 kept: the first five are gone, so lines to append would leave a gap and
  // the whole log must be sent.
  for (std::size_t i = 0; i < TWebBoard::LogLines + 5; ++i)
    board.AddLogLine("line " + std::to_string(i));
  const json change = Parse(WebChangeEvent(before, board.Current())).second;
  ASSERT_TRUE(change.contains("log")) << change.dump();
  EXPECT_FALSE(change.contains("logAdded"));
  EXPECT_EQ(change["log"].size(), TWebBoard::LogLines);
  EXPECT_EQ(change["log"].back(), "line 104");
}

TEST(WebEvents, NothingChangedIsAnEmptyChange) {
  EXPECT_EQ(Parse(WebAliveEvent()), std::pair(std::string("change"), json::object()));
}

}  // namespace
}  // namespace varnel
