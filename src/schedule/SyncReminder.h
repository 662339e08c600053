#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

// What a run says while --require-sync holds its cycles back: at once, again every 10 minutes,
// each time with the kernel's estimated error, and once when the clock is synchronised. Under
// systemd a beacon that waits shows as running; without these lines its journal would show
// nothing for as long as the clock stays unsynchronised (on a machine without a time daemon,
// for ever). The run asks it at each look at the clock and wakes for NextMs.
class TSyncReminder {
 public:
  static constexpr std::int64_t EveryMs = 10 * 60 * 1000;

  // The clock was read unsynchronised at `nowMs` while cycles are held back: the line to say
  // now (the first, or a reminder that is due), or nothing.
  std::optional<std::string> Held(std::int64_t nowMs, std::int64_t estimatedErrorUs);
  // The clock was read synchronised: the line that says the wait is over when there was one,
  // or nothing.
  std::optional<std::string> Released(std::int64_t nowMs, std::int64_t estimatedErrorUs);
  // When the next reminder is due; none while nothing is held back.
  std::optional<std::int64_t> NextMs() const;

 private:
  std::optional<std::int64_t> Since;  // when the wait began
  std::int64_t Next = 0;
};

}  // namespace varnel
