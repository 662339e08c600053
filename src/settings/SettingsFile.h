#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/SmallFile.h"
#include "settings/BeaconState.h"

namespace varnel {

// Applies the lines of a settings file (raw bytes) to the state. Returns the value of the last
// "ID " line, the identification text as stored, when there is one. A line whose value cannot be
// taken leaves its field as it was and adds a line to `warnings` that quotes it and says why; a
// T line that gives no entry ("T9 ...", a second "T1", a bad entry) is kept in TimetableUnread,
// which refuses the timetable, and said the same way.
std::optional<std::string> ParseSettings(std::string_view bytes, TBeaconState& state,
                                         std::vector<std::string>* warnings = nullptr);

// What reading the settings file gave.
struct TSettingsRead {
  std::optional<std::string> CwId;  // the last "ID " line's value, as stored
  TReadFailure Failure = TReadFailure::None;
  std::string Reason;  // the failure in words
  std::string Error;   // names the file and the reason; empty when the file was read whole
  // The lines ignored, each naming the file, the line and why: one line on stderr each.
  std::vector<std::string> Warnings;
  // A file whose lines end in LF alone, which reads as one line: what that does and how to mend
  // it (one of the Warnings too); empty otherwise.
  std::string LineEndProblem;
};

// Reads the file at `path` and applies it. A file that cannot be read whole (a directory, a
// FIFO, a device, a read error, more than SmallFileLimit bytes) gives the complete lines read
// before the failure; the fields they do not set keep their values. Never waits.
TSettingsRead ReadSettingsFile(const std::string& path, TBeaconState& state);

// The 45 lines of the settings file, each ended by CR LF, then the optional lines of the slots'
// keying modes and key edges, of the station (lock to UTC frames, sound device, transmitter
// keying), of the WSPR station and of the timetable's entries, each only when it differs from
// its default, and last the T lines that gave no entry, as they were read.
std::string FormatSettings(const TBeaconState& state, std::string_view cwIdText);

// Writes the file through a new file beside it that replaces `path` (or the file a symbolic
// link at `path` names) only once every byte is on the disk, so a failed write leaves the old
// file whole. Something other than a regular file at `path` is never replaced. Returns false
// on failure, with the file and the reason in `error` when given; shut-down only reports it.
bool WriteSettingsFile(const std::string& path, const TBeaconState& state,
                       std::string_view cwIdText, std::string* error = nullptr);

// After reading: texts cut to 25 characters, key edges longer than half a dot back to 50 ms,
// sample rate, speed and level forced into range,
// the identification length computed from `cwIdText` (already upper case) at the valid speed.
void ValidateSettings(TBeaconState& state, std::string_view cwIdText);

// What the cycle box shows for a cycle in seconds: whole minutes, halves to even.
std::string CycleMinutesText(std::uint16_t cycleLength);

// The loaded identification text as the identification box holds it (upper case, never cut).
struct TStartUp {
  std::string CwIdText;
  bool SettingsRead = false;  // a settings file was there
  TReadFailure ReadFailure = TReadFailure::Missing;
  std::string ReadReason;             // why it was not read whole, in words
  std::string ReadError;              // the same naming the file; empty when read whole or missing
  std::vector<std::string> Warnings;  // the lines ignored (TSettingsRead::Warnings)
  std::string LineEndProblem;         // TSettingsRead::LineEndProblem
};

// The start-up steps that need no window: defaults, the settings file at `settingsPath` when
// it exists, and the validation. The window runs the same pieces one by one so that its
// identification box sees the text as the reader sets it.
TStartUp StartUpState(TBeaconState& state, const std::string& settingsPath);

}  // namespace varnel
