#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace varnel {

// Result codes of the mixer calls; 0 is success.
inline constexpr std::uint32_t MixerNoError = 0;
inline constexpr std::uint32_t MixerError = 1;           // the call failed (device gone, refused)
inline constexpr std::uint32_t MixerNoDevice = 2;        // no mixer to talk to
inline constexpr std::uint32_t MixerNoAnswer = 3;        // the mixer did not answer in time
inline constexpr std::uint32_t MixerInvalidLine = 1024;  // no line of that component type
inline constexpr std::uint32_t MixerInvalidControl = 1025;  // the line has no such control

// Component type of the speakers destination line, the one line the program works on.
inline constexpr std::uint32_t ComponentTypeSpeakers = 4;

inline constexpr std::uint32_t ControlTypeMute = 0x20010002;
inline constexpr std::uint32_t ControlTypeVolume = 0x50030001;

struct TMixerLine {
  std::uint32_t LineId = 0;
  std::string Name;
};

struct TMixerControl {
  std::uint32_t ControlId = 0;
  std::uint32_t ControlType = 0;
  std::string Name;
};

// The sound card's mixer as the speaker-line routines need it: find a line, find one of its
// controls, read and write a control's values. A mute control's value is non-zero for muted;
// a volume runs 0 (silence) to 65535 (full) whatever the hardware's own range.
class IMixerBackend {
 public:
  virtual ~IMixerBackend() = default;
  virtual std::uint32_t GetLineInfo(std::uint32_t componentType, TMixerLine& line) = 0;
  virtual std::uint32_t GetLineControl(std::uint32_t lineId, std::uint32_t controlType,
                                       TMixerControl& control) = 0;
  // One value per channel, left first: a one-value call addresses the control as a whole (every
  // channel), a two-value call the left and right channels and fails on a mono control.
  virtual std::uint32_t GetControlDetails(const TMixerControl& control,
                                          std::span<std::uint32_t> values) = 0;
  virtual std::uint32_t SetControlDetails(const TMixerControl& control,
                                          std::span<const std::uint32_t> values) = 0;
  // Changes whenever the mixer had to be opened afresh (its sound server went away and came
  // back), after which the line may have lost what was set on it.
  virtual std::uint64_t Generation() const { return 0; }
  // False after a call that the mixer did not answer in time, until one that it answers.
  virtual bool Answering() const { return true; }
};

}  // namespace varnel
