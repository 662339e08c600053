/*
 * Renders every WSPR message to a file up front, then points the player at one of those files, or
 * at the QRSS path, before a transmission. Make gives either all the files or nothing; Choose
 * works out the path anew on each call and keeps the last one opened in Open, so a repeat needs no
 * reopening.
 */
#include "schedule/TimetableSounds.h"

#include "synth/WaveFile.h"

namespace varnel {

std::unique_ptr<TTimetableSounds> TTimetableSounds::Make(IMediaPlayer& player,
                                                         std::function<std::string()> qrssPath,
                                                         const TWsprStation& station,
                                                         const std::string& folder,
                                                         std::string& error) {
  std::unique_ptr<TTimetableSounds> sounds(new TTimetableSounds(player, std::move(qrssPath)));
  for (const TWsprSymbols& symbols : station.Messages.Symbols) {
    const auto samples = SynthesizeWspr(symbols, station.Sound, error);
    if (!samples) return nullptr;
    auto file = TUnnamedFile::Make(folder, error);
    if (!file) return nullptr;
    if (const auto failure = WriteWaveFile(
            *file, static_cast<std::uint16_t>(station.Sound.SampleRateCode), *samples)) {
      error = *failure;
      return nullptr;
    }
    sounds->WsprFiles.push_back(std::move(file));
  }
  return sounds;
}

bool TTimetableSounds::Choose(const TTimetableStart& transmission, std::string& problem) {
  std::string path;
  if (transmission.Kind == TTransmissionKind::Qrss) {
    path = QrssPath();
  } else if (WsprFiles.empty()) {
    problem = "no WSPR sound was made";
    return false;
  } else {
    path = WsprFiles[WsprMessageIndex(transmission, WsprFiles.size())]->PathInProcess();
  }
  // The path alone does not show whether the player has been closed since, so both must hold.
  if (path == Open && Player.IsOpen()) return true;
  Player.SetFileName(path);
  if (!Player.Open(problem)) {
    // With the path forgotten, the next Choose tries to open again even for the same file.
    Open.clear();
    return false;
  }
  Open = path;
  return true;
}

std::string TTimetableSounds::Where() const {
  return WsprFiles.empty() ? std::string("nowhere") : WsprFiles.front()->Where();
}

}  // namespace varnel
