/*
 * Stands in for a mixer in tests: callers find the line, then a control on it, then read or write
 * that control's values. The ids handed out by one step are what the next step checks or branches
 * on. Tests choose the line's kind, set its state directly and read back what was written.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sound/MixerBackend.h"

namespace varnel {

// NoMute and NoVolume act like Stereo apart from the control they lack; None already fails at
// GetLineInfo.
enum class TLine { Stereo, Mono, NoMute, NoVolume, None };

// A mixer with one speaker line of the given kind; the line's state is plain fields.
struct TFakeMixer : IMixerBackend {
  explicit TFakeMixer(TLine kind) : Kind(kind) {}

  TLine Kind;
  bool Muted = false;
  std::array<std::uint32_t, 2> Volume{40000, 41000};  // a mono line uses the first
  int Calls = 0;
  std::vector<std::size_t> VolumeSets;  // channel counts of the volume set calls
  std::uint64_t Reopened = 0;           // bumped by a test: the mixer was opened afresh
  bool Answers = true;                  // false: every call times out

  std::uint64_t Generation() const override { return Reopened; }
  bool Answering() const override { return Answers; }

  // Like the other three requests, counted before the Answers check, so Calls includes requests
  // that got no answer.
  std::uint32_t GetLineInfo(std::uint32_t componentType, TMixerLine& line) override {
    ++Calls;
    if (!Answers) return MixerNoAnswer;
    if (Kind == TLine::None || componentType != ComponentTypeSpeakers) return MixerInvalidLine;
    line.LineId = 7;
    return MixerNoError;
  }
  std::uint32_t GetLineControl(std::uint32_t lineId, std::uint32_t controlType,
                               TMixerControl& control) override {
    ++Calls;
    if (!Answers) return MixerNoAnswer;
    if (lineId != 7) return MixerInvalidLine;
    if ((controlType == ControlTypeMute && Kind == TLine::NoMute) ||
        (controlType == ControlTypeVolume && Kind == TLine::NoVolume))
      return MixerInvalidControl;
    control.ControlId = controlType == ControlTypeMute ? 70 : 71;
    control.ControlType = controlType;
    return MixerNoError;
  }
  std::uint32_t GetControlDetails(const TMixerControl& control,
                                  std::span<std::uint32_t> values) override {
    ++Calls;
    if (!Answers) return MixerNoAnswer;
    if (control.ControlId == 70) {
      if (values.size() != 1) return MixerError;
      // Reports 1 although a set needs all bits, so readers must take any non-zero value as muted.
      values[0] = Muted ? 1 : 0;
      return MixerNoError;
    }
    // Refusing two values is what drives callers to their one-channel form.
    if (Kind == TLine::Mono && values.size() != 1) return MixerError;
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = Volume[i];
    return MixerNoError;
  }
  std::uint32_t SetControlDetails(const TMixerControl& control,
                                  std::span<const std::uint32_t> values) override {
    ++Calls;
    if (!Answers) return MixerNoAnswer;
    if (control.ControlId == 70) {
      if (values.size() != 1 || (values[0] != 0 && values[0] != 0xFFFFFFFF)) return MixerError;
      Muted = values[0] != 0;
      return MixerNoError;
    }
    // Recorded before the mono check, so a refused two-channel attempt shows up as well: a
    // fallback leaves {2, 1}.
    VolumeSets.push_back(values.size());
    if (Kind == TLine::Mono && values.size() != 1) return MixerError;
    // A one-value write changes Volume[0] alone and leaves the second field as it was.
    for (std::size_t i = 0; i < values.size(); ++i) Volume[i] = values[i];
    return MixerNoError;
  }
};

}  // namespace varnel
