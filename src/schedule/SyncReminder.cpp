/*
 * Turns looks at the clock into lines to say, with Since both marking an open wait and dating it:
 * Held opens the wait, Released closes it.
 */
#include "schedule/SyncReminder.h"

#include <cstdio>

namespace varnel {

namespace {

std::string ErrorText(std::int64_t estimatedErrorUs) {
  char text[48];
  std::snprintf(text, sizeof text, "estimated error %.1f ms",
                static_cast<double>(estimatedErrorUs) / 1000);
  return text;
}

// Part minutes are dropped: 119999 ms gives "1 min".
std::string MinutesText(std::int64_t ms) { return std::to_string(ms / 60000) + " min"; }

}  // namespace

std::optional<std::string> TSyncReminder::Held(std::int64_t nowMs, std::int64_t estimatedErrorUs) {
  if (!Since) {
    Since = nowMs;
    Next = nowMs + EveryMs;
    return "the system clock is not synchronised (" + ErrorText(estimatedErrorUs) +
           "): waiting, sending nothing, until it is; a time daemon (systemd-timesyncd or "
           "chrony) keeps it so, timedatectl shows whether it is, and --no-require-sync sends "
           "on an unsynchronised clock";
  }
  // For a wait begun at 0, a first look back at 25 min finds Next at 10 min and moves it to 30
  // min, so one line covers both missed beats.
  if (nowMs < Next) return std::nullopt;
  // Reminders keep to their 10-minute beat whenever the run happened to look.
  Next += (nowMs - Next) / EveryMs * EveryMs + EveryMs;
  return "still waiting for a synchronised clock after " + MinutesText(nowMs - *Since) +
         ", sending nothing (" + ErrorText(estimatedErrorUs) + ")";
}

std::optional<std::string> TSyncReminder::Released(std::int64_t nowMs,
                                                   std::int64_t estimatedErrorUs) {
  if (!Since) return std::nullopt;
  const std::int64_t waited = nowMs - *Since;
  // Ends the wait, so a later loss of synchronisation gets its first line at once.
  Since.reset();
  return "the system clock is synchronised after " + MinutesText(waited) + " of waiting (" +
         ErrorText(estimatedErrorUs) + "); cycles start";
}

// Next keeps its old value after a release, so Since decides.
std::optional<std::int64_t> TSyncReminder::NextMs() const {
  if (!Since) return std::nullopt;
  return Next;
}

}  // namespace varnel
