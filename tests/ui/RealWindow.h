#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "clock/Clock.h"
#include "clock/SystemClock.h"
#include "ui/Dialogs.h"

namespace varnel {

// What the tests of the real window on a sound server share: the real clock, moved forward when
// a test skips to the next cycle, and boxes that the test does not expect.
struct TShiftedClock : IClock {
  std::int64_t UtcMs() const override {
    return Real.UtcMs() + static_cast<std::int64_t>(std::llround(Shift * 1000));
  }
  std::int64_t LocalOffsetMs(TUtcMs utc) const override { return Real.LocalOffsetMs(utc); }
  TSystemClock Real;
  double Shift = 0;  // seconds
};

struct TNoDialogs : IDialogs {
  void ShowError(const std::string& text, const std::string& details) override {
    ADD_FAILURE() << text << " " << details;
  }
  bool AskYesNo(const std::string&) override { return true; }
  std::optional<std::string> AskSaveFileName(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

}  // namespace varnel
