#include <gtest/gtest.h>

#include "schedule/SyncReminder.h"

namespace varnel {
namespace {

constexpr std::int64_t Min = 60000;  // ms

// A clock that stays unsynchronised, read every 5 s as the run reads it: one line at once, one
// every 10 minutes on the beat however the looks fall, and one when it is synchronised.
TEST(SyncReminder, SaidAtOnceEveryTenMinutesAndWhenTheWaitIsOver) {
  TSyncReminder reminder;
  EXPECT_EQ(reminder.NextMs(), std::nullopt);
  EXPECT_EQ(reminder.Released(0, 500), std::nullopt) << "no wait, nothing to end";
  const std::int64_t start = 1'000'000;
  std::vector<std::pair<std::int64_t, std::string>> said;
  for (std::int64_t t = start; t < start + 25 * Min; t += 5000)
    if (const auto line = reminder.Held(t, 16'000'000)) said.emplace_back(t - start, *line);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0].first, 0);
  EXPECT_EQ(said[0].second,
            "the system clock is not synchronised (estimated error 16000.0 ms): waiting, sending "
            "nothing, until it is; a time daemon (systemd-timesyncd or chrony) keeps it so, "
            "timedatectl shows whether it is, and --no-require-sync sends on an unsynchronised "
            "clock");
  EXPECT_EQ(said[1],
            std::make_pair(10 * Min, std::string("still waiting for a synchronised clock after 10 "
                                                 "min, sending nothing (estimated error 16000.0 "
                                                 "ms)")));
  EXPECT_EQ(said[2].first, 20 * Min);
  EXPECT_EQ(reminder.NextMs(), start + 30 * Min);

  // A run that slept through two beats says one line and keeps the beat.
  EXPECT_EQ(reminder.Held(start + 52 * Min, 16'000'000),
            "still waiting for a synchronised clock after 52 min, sending nothing (estimated "
            "error 16000.0 ms)");
  EXPECT_EQ(reminder.NextMs(), start + 60 * Min);

  EXPECT_EQ(reminder.Released(start + 53 * Min, 3200),
            "the system clock is synchronised after 53 min of waiting (estimated error 3.2 ms); "
            "cycles start");
  EXPECT_EQ(reminder.NextMs(), std::nullopt);
  // A later loss of sync is a new wait, said at once.
  EXPECT_NE(reminder.Held(start + 90 * Min, 1000), std::nullopt);
}

}  // namespace
}  // namespace varnel
