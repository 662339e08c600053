#pragma once

#include <optional>
#include <string>

namespace varnel {

// The file in the station folder that keeps the beacon paused over a restart: while it is
// there, a beacon that starts sends nothing until it is resumed.
inline constexpr const char* PausedFileName = "paused";

// "<folder>/paused".
std::string PausedFilePath(const std::string& folder);

// True when the station folder holds the file. Anything by that name counts, even what cannot
// be read: in doubt the transmitter stays quiet.
bool StationPaused(const std::string& folder);

// Keeps the choice for the next start: writes the file, holding `note` (who paused, and when),
// whole or not at all; or removes it. The problem, naming the file and the system's reason, or
// nothing.
std::optional<std::string> KeepStationPaused(const std::string& folder, bool paused,
                                             const std::string& note);

}  // namespace varnel
