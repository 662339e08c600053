#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// What the beacon does, in the words the web page and /status.json show. The beacon fills it
// and hands it over whole (TWebServer::Publish); the web module owns its JSON form
// (WebStatusJson.h). Texts are UTF-8; a control character in them goes out as \xHH whatever the
// beacon did to it.
//
// The JSON form, one object:
//   station            text: the identification
//   state              "sending", "waiting", "paused" or "waiting-for-sync"
//   current            null, or while sending {kind, entry, cycle, since, until}:
//                        kind "QRSS" or "WSPR", entry the timetable entry's number or null,
//                        cycle a number, since and until ISO 8601 UTC ("2026-12-16T18:00:00Z")
//   next               null, or {utc (ISO 8601 UTC), kind, dial (MHz, or null)}
//   keyed              true while the transmitter is keyed
//   pttMethod          text: how the transmitter is keyed
//   clock              {synchronised (bool), estimatedErrorMs (number)}
//   lastStartErrorsMs  numbers: the last (at most 10) cycles' start errors, oldest first
//   device             text: the sound device
//   uptimeS            number: seconds since the beacon started
//   sent, skipped      numbers: cycles sent, cycles not sent
//   paused             true while paused from the web page or otherwise
//   timetable          [{kind, every, at, dial (MHz, or null)}], may be empty
//   settingsProblem    null, or text: an edit of the settings the beacon refused
// The server adds two fields of its own to what it serves (see TWebBoard):
//   log                texts: the last 100 log lines, oldest first
//   preview            null without a preview picture, else a number that changes whenever the
//                      picture does (the page reloads /preview.png?v=<preview> on a change)
enum class TWebState { Sending, Waiting, Paused, WaitingForSync };

struct TWebCurrent {
  std::string Kind;                   // "QRSS", "WSPR"
  std::optional<std::int64_t> Entry;  // the timetable entry, none outside a timetable
  std::int64_t Cycle = 0;
  std::int64_t SinceUtcMs = 0;  // ms since 1970, UTC
  std::int64_t UntilUtcMs = 0;
  bool operator==(const TWebCurrent&) const = default;
};

struct TWebNext {
  std::int64_t UtcMs = 0;
  std::string Kind;
  std::optional<double> DialMhz;
  bool operator==(const TWebNext&) const = default;
};

struct TWebClock {
  bool Synchronised = false;
  double EstimatedErrorMs = 0;
  bool operator==(const TWebClock&) const = default;
};

// One line of the timetable, in the beacon's own words: every "10 min", at ":04".
struct TWebTimetableEntry {
  std::string Kind;
  std::string Every;
  std::string At;
  std::optional<double> DialMhz;
  bool operator==(const TWebTimetableEntry&) const = default;
};

struct TWebStatus {
  std::string Station;
  TWebState State = TWebState::Waiting;
  std::optional<TWebCurrent> Current;
  std::optional<TWebNext> Next;
  bool Keyed = false;
  std::string PttMethod;
  TWebClock Clock;
  std::vector<double> LastStartErrorsMs;  // oldest first; only the last 10 go out
  std::string Device;
  std::int64_t UptimeS = 0;
  std::int64_t Sent = 0;
  std::int64_t Skipped = 0;
  bool Paused = false;
  std::vector<TWebTimetableEntry> Timetable;
  std::optional<std::string> SettingsProblem;
  bool operator==(const TWebStatus&) const = default;
};

// How many start errors go out, the latest ones.
inline constexpr std::size_t WebStartErrorsShown = 10;

// "sending", "waiting", "paused", "waiting-for-sync".
const char* WebStateName(TWebState state);

// "2026-12-16T18:10:00Z": the moment to the second, UTC.
std::string IsoUtc(std::int64_t utcMs);

}  // namespace varnel
