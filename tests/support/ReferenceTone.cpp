/*
 * Writes a short tone to a wave file named after the process id and has an ALSA player start it at
 * a given moment. Open comes first; PlayAt without it fails with "not open".
 */
#include "support/ReferenceTone.h"

#include <unistd.h>

#include <filesystem>

#include "support/SoundServer.h"

namespace varnel::test {

bool TReferenceTone::Open(std::uint32_t rate, std::string& error) {
  File = (std::filesystem::temp_directory_path() /
          ("varnel-reference-" + std::to_string(::getpid()) + ".wav"))
             .string();
  WriteToneFile(File, rate, {{Frequency, Seconds}});
  Player = std::make_unique<TAlsaMediaPlayer>();
  Player->SetFileName(File);
  return Player->Open(error);
}

TReferenceTone::~TReferenceTone() {
  // The player is destroyed before the file it was given is removed.
  Player.reset();
  if (!File.empty()) std::filesystem::remove(File);
}

bool TReferenceTone::PlayAt(std::chrono::system_clock::time_point firstSample, std::string& error) {
  if (Player && Player->PlayAt(firstSample)) return true;
  error = Player ? Player->LastError() : "not open";
  return false;
}

}  // namespace varnel::test
