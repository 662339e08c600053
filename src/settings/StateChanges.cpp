/*
 * Compares two beacon states and words each difference as one clause. A small collector takes a
 * label with the old and the new value and keeps a clause only when they differ, so the order of
 * the calls is the order of the clauses and equal values leave no trace. The identification texts
 * are compared beside the states, from their own parameters. Joining the clauses into one line is
 * a separate step on the finished list.
 */
#include "settings/StateChanges.h"

#include "morse/KeyingMode.h"

namespace varnel {

namespace {

class TChanges {
 public:
  // The unit brings its own leading space and follows the new value alone: 700 and 900 with " Hz"
  // give "700 -> 900 Hz".
  void Number(const std::string& what, long before, long after, const char* unit) {
    if (before != after)
      Said.push_back(what + " " + std::to_string(before) + " -> " + std::to_string(after) + unit);
  }
  void Text(const std::string& what, std::string_view before, std::string_view after) {
    if (before != after)
      Said.push_back(what + " \"" + std::string(before) + "\" -> \"" + std::string(after) + "\"");
  }
  void Word(const std::string& what, const std::string& before, const std::string& after) {
    if (before != after) Said.push_back(what + (what.empty() ? "" : " ") + before + " -> " + after);
  }
  std::vector<std::string> Said;
};

// The whole-number code 5512 stands for the half rate 5512.5, which an integer cannot hold; other
// codes are the rate itself.
std::string RateText(std::uint16_t code) { return code == 5512 ? "5512.5" : std::to_string(code); }

const char* OnOff(bool on) { return on ? "on" : "off"; }

}  // namespace

std::vector<std::string> StateChanges(const TBeaconState& before, std::string_view cwIdBefore,
                                      const TBeaconState& after, std::string_view cwIdAfter) {
  TChanges c;
  // Slots count from 1, both as the index and in the clause.
  for (int i = 1; i <= TSlotArray<tQRSS>::Count; ++i) {
    const tQRSS& was = before.Qrss[i];
    const tQRSS& is = after.Qrss[i];
    const std::string slot = "slot " + std::to_string(i);
    c.Word(slot, OnOff(was.Enabled), OnOff(is.Enabled));
    c.Text(slot + " text", was.Text, is.Text);
    c.Number(slot + " dot length", was.DotLength, is.DotLength, " s");
    c.Number(slot + " frequency", was.Frequency, is.Frequency, " Hz");
    c.Number(slot + " attenuation", was.Attenuation, is.Attenuation, " dB");
    c.Word(slot + " mode", KeyingModeName(was.Mode), KeyingModeName(is.Mode));
    c.Number(slot + " shift", was.Shift, is.Shift, " Hz");
    c.Number(slot + " key edges", was.EdgeMs, is.EdgeMs, " ms");
  }
  c.Number("cycle", before.CycleLength, after.CycleLength, " s");
  c.Text("identification", cwIdBefore, cwIdAfter);
  c.Number("identification speed", before.Wpm, after.Wpm, " WPM");
  // The rate is compared as text because of the half in 5512.5, so each side carries its own unit.
  c.Word("sample rate", RateText(before.SampleRate) + " Hz", RateText(after.SampleRate) + " Hz");
  c.Number("audio level", before.AudioLevel, after.AudioLevel, " %");
  c.Word("UTC frames", OnOff(before.LockToUtcFrames), OnOff(after.LockToUtcFrames));
  c.Text("sound device", before.SoundDevice, after.SoundDevice);
  c.Text("keying", before.PttMethod, after.PttMethod);
  c.Number("keying lead", before.PttLeadMs, after.PttLeadMs, " ms");
  c.Number("keying tail", before.PttTailMs, after.PttTailMs, " ms");
  // The label is the same as the keying method's, but that one quotes its values, so the two
  // clauses stay apart.
  c.Word("keying", before.PttPerCycle ? "per cycle" : "for the whole run",
         after.PttPerCycle ? "per cycle" : "for the whole run");
  return c.Said;
}

std::string JoinedChanges(const std::vector<std::string>& changes) {
  std::string line;
  // The separator goes in only once the line holds something: "a" and "b" give "a; b", and an
  // empty list gives an empty line.
  for (const std::string& change : changes) line += (line.empty() ? "" : "; ") + change;
  return line;
}

}  // namespace varnel
