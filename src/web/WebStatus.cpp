/*
 * Turns a state and a moment into the texts that the JSON form carries.
 */
#include "web/WebStatus.h"

#include <time.h>

#include <cstdio>

namespace varnel {

const char* WebStateName(TWebState state) {
  switch (state) {
    case TWebState::Sending:
      return "sending";
    case TWebState::Waiting:
      return "waiting";
    case TWebState::Paused:
      return "paused";
    case TWebState::WaitingForSync:
      return "waiting-for-sync";
  }
  // Reached only by a value outside the enumeration.
  return "waiting";
}

std::string IsoUtc(std::int64_t utcMs) {
  // Whole seconds, rounded down also before 1970.
  std::int64_t seconds = utcMs / 1000;
  // Division truncates towards zero: -1500 gives -1 with remainder -500, so one more comes off and
  // -2 prints as 23:59:58.
  if (utcMs % 1000 < 0) --seconds;
  const auto t = static_cast<time_t>(seconds);
  tm parts{};
  // Fills the caller's tm, not a shared one, so threads may format at the same time.
  gmtime_r(&t, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

}  // namespace varnel
