/*
 * Gathers what an operator needs to know about a timetable into one result: each entry's next
 * transmission, band notes, the WSPR and FST4W stations, and the first reason the timetable cannot
 * run. ReviewTimetable drives the rest: it first settles the stations and the QRSS length, since
 * the entry texts and the overlap check depend on them, then fills the entries and last picks the
 * refusal. Band notes are reported beside the refusal and never become one.
 */
#include "schedule/TimetableReview.h"

#include "keying/AmateurBands.h"
#include "synth/CreateCommand.h"
#include "synth/RateConstants.h"

namespace varnel {

namespace {

// Preparing a cycle writes nothing and shows nothing.
class TQuietHost final : public ICreateHost {
 public:
  void WritingBegins() override {}
  void Progress(const std::string&) override {}
  bool KeepAlive() override { return true; }
};

bool Sends(const TTimetable& entries, TTransmissionKind kind) {
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (entries[n] && entries[n]->Kind == kind) return true;
  return false;
}

// The audio frequencies an entry of `kind` sends, in Hz above the dial.
std::vector<std::int64_t> EntryTones(const TBeaconState& state, TTransmissionKind kind) {
  std::vector<std::int64_t> tones;
  if (kind == TTransmissionKind::Wspr) return {state.WsprAudioHz};
  for (int n = 1; n <= TSlotArray<tQRSS>::Count; ++n) {
    const tQRSS& slot = state.Qrss[n];
    if (!slot.Enabled) continue;
    tones.push_back(slot.Frequency);
    // Outside plain CW the slot also keys a shifted tone, so both ends are tested against the
    // bands.
    if (slot.Mode != TKeyingMode::Cw) tones.push_back(slot.Frequency + slot.Shift);
  }
  return tones;
}

}  // namespace

std::string UnreadTimetableRefusal(const TUnreadTimetableLine& line) {
  return "Timetable line \"" + line.Line + "\" cannot be read: " + line.Why + " !";
}

std::string EntryBandNote(const TBeaconState& state, int entry) {
  const auto& settings = state.Timetable[entry];
  if (!settings || !settings->DialHz) return {};
  for (const std::int64_t tone : EntryTones(state, settings->Kind)) {
    // The signal lies at the dial plus the audio tone: a dial of 10138700 Hz with a 1500 Hz tone
    // is tested as 10140200 Hz. The first tone outside a band ends the search, so an entry gives
    // one note at most.
    const std::int64_t hz = *settings->DialHz + tone;
    if (InAmateurBand(hz)) continue;
    return "Timetable entry " + std::to_string(entry) + " sends on " + DialMhzText(hz) +
           " MHz, outside every amateur band from 2200 m to 70 cm; the nearest is " +
           AmateurBandText(NearestAmateurBand(hz)) + ". Right only for a transverter's IF.";
  }
  return {};
}

std::optional<std::int64_t> QrssCycleSoundMs(const TBeaconState& state, std::string_view cwIdText,
                                             std::string& refusal) {
  // The preparation works on a copy, which leaves the caller's settings as they are.
  TBeaconState copy = state;
  TQuietHost host;
  const TPreparedCycle cycle = PrepareCycle(copy, cwIdText, host);
  if (cycle.Refusal) {
    refusal = *cycle.Refusal;
    return std::nullopt;
  }
  const double rate = RateConstants(state.SampleRate).R;
  // Samples over the rate, in whole milliseconds with the fraction cut off: 480000 samples at
  // 48000 a second give 10000.
  return static_cast<std::int64_t>(static_cast<double>(cycle.SampleCount) * 1000 / rate);
}

TTimetableReview ReviewTimetable(const TBeaconState& state, std::string_view cwIdText,
                                 TPttKind keying, TUtcMs now,
                                 std::optional<std::int64_t> qrssSoundMs) {
  TTimetableReview review;
  const bool sendsQrss = Sends(state.Timetable, TTransmissionKind::Qrss);
  const bool sendsWspr = Sends(state.Timetable, TTransmissionKind::Wspr);
  if (UsesWspr(state)) {
    review.Wspr = WsprStationOf(state, review.WsprRefusal);
    review.Fst4w = Fst4wStationOf(state, review.Fst4wRefusal);
  }

  std::string qrssRefusal;
  if (sendsQrss) {
    // A length handed in skips the preparation, and with it any refusal of the cycle. When the
    // cycle is refused the length falls back to 0, and the refusal is kept for later.
    if (!qrssSoundMs) qrssSoundMs = QrssCycleSoundMs(state, cwIdText, qrssRefusal);
    review.QrssSoundMs = qrssSoundMs.value_or(0);
  }
  // Without a timetable the stations found above are still returned, with no entries and no
  // refusal.
  if (!HasTimetable(state)) return review;
  review.Unread = state.TimetableUnread;

  std::vector<std::string> wsprTexts;
  // Stays empty when the station was refused; a WSPR entry's text then names the kind without a
  // message.
  if (review.Wspr) wsprTexts = review.Wspr->Messages.Texts;
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    if (!state.Timetable[n]) continue;
    TTimetableReview::TEntry entry;
    entry.Entry = n;
    entry.Settings = *state.Timetable[n];
    entry.Next = NextEntryStart(state.Timetable, n, now);
    entry.Sends = TimetableSendsText(entry.Next, wsprTexts);
    entry.BandNote = EntryBandNote(state, n);
    // Copied into Notes before the entry is moved away on the next line.
    if (!entry.BandNote.empty()) review.Notes.push_back(entry.BandNote);
    review.Entries.push_back(std::move(entry));
  }
  // An unread line comes before the other refusals, and only the first is quoted, though Unread
  // holds them all. The entries that could be read are already filled in.
  if (!review.Unread.empty()) {
    review.Refusal = UnreadTimetableRefusal(review.Unread.front());
    return review;
  }
  review.Refusal = TimetableRefusal(state.Timetable, review.QrssSoundMs, keying);
  // Each later reason is used only when no earlier one was found: the entries' own rules, then the
  // QRSS cycle, then the WSPR station.
  if (!review.Refusal && !qrssRefusal.empty()) review.Refusal = qrssRefusal;
  if (!review.Refusal && sendsWspr && !review.Wspr) review.Refusal = review.WsprRefusal;
  return review;
}

}  // namespace varnel
