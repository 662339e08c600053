#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keying/PttMethod.h"
#include "keying/RigDial.h"
#include "schedule/BeaconRun.h"
#include "schedule/TimetableRule.h"
#include "schedule/TransmissionDial.h"

namespace varnel {

// Where the programs keep the sound of each kind of transmission: the QRSS cycle's file and the
// WSPR messages' files, for the one player.
class ITransmissionSound {
 public:
  virtual ~ITransmissionSound() = default;
  // Makes the sound of `transmission` the one the output's next StartAt plays; false with the
  // problem, naming the file.
  virtual bool Choose(const TTimetableStart& transmission, std::string& problem) = 0;
};

// A timetable's transmissions on a run's output, for the unattended beacon, which may wait:
// before each, the rig's dial as TTransmissionDial sets it, waited for here, then its own
// sound, then the output below (the keyed output, which keys the transmitter its lead before
// the first sample). A dial that the rig refuses, reads back otherwise or does not answer about
// skips that transmission before anything is keyed, with the reason; the next one tries again.
class TTimetableOutput final : public ICycleOutput {
 public:
  static constexpr std::chrono::milliseconds DialLimit = TTransmissionDial::DialLimit;

  // `tail`: how long the transmitter stays keyed after a sound ends.
  TTimetableOutput(const TTimetableRule& rule, ICycleOutput& output, ITransmissionSound& sound,
                   IRigDialFactory& dials, TPttMethod keying, std::chrono::milliseconds tail,
                   std::function<bool()> stopRequested,
                   std::chrono::milliseconds dialLimit = DialLimit);

  // The output's lead, and the dial's time limit when an entry sets the dial.
  std::int64_t LeadMs() const override;
  bool StartAt(TUtcMs start, double& startErrorMs, std::string& problem) override;
  void Stop() override { Output.Stop(); }
  std::optional<TUtcMs> SoundEnd() const override { return Output.SoundEnd(); }

 private:
  // Waits for the transmission's dial (and the quiet before it); false with why not.
  bool Dial(const TTimetableStart& transmission, std::string& problem);

  const TTimetableRule& Rule;
  ICycleOutput& Output;
  ITransmissionSound& Sound;
  IRigDialFactory& Dials;
  TPttMethod Keying;
  std::chrono::milliseconds Tail;
  std::function<bool()> StopRequested;
  std::chrono::milliseconds Limit;
};

}  // namespace varnel
