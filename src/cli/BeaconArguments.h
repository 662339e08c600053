#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cli/CliArguments.h"
#include "web/WebAddress.h"

namespace varnel {

// `varnel-cli beacon [--settings FILE] [--wave FILE] [--frame SECONDS] [--offset SECONDS]
// [--start HHMMSS] [--duration MINUTES] [--device PCM] [--ptt METHOD] [--ptt-lead MS]
// [--ptt-tail MS] [--ptt-per-cycle] [--require-sync] [--no-require-sync] [--web [ADDR:]PORT]
// [--quiet]`
struct TBeaconArguments {
  bool Help = false;
  TSettingsArgument Settings;
  // --wave FILE: a copy of the cycle kept for the operator; none: the cycle has no name at all.
  std::optional<std::string> WavePath;
  std::optional<std::int64_t> FrameSeconds;  // none: the cycle length; 0: no frame
  std::int64_t OffsetSeconds = 0;
  std::optional<std::int64_t> StartSeconds;  // --start HHMMSS as seconds into the UTC day
  std::optional<std::int64_t> DurationMinutes;
  std::optional<std::string> Device;  // none: the settings' sound device
  // The transmitter's keying; none of each: the settings' own.
  std::optional<std::string> Ptt;  // a way of keying that reads (keying/PttMethod.h)
  std::optional<std::uint16_t> PttLeadMs;
  std::optional<std::uint16_t> PttTailMs;
  bool PttPerCycle = false;
  // --require-sync, unless --no-require-sync lifts it (the service passes the first, a station's
  // beacon.conf may pass the second, in either order).
  bool RequireSync = false;
  // The web page's address; none: no web page.
  std::optional<TWebAddress> Web;
  bool Quiet = false;
};

// The arguments after "beacon".
std::variant<TBeaconArguments, TUsageError> ParseBeaconArguments(
    std::span<const char* const> arguments);

std::string BeaconHelpText();

}  // namespace varnel
