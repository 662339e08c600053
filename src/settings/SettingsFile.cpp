#include "settings/SettingsFile.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "base/IntConversion.h"
#include "base/Latin1.h"
#include "base/ReplacingFile.h"
#include "base/Rounding.h"
#include "keying/PttMethod.h"
#include "morse/Morse.h"

namespace varnel {

namespace {

constexpr char CtrlZ = 26;

// Lines end at CR, with an LF right after it skipped; a lone LF is part of the line.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  if (const auto eof = bytes.find(CtrlZ); eof != std::string_view::npos)
    bytes = bytes.substr(0, eof);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t cr = bytes.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, cr - start));
    start = cr + 1;
    if (start < bytes.size() && bytes[start] == '\n') ++start;
  }
  return lines;
}

std::uint16_t Number(std::string_view value, std::int32_t fallback) {
  return static_cast<std::uint16_t>(StrToIntDef(value, fallback));
}

// The optional lines hold their values to a range: anything else gives the default.
std::uint16_t NumberIn(std::string_view value, std::int32_t low, std::int32_t high,
                       std::uint16_t fallback) {
  const auto number = TryStrToInt(value);
  if (!number || *number < low || *number > high) return fallback;
  return static_cast<std::uint16_t>(*number);
}

const char* ModeText(TKeyingMode mode) {
  switch (mode) {
    case TKeyingMode::FskCw:
      return "FSK";
    case TKeyingMode::Dfcw:
      return "DFCW";
    case TKeyingMode::Cw:
      break;
  }
  return "CW";
}

TKeyingMode ModeOf(std::string_view value) {
  if (value == "FSK") return TKeyingMode::FskCw;
  if (value == "DFCW") return TKeyingMode::Dfcw;
  return TKeyingMode::Cw;
}

// A line the reader cannot take, said once and otherwise ignored.
void Ignored(std::vector<std::string>* warnings, std::string_view key, std::string_view value,
             const std::string& why) {
  if (warnings)
    warnings->push_back("line \"" + std::string(key) + std::string(value) + "\" ignored: " + why);
}

