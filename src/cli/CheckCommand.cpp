/*
 * Loads the beacon from its settings and prints how the identification and the eight message slots
 * fit the cycle, as JSON or as a table. RunCheck loads first, then picks one of the two writers.
 * Both only read the loaded beacon and take their verdicts from the same timing helpers, so the
 * two forms judge a message alike. Texts are kept in Latin-1 until they are written out as UTF-8.
 */
#include "cli/CheckCommand.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/Latin1.h"
#include "base/VisibleText.h"
#include "cli/TimetableCheck.h"
#include "morse/KeyingMode.h"
#include "morse/MessageTiming.h"
#include "morse/Morse.h"
#include "settings/MessageColour.h"
#include "settings/SettingsFile.h"

namespace varnel {

namespace {

// Slots are numbered from 1, as the page shows them, and the number is the index into Qrss; both
// callers count from 1 to 8.
TMessageTiming SlotTiming(const TBeaconState& state, int i) {
  const tQRSS& slot = state.Qrss[i];
  return MessageTiming(slot.Text, state.CycleLength, slot.DotLength, state.CwIdLength, slot.Mode);
}

// The identification judged as the speed list judges it: one unit is 1.2 / Wpm seconds.
TMessageTiming IdentificationTiming(const TCliBeacon& beacon) {
  const TBeaconState& state = beacon.State;
  // At 12 WPM, for example, a unit is 1.2 / 12 = 0.1 seconds.
  return MessageTiming(beacon.CwIdText, state.CycleLength, CwIdUnitSeconds(state.Wpm),
                       state.CwIdLength);
}

std::string SampleRateText(std::uint16_t code) {
  // A 16-bit whole number cannot hold the half hertz, so 5512 is the one code shown as something
  // other than itself.
  return code == 5512 ? "5512.5 Hz" : std::to_string(code) + " Hz";
}

std::string Outcome(const tQRSS& slot, std::int32_t code) {
  // Asked before the code, so a disabled slot never reads as an overflow, whatever its timing
  // says.
  if (!slot.Enabled) return "disabled";
  if (code == CodeFits) return "fits";
  if (code == CodeInterCycle) return "inter-cycle";
  return "overflow";
}

// Pads by characters of the Latin-1 text, so the columns stay straight once it is UTF-8.
std::string Padded(std::string text, std::size_t width) {
  // Padded("3", 6) gives the digit and five spaces. A longer text is kept whole and pushes the
  // rest of its row to the right.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return Latin1ToUtf8(text);
}

// Counts bytes, which is enough for the plain ASCII numbers and units given to it.
std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// A CW slot keys no second tone, so its shift means nothing there.
std::string ShiftText(const tQRSS& slot) {
  return slot.Mode == TKeyingMode::Cw ? "-" : std::to_string(slot.Shift) + " Hz";
}

}  // namespace

std::string CheckJson(const TCliBeacon& beacon) {
  const TBeaconState& state = beacon.State;
  nlohmann::ordered_json json;
  // The JSON library refuses to dump a string that is not valid UTF-8, so Latin-1 texts are
  // converted before they go in. The ordered object keeps its members in the order they are added
  // here.
  json["AppTitle"] = Latin1ToUtf8(state.AppTitle);
  json["CycleLength"] = state.CycleLength;
  // Worked out from the text and the speed, not copied from state.CwIdLength, which the timings
  // use.
  json["CwIdLength"] = CwIdSeconds(beacon.CwIdText, state.Wpm);
  json["Wpm"] = state.Wpm;
  json["SampleRate"] = state.SampleRate;
  json["AudioLevel"] = state.AudioLevel;
  json["CycleMinutes"] = CycleMinutesText(state.CycleLength);
  json["CwId"] = Latin1ToUtf8(beacon.CwIdText);
  json["CwIdTiming"] = IdentificationTiming(beacon).Info;
  nlohmann::ordered_json slots = nlohmann::ordered_json::array();
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    const TMessageTiming timing = SlotTiming(state, i);
    nlohmann::ordered_json entry;
    entry["Slot"] = i;
    entry["Enabled"] = slot.Enabled;
    entry["Text"] = Latin1ToUtf8(slot.Text);
    entry["DotLength"] = slot.DotLength;
    entry["Frequency"] = slot.Frequency;
    entry["Attenuation"] = slot.Attenuation;
    entry["Mode"] = KeyingModeName(slot.Mode);
    entry["Shift"] = slot.Shift;  // Hz, kept for a CW slot though it keys no second tone
    entry["EdgeMs"] = slot.EdgeMs;
    entry["Timing"] = timing.Info;
    entry["Code"] = timing.Code;
    entry["LabelColour"] = MessageColour(state, i);
    slots.push_back(std::move(entry));
  }
  json["Qrss"] = std::move(slots);
  AddTimetableJson(ReviewNow(state, beacon.CwIdText), json);
  // ASCII only: JSON's own escapes keep every control character away from a terminal.
  return json.dump(2, ' ', true) + "\n";
}

