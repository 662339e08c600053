#pragma once

#include <cstdio>
#include <string>

#include "clock/DateTime.h"

namespace varnel {

// What the scheduler drives in the main window. Texts are Latin-1; box texts already carry the
// title lines.
class ISchedulerView {
 public:
  virtual ~ISchedulerView() = default;
  // The Start button's caption: "Start" or "Stop".
  virtual void SetStartCaption(const std::string& caption) = 0;
  virtual void SetCreateEnabled(bool enabled) = 0;
  // The group of settings controls that a run locks.
  virtual void EnableSettings(bool enabled) = 0;
  // The two-line info label; lines are separated by "\n".
  virtual void SetInfoText(const std::string& text) = 0;
  // The one-second timer whose ticks call TScheduler::TimerTimer.
  virtual void SetTimerActive(bool active) = 0;
  // The duration box's current text (whole minutes).
  virtual std::string DurationText() = 0;
  // Question box with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  // A precise one-shot timer that calls TScheduler::FrameTimer after `ms` milliseconds, for
  // runs locked to UTC frames (the one-second timer is too coarse to start a cycle on time).
  virtual void StartFrameTimer(std::int64_t /*ms*/) {}
  // A one-shot timer that calls TScheduler::DialTimer after `ms` milliseconds, while a
  // timetable's transmission waits for the rig's dial; starting it again replaces the last.
  virtual void StartDialTimer(std::int64_t /*ms*/) {}
  // How much earlier than the player needs a run locked to frames hands over each cycle for
  // the transmitter's keying: its lead and the rig's answer (0 without keying).
  virtual std::int64_t KeyingLeadMs() { return 0; }
  // The time of day of a date-time in the user's long time format, without a time zone.
  virtual std::string TimeText(double dateTime) { return TimeOfDayText(dateTime); }
  // A play failure during a run, said once when it first appears (the status text shows it for
  // as long as it lasts).
  virtual void ReportPlayFailure(const std::string& reason) {
    std::fprintf(stderr, "varnel: no sound: %s\n", reason.c_str());
  }
  // A timetable's transmission skipped before anything was keyed (its dial was not set).
  virtual void ReportNotSent(const std::string& reason) {
    std::fprintf(stderr, "varnel: not sent: %s\n", reason.c_str());
  }
};

}  // namespace varnel
