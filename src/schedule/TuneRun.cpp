#include "schedule/TuneRun.h"

namespace varnel {

namespace {

// How long the tone may wait for its key: the longest lead and a rig's answering limit, with
// room to spare. A keying that fails says so sooner; this only ends a tune that hears nothing.
constexpr auto KeyWaitLimit = std::chrono::seconds(15);

}  // namespace

TTuneRun::~TTuneRun() { Stop(); }

bool TTuneRun::Begin(const std::string& wavePath, TWallTime now, std::string& problem) {
  Player.SetFileName(wavePath);
  if (!Player.Open(problem)) return false;
  if (!Player.Play()) {
    problem = Player.LastError();
    if (problem.empty()) problem = "the sound device did not play";
    Player.Close();
    return false;
  }
  Began = now;
  Running = true;
  Heard = false;
  Failure.clear();
  return true;
}

bool TTuneRun::Going(TWallTime now) {
  if (!Running) return false;
  Player.Watch();
  if (const std::string error = Player.LastError(); !error.empty()) {
    Failure = error;
  } else if (Player.IsPlaying()) {
    Heard = true;
    return true;
  } else if (!Heard && now - Began < KeyWaitLimit) {
    return true;  // the key is on its way, the sound after its lead
  } else if (!Heard) {
    Failure = "the transmitter's keying did not answer";
  }
  Stop();
  return false;
}

void TTuneRun::Stop() {
  if (!Running) return;
  Running = false;
  Player.Stop();
  Player.Close();
}

}  // namespace varnel