std::string CheckTable(const TCliBeacon& beacon, const std::string& settingsPath) {
  const TBeaconState& state = beacon.State;
  std::string out = Latin1ToUtf8(state.AppTitle) + " beacon, ";
  out +=
      beacon.SettingsRead ? "settings from " + settingsPath : "defaults (no " + settingsPath + ")";
  out += "\n\n";
  out += "Cycle           " + std::to_string(state.CycleLength) + " s (" +
         CycleMinutesText(state.CycleLength) + " min in the cycle box)\n";
  out += "Sample rate     " + SampleRateText(state.SampleRate) + "\n";
  out += "Audio level     " + std::to_string(state.AudioLevel) + " %\n";
  out += "Identification  ";
  if (beacon.CwIdText.empty()) {
    out += "none\n";
  } else {
    // VisibleText comes first, while one byte is still one character; the conversion can turn a
    // character into two bytes.
    out += "\"" + Latin1ToUtf8(VisibleText(beacon.CwIdText)) + "\" at " +
           std::to_string(state.Wpm) + " WPM, " +
           std::to_string(CwIdSeconds(beacon.CwIdText, state.Wpm)) +
           " s: " + IdentificationTiming(beacon).Info + "\n";
  }
  out +=
      "\nSlot  On   Text                         Dot  Frequency  Atten.  Mode    Shift     Edge  "
      "Outcome      Timing\n";
  for (int i = 1; i <= 8; ++i) {
    const tQRSS& slot = state.Qrss[i];
    const TMessageTiming timing = SlotTiming(state, i);
    // These widths belong to the heading above and change together with it. The text column of 27
    // holds 24 characters, the two quotes and a space.
    out += Padded(std::to_string(i), 6) + Padded(slot.Enabled ? "yes" : "no", 5) +
           Padded("\"" + VisibleText(slot.Text) + "\"", 27) +
           Right(std::to_string(slot.DotLength), 5) +
           Right(std::to_string(slot.Frequency) + " Hz", 11) +
           Right(std::to_string(slot.Attenuation) + " dB", 8) + "  " +
           Padded(KeyingModeName(slot.Mode), 6) + Right(ShiftText(slot), 7) +
           Right(std::to_string(slot.EdgeMs) + " ms", 9) + "  " +
           Padded(Outcome(slot, timing.Code), 13) + timing.Info + "\n";
  }
  out += TimetableTable(ReviewNow(state, beacon.CwIdText));
  return out;
}

int RunCheck(const TCheckArguments& args) {
  TCliBeacon beacon;
  // Only a failure to load or to write gives status 2; a message that overflows is part of the
  // report and leaves the status at 0.
  if (const auto error = LoadCliBeacon(args.Settings, beacon)) {
    std::fprintf(stderr, "%s\n", error->c_str());
    return 2;
  }
  const std::string text = args.Json ? CheckJson(beacon) : CheckTable(beacon, args.Settings.Path);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
  // that failed before it.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
}

}  // namespace varnel
