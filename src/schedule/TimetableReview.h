#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keying/PttMethod.h"
#include "schedule/Timetable.h"
#include "settings/BeaconState.h"
#include "wspr/WsprStation.h"

namespace varnel {

// The timetable and the WSPR station as the operator checks them before a run, in one place
// for `varnel-cli check`, the window's timetable dialog and the start of both runs.
struct TTimetableReview {
  struct TEntry {
    int Entry = 0;  // 1..8
    TTimetableEntry Settings;
    TTimetableStart Next;  // its next transmission after the moment of the review
    std::string Sends;     // TimetableSendsText of Next
  };
  std::vector<TEntry> Entries;  // in entry order; empty without a timetable
  // The WSPR station the settings describe, or why not (empty when it was not asked about:
  // no WSPR line and no WSPR entry).
  std::optional<TWsprStation> Wspr;
  std::string WsprRefusal;
  // How long the QRSS cycle sounds, when a QRSS entry needs it and the cycle passes its checks.
  std::int64_t QrssSoundMs = 0;
  // Why the timetable cannot run, or nothing: the entries' own rules (TimetableRefusal), then
  // the QRSS cycle's refusal when an entry sends QRSS, then the WSPR station's when an entry
  // sends WSPR.
  std::optional<std::string> Refusal;
};

// Reviews the beacon's timetable as it stands at `now`, with the transmitter keyed by `keying`.
// `qrssSoundMs`: the length of the QRSS wave file when it is made already; without it the cycle
// is prepared (not written) to learn it.
TTimetableReview ReviewTimetable(const TBeaconState& state, std::string_view cwIdText,
                                 TPttKind keying, TUtcMs now,
                                 std::optional<std::int64_t> qrssSoundMs = std::nullopt);

// The length of the QRSS cycle's sound as Create would make it, or the Create command's refusal.
std::optional<std::int64_t> QrssCycleSoundMs(const TBeaconState& state, std::string_view cwIdText,
                                             std::string& refusal);

}  // namespace varnel
