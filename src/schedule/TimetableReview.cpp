#include "schedule/TimetableReview.h"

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

}  // namespace

std::optional<std::int64_t> QrssCycleSoundMs(const TBeaconState& state, std::string_view cwIdText,
                                             std::string& refusal) {
  TBeaconState copy = state;
  TQuietHost host;
  const TPreparedCycle cycle = PrepareCycle(copy, cwIdText, host);
  if (cycle.Refusal) {
    refusal = *cycle.Refusal;
    return std::nullopt;
  }
  const double rate = RateConstants(state.SampleRate).R;
  return static_cast<std::int64_t>(static_cast<double>(cycle.SampleCount) * 1000 / rate);
}

TTimetableReview ReviewTimetable(const TBeaconState& state, std::string_view cwIdText,
                                 TPttKind keying, TUtcMs now,
                                 std::optional<std::int64_t> qrssSoundMs) {
  TTimetableReview review;
  const bool sendsQrss = Sends(state.Timetable, TTransmissionKind::Qrss);
  const bool sendsWspr = Sends(state.Timetable, TTransmissionKind::Wspr);
  if (UsesWspr(state)) review.Wspr = WsprStationOf(state, review.WsprRefusal);

  std::string qrssRefusal;
  if (sendsQrss) {
    if (!qrssSoundMs) qrssSoundMs = QrssCycleSoundMs(state, cwIdText, qrssRefusal);
    review.QrssSoundMs = qrssSoundMs.value_or(0);
  }
  if (!HasTimetable(state.Timetable)) return review;

  std::vector<std::string> wsprTexts;
  if (review.Wspr) wsprTexts = review.Wspr->Messages.Texts;
  for (int n = 1; n <= MaxTimetableEntries; ++n) {
    if (!state.Timetable[n]) continue;
    TTimetableReview::TEntry entry;
    entry.Entry = n;
    entry.Settings = *state.Timetable[n];
    entry.Next = NextEntryStart(state.Timetable, n, now);
    entry.Sends = TimetableSendsText(entry.Next, wsprTexts);
    review.Entries.push_back(std::move(entry));
  }
  review.Refusal = TimetableRefusal(state.Timetable, review.QrssSoundMs, keying);
  if (!review.Refusal && !qrssRefusal.empty()) review.Refusal = qrssRefusal;
  if (!review.Refusal && sendsWspr && !review.Wspr) review.Refusal = review.WsprRefusal;
  return review;
}

}  // namespace varnel
