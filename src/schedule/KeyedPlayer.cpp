#include "schedule/KeyedPlayer.h"

namespace varnel {

namespace {

TWallTime Now() { return std::chrono::system_clock::now(); }

}  // namespace

TKeyedPlayer::TKeyedPlayer(IMediaPlayer& player, TPost post, IKeyingReport& report)
    : Player(player), Post(std::move(post)), Report(report) {}

TKeyedPlayer::~TKeyedPlayer() {
  *Alive = false;
  Keying.reset();
}

void TKeyedPlayer::SetKeying(std::unique_ptr<TPttDriver> driver) {
  EndRun();
  Keying = driver ? std::make_unique<TKeyedCycle>(std::move(driver)) : nullptr;
}

bool TKeyedPlayer::Sound(std::optional<TWallTime> at) {
  if (!Keying) return at ? Player.PlayAt(*at) : Player.Play();
  if (!Player.IsOpen()) return at ? Player.PlayAt(*at) : Player.Play();  // says why it cannot
  if (!Running) KeyingFailure.clear();  // a new run: the last one's failure is over
  Running = true;
  Sounding = false;
  const std::uint64_t cycle = ++Cycle;
  // A cycle at a moment goes to the device now, held back: its device runs on silence until the
  // keying lets the sound go, which places the first sample on its moment.
  if (at && !Player.PlayHeldAt(*at)) return false;  // nothing to key for: the player says why
  Keying->Want(at, Player.ReleaseBefore(),
               [this, alive = Alive, cycle, at](const TCycleKeying& keying) {
                 Post([this, alive, cycle, at, keying] {
                   if (*alive) Ready(cycle, at, keying);
                 });
               });
  return true;
}

void TKeyedPlayer::Ready(std::uint64_t cycle, std::optional<TWallTime> at,
                         const TCycleKeying& keying) {
  if (cycle != Cycle || !Running) return;  // the run ended, or another cycle came meanwhile
  if (!keying.Ok) {
    if (at) Player.Withdraw();
    KeyingFailure = "Transmitter keying: " + keying.Problem;
    if (keying.RunFailed) {
      Running = false;
      Report.KeyingFailedAtStart(keying.Problem);
    }
    return;
  }
  KeyingFailure.clear();
  if (at) {
    Player.Release(keying.SoundMayStart);
  } else if (!Player.PlayAt(keying.SoundMayStart)) {
    Keying->SoundFailed(Now());
    return;
  }
  Sounding = true;
  EndTold.reset();
}

void TKeyedPlayer::Watch() {
  if (!Keying || !Running || !Sounding) return;
  const auto end = Player.SoundEnd();
  if (!Player.IsPlaying()) {
    Sounding = false;
    const TWallTime now = Now();
    Keying->SoundEnds(end && *end < now ? *end : now, !Player.LastError().empty());
    return;
  }
  // The end known ahead lets the per-cycle keying unkey on time, whenever the next tick comes.
  if (end && end != EndTold) {
    EndTold = end;
    Keying->SoundEnds(*end);
  }
}

void TKeyedPlayer::EndRun() {
  if (!Keying || !Running) return;
  Running = false;
  Sounding = false;
  ++Cycle;
  Keying->RunEnds(Now(), Player.SoundEnd());
}

bool TKeyedPlayer::Settle(TWallTime deadline) {
  EndRun();
  return !Keying || Keying->WaitUntilSettled(deadline);
}

void TKeyedPlayer::SetFileName(const std::string& fileName) { Player.SetFileName(fileName); }

void TKeyedPlayer::SetDevice(const std::string& device) { Player.SetDevice(device); }

bool TKeyedPlayer::Open(std::string& error) { return Player.Open(error); }

void TKeyedPlayer::Close() {
  Player.Close();
  EndRun();
}

bool TKeyedPlayer::Play() { return Sound(std::nullopt); }

bool TKeyedPlayer::PlayAt(TWallClock::time_point firstSample) { return Sound(firstSample); }

bool TKeyedPlayer::PlayHeldAt(TWallClock::time_point firstSample) {
  return Player.PlayHeldAt(firstSample);
}

void TKeyedPlayer::Release(TWallClock::time_point from) { Player.Release(from); }

void TKeyedPlayer::Withdraw() { Player.Withdraw(); }

std::chrono::milliseconds TKeyedPlayer::HandOver() const {
  if (!Keying) return Player.HandOver();
  return Keying->HandOver(Player.HandOver(), Player.ReleaseBefore());
}

std::chrono::milliseconds TKeyedPlayer::ReleaseBefore() const { return Player.ReleaseBefore(); }

bool TKeyedPlayer::Stop() {
  const bool stopped = Player.Stop();
  EndRun();
  return stopped;
}

bool TKeyedPlayer::Rewind() { return Player.Rewind(); }

bool TKeyedPlayer::IsOpen() const { return Player.IsOpen(); }

bool TKeyedPlayer::IsPlaying() const { return Player.IsPlaying(); }

std::optional<IMediaPlayer::TWallClock::time_point> TKeyedPlayer::SoundEnd() const {
  return Player.SoundEnd();
}

std::string TKeyedPlayer::LastError() const {
  const std::string failure = Player.LastError();
  return failure.empty() ? KeyingFailure : failure;
}

}  // namespace varnel
