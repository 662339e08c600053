#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fst4w/Fst4wStation.h"
#include "keying/PttMethod.h"
#include "schedule/Timetable.h"
#include "settings/BeaconState.h"
#include "wspr/WsprStation.h"

namespace varnel {

// The timetable and the WSPR and FST4W station as the operator checks them before a run, in one
// place for `varnel-cli check`, the window's timetable dialog and the start of both runs.
struct TTimetableReview {
  struct TEntry {
    int Entry = 0;  // 1..8
    TTimetableEntry Settings;
    TTimetableStart Next;  // its next transmission after the moment of the review
    std::string Sends;     // TimetableSendsText of Next
    // Said when its dial puts the signal outside every amateur band (EntryBandNote); it does
    // not refuse: a transverter's IF dial is one.
    std::string BandNote;
  };
  std::vector<TEntry> Entries;               // in entry order; empty without a timetable
  std::vector<TUnreadTimetableLine> Unread;  // T lines that gave no entry: they refuse it
  // The WSPR station the settings describe, or why not (empty when it was not asked about:
  // no WSPR line and no WSPR entry).
  std::optional<TWsprStation> Wspr;
  std::string WsprRefusal;
  // The same station as FST4W sends it, or why not (asked about whenever WSPR is).
  std::optional<TFst4wStation> Fst4w;
  std::string Fst4wRefusal;
  // How long the QRSS cycle sounds, when a QRSS entry needs it and the cycle passes its checks.
  std::int64_t QrssSoundMs = 0;
  // Why the timetable cannot run, or nothing: a T line that gave no entry, the entries' own rules
  // (TimetableRefusal), then the QRSS cycle's refusal when an entry sends QRSS, then the WSPR
  // station's when an entry sends WSPR.
  std::optional<std::string> Refusal;
  // The entries' band notes, in entry order.
  std::vector<std::string> Notes;
};

// "Timetable line "T9 WSPR 10 8" cannot be read: the timetable's entries are T1 to T8, not
// T9 !"
std::string UnreadTimetableRefusal(const TUnreadTimetableLine& line);

// What an entry says when a tone it sends, on its dial, lies outside every amateur band from
// 2200 m to 70 cm (keying/AmateurBands.h), naming the nearest band; empty when all lie in one
// or the entry sets no dial. The tones: the enabled QRSS slots' (with their shift), WSPR's
// audio frequency.
std::string EntryBandNote(const TBeaconState& state, int entry);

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
