/*
 * Reads timetable lines with ParseTimetableEntry and writes the accepted ones back with
 * FormatTimetableEntry, comparing the entry, the text and the error. An accepted line must leave
 * the error empty and a refused one must fill it. The second test fixes the exact wording for a
 * refused dial, which tells a number out of range from one written in the wrong form.
 */
#include <gtest/gtest.h>

#include "settings/TimetableEntry.h"

namespace varnel {
namespace {

TEST(TimetableEntry, ReadsWhatItWritesAndRefusesTheRest) {
  // The entry keeps the dial in whole hertz: 7.0386 MHz is read as 7'038'600 and written back with
  // all six decimals as 7.038600. The written text may differ from the one read, since extra
  // spaces go and $A, hexadecimal for 10, comes back in decimal.
  struct Case {
    const char* text;
    std::optional<TTimetableEntry> entry;  // none: refused
    const char* written;                   // as FormatTimetableEntry writes it back
  };
  using K = TTransmissionKind;
  const Case cases[] = {
      {"QRSS 10 0 10.138700", TTimetableEntry{K::Qrss, 10, 0, 10'138'700}, "QRSS 10 0 10.138700"},
      {"WSPR 10 8", TTimetableEntry{K::Wspr, 10, 8, {}}, "WSPR 10 8"},
      {"  WSPR   1440  1439  7.0386 ", TTimetableEntry{K::Wspr, 1440, 1439, 7'038'600},
       "WSPR 1440 1439 7.038600"},
      {"QRSS 1 0 0.000001", TTimetableEntry{K::Qrss, 1, 0, 1}, "QRSS 1 0 0.000001"},
      {"QRSS 7 6 144", TTimetableEntry{K::Qrss, 7, 6, 144'000'000}, "QRSS 7 6 144.000000"},
      {"QRSS $A 0", TTimetableEntry{K::Qrss, 10, 0, {}}, "QRSS 10 0"},
      {"qrss 10 0", {}, ""},
      {"CW 10 0", {}, ""},
      {"QRSS 10", {}, ""},
      {"QRSS 10 0 10.1387 X", {}, ""},
      {"QRSS 0 0", {}, ""},
      {"QRSS 1441 0", {}, ""},
      {"QRSS 10 10", {}, ""},  // the minute is within its period
      {"QRSS 10 -1", {}, ""},
      {"QRSS 10 0 0", {}, ""},           // no dial at 0 Hz
      {"QRSS 10 0 10.1387001", {}, ""},  // finer than the hertz
      {"QRSS 10 0 10.", {}, ""},
      {"QRSS 10 0 .5", {}, ""},
      {"QRSS 10 0 10,1387", {}, ""},
      {"QRSS 10 0 100000", {}, ""},  // 100 GHz
      {"QRSS 10 0 -7.0386", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const auto entry = ParseTimetableEntry(c.text, error);
    EXPECT_EQ(entry, c.entry);
    if (entry) {
      EXPECT_EQ(FormatTimetableEntry(*entry), c.written);
      EXPECT_TRUE(error.empty());
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(TimetableEntry, ADialThatDoesNotReadSaysWhy) {
  // The form is judged apart from the size: 1234567.1 is well formed and fails as too large, while
  // 10.1387001 lies within the range but has seven decimals. A minus sign counts as wrong form,
  // not as a value below 0.
  const struct {
    const char* dial;
    const char* error;
  } cases[] = {
      {"100000", "the dial \"100000\" is not a frequency: it must be above 0 and below 100000 MHz"},
      {"0.000000",
       "the dial \"0.000000\" is not a frequency: it must be above 0 and below 100000 MHz"},
      {"1234567.1",
       "the dial \"1234567.1\" is not a frequency: it must be above 0 and below 100000 MHz"},
      {"10.1387001",
       "the dial must be in MHz with up to 6 decimals, as 10.138700, not \"10.1387001\""},
      {"-14.0956", "the dial must be in MHz with up to 6 decimals, as 10.138700, not \"-14.0956\""},
      {"10,1387", "the dial must be in MHz with up to 6 decimals, as 10.138700, not \"10,1387\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dial);
    std::string error;
    // The words before the dial are valid, so the dial alone can cause the refusal.
    EXPECT_FALSE(ParseTimetableEntry(std::string("QRSS 10 0 ") + c.dial, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace varnel