void ApplyLine(std::string_view key, std::string_view value, TBeaconState& state,
               std::optional<std::string>& cwId, std::vector<std::string>* warnings) {
  if (key[2] != ' ') return;
  if (key[1] >= '1' && key[1] <= '8') {
    const int n = key[1] - '0';
    tQRSS& slot = state.Qrss[n];
    switch (key[0]) {
      case 'S':
        slot.Enabled = value == "TRUE";
        break;
      case 'M':
        slot.Text = std::string(value);
        break;
      case 'D':
        slot.DotLength = Number(value, 3);
        break;
      case 'F':
        slot.Frequency = Number(value, 800 + 10 * (n - 1));
        break;
      case 'A':
        slot.Attenuation = Number(value, 0);
        break;
      case 'K':
        slot.Mode = ModeOf(value);
        break;
      case 'H':
        slot.Shift = NumberIn(value, MinShift, MaxShift, DefaultShift);
        break;
      case 'E':
        // Held to the slot's dot length once every line is in (ValidateSettings).
        slot.EdgeMs = NumberIn(value, MinEdgeMs, MaxEdgeMs(30), DefaultEdgeMs);
        break;
      default:
        break;
    }
    return;
  }
  const std::string_view name = key.substr(0, 2);
  if (name == "CY")
    state.CycleLength = Number(value, 180);
  else if (name == "SR") {
    state.SampleRate = Number(value, 5512);
    // Validation puts any other rate back to 5512 (5512.5 Hz), and WSPR would go out on it.
    const auto code = TryStrToInt(value);
    if (!code || (*code != 5512 && *code != 11025 && *code != 22050))
      Ignored(warnings, key, value,
              "the sample rate must be 5512, 11025 or 22050; 5512 (5512.5 Hz) is used");
  } else if (name == "ID")
    cwId = std::string(value);
  else if (name == "SP")
    state.Wpm = Number(value, 15);
  else if (name == "LV")
    state.AudioLevel = Number(value, 50);
  else if (name == "UT")
    state.LockToUtcFrames = value == "TRUE";
  else if (name == "DV")
    state.SoundDevice = std::string(value);
  else if (name == "PT")
    state.PttMethod = ParsePttMethod(value) ? std::string(value) : NoPtt;
  else if (name == "PL")
    state.PttLeadMs = NumberIn(value, 0, MaxPttDelayMs, DefaultPttLeadMs);
  else if (name == "PR")
    state.PttTailMs = NumberIn(value, 0, MaxPttDelayMs, DefaultPttTailMs);
  else if (name == "PC")
    state.PttPerCycle = value == "TRUE";
  else if (name == "WC")
    state.WsprCall = std::string(value);
  else if (name == "WL")
    state.WsprLocator = std::string(value);
  else if (name == "WP")
    state.WsprPower = std::string(value);
  else if (name == "WA") {
    const auto hz = TryStrToInt(value);
    if (hz && *hz >= MinWsprAudioHz && *hz <= MaxWsprAudioHz)
      state.WsprAudioHz = static_cast<std::uint16_t>(*hz);
    else
      Ignored(warnings, key, value, "the WSPR audio frequency must be 1400 to 1600 Hz");
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A line of the timetable's family: T and a digit ("T1 QRSS 10 0", but also "T9 ...", "T10 ...",
// "T1WSPR ...").
bool IsTimetableLine(std::string_view line) {
  return line.size() >= 2 && line[0] == 'T' && IsDigit(line[1]);
}

// Why a line of the timetable's family gives no entry, or nothing when it gives entry `n`.
std::optional<std::string> TimetableLineProblem(std::string_view line, int& n,
                                                std::optional<TTimetableEntry>& entry,
                                                const std::array<bool, 9>& given) {
  std::size_t digits = 1;
  while (digits < line.size() && IsDigit(line[digits])) ++digits;
  const std::string_view key = line.substr(0, digits);
  if (key.size() != 2 || key[1] < '1' || key[1] > '8')
    return "the timetable's entries are T1 to T8, not " + std::string(key);
  if (digits == line.size() || line[digits] != ' ')
    return "a space must follow " + std::string(key);
  n = key[1] - '0';
  if (given[static_cast<std::size_t>(n)])
    return "entry " + std::to_string(n) + " is given by an earlier line";
  std::string error;
  entry = ParseTimetableEntry(line.substr(3), error);
  if (!entry) return error;
  return std::nullopt;
}

// A T line: its entry, or a line kept unread that refuses the timetable until it is mended.
// The first line of an entry stands and a later one is unread, so that the file written back
// (unread lines after the entries) reads the same again.
void ApplyTimetableLine(std::string_view line, TBeaconState& state, std::array<bool, 9>& given,
                        std::vector<std::string>* warnings) {
  int n = 0;
  std::optional<TTimetableEntry> entry;
  if (const auto why = TimetableLineProblem(line, n, entry, given)) {
    state.TimetableUnread.push_back({std::string(line), *why});
    if (warnings)
      warnings->push_back("line \"" + std::string(line) +
                          "\" cannot be read, and refuses the timetable: " + *why);
    return;
  }
  state.Timetable[n] = *entry;
  given[static_cast<std::size_t>(n)] = true;
}

bool WriteAll(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::optional<std::string> ParseSettings(std::string_view bytes, TBeaconState& state,
                                         std::vector<std::string>* warnings) {
  std::optional<std::string> cwId;
  std::array<bool, 9> timetableGiven{};  // entries 1..8 set by a line of these bytes
  for (std::string_view line : SplitLines(bytes)) {
    if (IsTimetableLine(line))
      ApplyTimetableLine(line, state, timetableGiven, warnings);
    else if (line.size() >= 4)  // a key alone leaves its field as it was
      ApplyLine(line.substr(0, 3), line.substr(3), state, cwId, warnings);
  }
  return cwId;
}

TSettingsRead ReadSettingsFile(const std::string& path, TBeaconState& state) {
  TSmallFile file = ReadSmallFile(path);
  TSettingsRead read;
  read.Failure = file.Failure;
  if (file.Failure == TReadFailure::Missing) return read;
  read.Reason = file.Reason;
  read.Error = file.Error;
  std::string_view bytes = file.Bytes;
  // A read cut short may end inside a line ("CY 1800" read as "CY 18"): only whole lines count.
  if (file.Failure != TReadFailure::None) {
    const std::size_t lastEnd = bytes.find_last_of('\r');
    bytes = lastEnd == std::string_view::npos ? std::string_view() : bytes.substr(0, lastEnd + 1);
  }
  std::vector<std::string> ignored;
  read.CwId = ParseSettings(bytes, state, &ignored);
  for (const std::string& line : ignored) read.Warnings.push_back("\"" + path + "\": " + line);
  // Lines end at CR: a file written with LF alone is one long line that sets nothing but its
  // first key.
  if (bytes.find('\n') != std::string_view::npos && bytes.find('\r') == std::string_view::npos) {
    read.LineEndProblem = "\"" + path +
                          "\": its lines end in LF alone, not CR LF, so it reads as one line and "
                          "the settings keep their defaults; mend it with unix2dos, or set the "
                          "beacon up in the window, which saves it with CR LF";
    read.Warnings.push_back(read.LineEndProblem);
  }
  return read;
}

std::string FormatSettings(const TBeaconState& state, std::string_view cwIdText) {
  std::string out;
  auto line = [&out](std::string_view key, std::string_view value) {
    out.append(key).append(value).append("\r\n");
  };
  for (int n = 1; n <= 8; ++n) {
    const tQRSS& slot = state.Qrss[n];
    const std::string d = std::to_string(n);
    line("S" + d + " ", slot.Enabled ? "TRUE" : "FALSE");
    line("M" + d + " ", slot.Text);
    line("D" + d + " ", std::to_string(slot.DotLength));
    line("F" + d + " ", std::to_string(slot.Frequency));
    line("A" + d + " ", std::to_string(slot.Attenuation));
  }
  line("CY ", std::to_string(state.CycleLength));
  line("SR ", std::to_string(state.SampleRate));
  line("ID ", cwIdText);
  line("SP ", std::to_string(state.Wpm));
  line("LV ", std::to_string(state.AudioLevel));

  // The optional lines, each only when it differs from its default, so that a beacon that uses
  // none of them keeps the 45 lines byte for byte (and older readers skip the keys they lack).
  for (int n = 1; n <= 8; ++n) {
    const tQRSS& slot = state.Qrss[n];
    const std::string d = std::to_string(n);
    if (slot.Mode != TKeyingMode::Cw) {
      line("K" + d + " ", ModeText(slot.Mode));
      line("H" + d + " ", std::to_string(slot.Shift));
    }
    if (slot.EdgeMs != DefaultEdgeMs) line("E" + d + " ", std::to_string(slot.EdgeMs));
  }
  if (state.LockToUtcFrames) line("UT ", "TRUE");
  if (state.SoundDevice != DefaultSoundDevice) line("DV ", state.SoundDevice);
  if (state.PttMethod != NoPtt) line("PT ", state.PttMethod);
  if (state.PttLeadMs != DefaultPttLeadMs) line("PL ", std::to_string(state.PttLeadMs));
  if (state.PttTailMs != DefaultPttTailMs) line("PR ", std::to_string(state.PttTailMs));
  if (state.PttPerCycle) line("PC ", "TRUE");
  if (!state.WsprCall.empty()) line("WC ", state.WsprCall);
  if (!state.WsprLocator.empty()) line("WL ", state.WsprLocator);
  if (!state.WsprPower.empty()) line("WP ", state.WsprPower);
  if (state.WsprAudioHz != DefaultWsprAudioHz) line("WA ", std::to_string(state.WsprAudioHz));
  for (int n = 1; n <= MaxTimetableEntries; ++n)
    if (const auto& entry = state.Timetable[n])
      line("T" + std::to_string(n) + " ", FormatTimetableEntry(*entry));
  for (const TUnreadTimetableLine& unread : state.TimetableUnread) out.append(unread.Line + "\r\n");
  return out;
}

bool WriteSettingsFile(const std::string& path, const TBeaconState& state,
                       std::string_view cwIdText, std::string* error) {
  TReplacingFile file(path);
  if (file.Open()) {
    int writeError = 0;
    if (!WriteAll(file.Descriptor(), FormatSettings(state, cwIdText), writeError))
      file.Fail(writeError);
  }
  if (file.Commit()) return true;
  if (error) *error = "Cannot write \"" + path + "\": " + file.Reason();
  return false;
}

void ValidateSettings(TBeaconState& state, std::string_view cwIdText) {
  for (int n = 1; n <= 8; ++n) {
    tQRSS& slot = state.Qrss[n];
    if (slot.Text.size() > 25) slot.Text.resize(25);
    // An edge longer than half a dot would run into the next element.
    if (slot.EdgeMs != DefaultEdgeMs && slot.EdgeMs > MaxEdgeMs(slot.DotLength))
      slot.EdgeMs = DefaultEdgeMs;
  }
  if (state.SampleRate != 5512 && state.SampleRate != 11025 && state.SampleRate != 22050)
    state.SampleRate = 5512;
  switch (state.Wpm) {
    case 8:
    case 10:
    case 12:
    case 15:
    case 20:
    case 25:
      break;
    default:
      state.Wpm = 15;
  }
  if (state.AudioLevel > 100) state.AudioLevel = 100;
  state.CwIdLength = CwIdLengthFor(cwIdText, state.Wpm);
}

std::string CycleMinutesText(std::uint16_t cycleLength) {
  return std::to_string(RoundHalfEven(cycleLength / 60.0));
}

TStartUp StartUpState(TBeaconState& state, const std::string& settingsPath) {
  SetDefaults(state);
  TStartUp result;
  const TSettingsRead read = ReadSettingsFile(settingsPath, state);
  result.SettingsRead = read.Failure != TReadFailure::Missing;
  result.ReadFailure = read.Failure;
  result.ReadReason = read.Reason;
  result.ReadError = read.Error;
  result.Warnings = read.Warnings;
  result.LineEndProblem = read.LineEndProblem;
  if (read.CwId) result.CwIdText = UpperCaseLatin1(*read.CwId);
  ValidateSettings(state, result.CwIdText);
  return result;
}

}  // namespace varnel
