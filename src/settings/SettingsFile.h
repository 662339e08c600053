#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/BeaconState.h"

namespace varnel {

// Applies the lines of a settings file (raw bytes) to the state. Returns the value of the last
// "ID " line, the identification text as stored, when there is one.
std::optional<std::string> ParseSettings(std::string_view bytes, TBeaconState& state);

// Reads the file at `path` and applies it. A file that cannot be opened or read gives what was
// read before the failure, silently.
std::optional<std::string> ReadSettingsFile(const std::string& path, TBeaconState& state);

// The 45 lines of the settings file, each ended by CR LF, then the optional lines of the slots'
// keying modes and key edges and of the station (lock to UTC frames, sound device, transmitter
// keying), each only when it differs from its default.
std::string FormatSettings(const TBeaconState& state, std::string_view cwIdText);

// Writes the file through a temporary file in the same directory that replaces `path` only
// once every byte is written and flushed, so a failed write leaves the old file whole.
// Returns false on failure; shut-down ignores it.
bool WriteSettingsFile(const std::string& path, const TBeaconState& state,
                       std::string_view cwIdText);

// After reading: texts cut to 25 characters, key edges longer than half a dot back to 50 ms,
// sample rate, speed and level forced into range,
// the identification length computed from `cwIdText` (already upper case) at the valid speed.
void ValidateSettings(TBeaconState& state, std::string_view cwIdText);

// What the cycle box shows for a cycle in seconds: whole minutes, halves to even.
std::string CycleMinutesText(std::uint16_t cycleLength);

// The loaded identification text as the identification box holds it (upper case, never cut).
struct TStartUp {
  std::string CwIdText;
  bool SettingsRead = false;  // a settings file was there and was read
};

// The start-up steps that need no window: defaults, the settings file at `settingsPath` when
// it exists, and the validation. The window runs the same pieces one by one so that its
// identification box sees the text as the reader sets it.
TStartUp StartUpState(TBeaconState& state, const std::string& settingsPath);

}  // namespace varnel
