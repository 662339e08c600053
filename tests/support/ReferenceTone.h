#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "alsa/AlsaMediaPlayer.h"

namespace varnel::test {

// A short tone that the player places on a moment by the sound device's own count, played beside
// what a test times. In a recording of the sink it marks where that moment fell, whatever the
// recording's own delay and however its samples drift from the system clock.
class TReferenceTone {
 public:
  static constexpr double Seconds = 0.3;
  static constexpr double Frequency = 2000;

  // Writes the tone's file at `rate` and opens it on the default device; false with the reason.
  bool Open(std::uint32_t rate, std::string& error);
  ~TReferenceTone();
  // Hands the tone over for `firstSample` and returns at once. Given a second or more ahead, the
  // device runs before the tone is placed on it.
  bool PlayAt(std::chrono::system_clock::time_point firstSample, std::string& error);

 private:
  std::string File;
  std::unique_ptr<TAlsaMediaPlayer> Player;
};

}  // namespace varnel::test
