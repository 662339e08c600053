#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/UnnamedFile.h"
#include "schedule/TimetableOutput.h"
#include "sound/MediaPlayer.h"
#include "wspr/WsprStation.h"

namespace varnel {

// The sounds of a timetable's transmissions on the program's one player: the QRSS cycle's file,
// wherever the program keeps it at the time, and one file of each WSPR message, made here at
// the start in files of their own with no name (they go with the process).
class TTimetableSounds final : public ITransmissionSound {
 public:
  // Renders the station's messages into files in `folder` (else /tmp, else memory); nothing,
  // with the problem in `error`, when a file cannot be made or written.
  static std::unique_ptr<TTimetableSounds> Make(IMediaPlayer& player,
                                                std::function<std::string()> qrssPath,
                                                const TWsprStation& station,
                                                const std::string& folder, std::string& error);

  // Opens the transmission's file on the player when another one is open.
  bool Choose(const TTimetableStart& transmission, std::string& problem) override;

  // Where the WSPR files are, for the log: "an unnamed file in .".
  std::string Where() const;

 private:
  TTimetableSounds(IMediaPlayer& player, std::function<std::string()> qrssPath)
      : Player(player), QrssPath(std::move(qrssPath)) {}

  IMediaPlayer& Player;
  std::function<std::string()> QrssPath;
  std::vector<std::unique_ptr<TUnnamedFile>> WsprFiles;  // in the order the messages take turns
  std::string Open;                                      // the file the player has open
};

}  // namespace varnel
