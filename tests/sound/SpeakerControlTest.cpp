/*
 * Checks the speaker line code at two levels against a TFakeMixer, whose plain fields show what
 * reached the line. The SoundcardUnit tests call the free functions that look up a control and
 * read or write it; the SpeakerControl tests drive the object above them, which shares a
 * TBeaconState with the test. Activate saves the line's mute and volume in that state, unmutes the
 * line and sets its volume from AudioLevel. LevelChanged, Refresh and CardFound then keep the line
 * in step, and Restore writes the saved values back.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sound/SoundcardUnit.h"
#include "sound/SpeakerControl.h"
#include "support/FakeMixer.h"

namespace varnel {
namespace {

// The lookup goes from line to control, and the result of the step that failed comes back
// unchanged. A missing line, or a type other than the speakers, gives MixerInvalidLine for both
// controls; a missing control gives MixerInvalidControl for that control alone.
TEST(SoundcardUnit, ControlsAreFoundOnlyOnTheSpeakerLineWithTheMixersResult) {
  struct TCase {
    TLine Kind;
    std::uint32_t Type;
    std::uint32_t Mute, Volume;
  } cases[] = {
      {TLine::Stereo, ComponentTypeSpeakers, MixerNoError, MixerNoError},
      {TLine::Stereo, 5, MixerInvalidLine, MixerInvalidLine},
      {TLine::NoMute, ComponentTypeSpeakers, MixerInvalidControl, MixerNoError},
      {TLine::NoVolume, ComponentTypeSpeakers, MixerNoError, MixerInvalidControl},
      {TLine::None, ComponentTypeSpeakers, MixerInvalidLine, MixerInvalidLine},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind) * 100 + c.Type);
    TFakeMixer mixer(c.Kind);
    TMixerControl control;
    EXPECT_EQ(GetMuteControl(mixer, c.Type, control), c.Mute);
    EXPECT_EQ(GetVolumeControl(mixer, c.Type, control), c.Volume);
    EXPECT_EQ(HasMute(mixer, c.Type), c.Mute == MixerNoError);
  }
}

// Writing and reading differ: the fake accepts only 0 or 0xFFFFFFFF but reports a muted line as 1,
// so a GetMute that compared with all bits set would fail here.
TEST(SoundcardUnit, MuteIsAllBitsSetAndAnyNonZeroReadsAsMuted) {
  TFakeMixer mixer(TLine::Stereo);
  EXPECT_TRUE(SetMute(mixer, ComponentTypeSpeakers, true));  // the fake takes only 0 or ~0
  EXPECT_TRUE(mixer.Muted);
  bool mute = false;
  EXPECT_TRUE(GetMute(mixer, ComponentTypeSpeakers, mute));
  EXPECT_TRUE(mute);
  EXPECT_TRUE(SetMute(mixer, ComponentTypeSpeakers, false));
  EXPECT_TRUE(GetMute(mixer, ComponentTypeSpeakers, mute));
  EXPECT_FALSE(mute);

  TFakeMixer noMute(TLine::NoMute);
  // Preset to true so that a failing GetMute that cleared its output would be noticed.
  mute = true;
  EXPECT_FALSE(SetMute(noMute, ComponentTypeSpeakers, false));
  EXPECT_FALSE(GetMute(noMute, ComponentTypeSpeakers, mute));
  EXPECT_TRUE(mute);  // untouched
}

TEST(SoundcardUnit, VolumeUsesTwoChannelsAndFallsBackToOneOnAMonoLine) {
  // On the mono line the two-value write is refused and repeated with one value, hence {2, 1};
  // only the left 1000 arrives and the second field keeps 41000. Reading gives that one value for
  // both sides. Without a volume control the lookup already fails, so no write is tried.
  struct TCase {
    TLine Kind;
    bool Works;
    std::vector<std::size_t> SetForms;  // channel counts tried by SetVolume
    std::array<std::uint32_t, 2> After;
    std::uint16_t ReadLeft, ReadRight;
  } cases[] = {
      {TLine::Stereo, true, {2}, {1000, 2000}, 1000, 2000},
      {TLine::Mono, true, {2, 1}, {1000, 41000}, 1000, 1000},
      {TLine::NoVolume, false, {}, {40000, 41000}, 7, 7},
      {TLine::None, false, {}, {40000, 41000}, 7, 7},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    TFakeMixer mixer(c.Kind);
    EXPECT_EQ(SetVolume(mixer, ComponentTypeSpeakers, 1000, 2000), c.Works);
    EXPECT_EQ(mixer.VolumeSets, c.SetForms);
    EXPECT_EQ(mixer.Volume, c.After);
    std::uint16_t left = 7, right = 7;  // written only on success
    EXPECT_EQ(GetVolume(mixer, ComponentTypeSpeakers, left, right), c.Works);
    EXPECT_EQ(left, c.ReadLeft);
    EXPECT_EQ(right, c.ReadRight);
  }
}

// The volume is 65535 * level / 100 with the fraction dropped: level 50 gives 32767.5 and so
// 32767, level 99 gives 64879.65 and so 64879.
TEST(SpeakerControl, LevelToVolumeIsTruncated) {
  const std::pair<std::uint16_t, std::uint16_t> cases[] = {
      {0, 0}, {1, 655}, {50, 32767}, {99, 64879}, {100, 65535}};
  for (const auto& [level, volume] : cases) EXPECT_EQ(VolumeForLevel(level), volume) << level;
}

TEST(SpeakerControl, ActivationSavesUnmutesAndSetsVolumeOrNamesWhatIsMissing) {
  // A missing mute control counts as no speaker output: it clears SoundcardPresent and leaves the
  // volume alone. A missing volume control is tolerated, and the saved volumes stay 0. Level 70
  // gives 45874.5, so 45874; on the mono line it reaches the first field only.
  struct TCase {
    const char* Name;
    bool Present;
    TLine Kind;
    const char* Message;  // nullptr for none
    bool PresentAfter;
    std::uint16_t SavedLeft, SavedRight;
    std::array<std::uint32_t, 2> VolumeAfter;
  } cases[] = {
      {"no sound card", false, TLine::Stereo, "No soundcard found !", false, 0, 0, {40000, 41000}},
      {"no speaker line",
       true,
       TLine::None,
       "No speaker output found !",
       false,
       0,
       0,
       {40000, 41000}},
      {"no mute control",
       true,
       TLine::NoMute,
       "No speaker output found !",
       false,
       0,
       0,
       {40000, 41000}},
      {"stereo", true, TLine::Stereo, nullptr, true, 40000, 41000, {45874, 45874}},
      {"mono", true, TLine::Mono, nullptr, true, 40000, 40000, {45874, 41000}},
      {"no volume control", true, TLine::NoVolume, nullptr, true, 0, 0, {40000, 41000}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBeaconState state;
    state.SoundcardPresent = c.Present;
    state.AudioLevel = 70;
    TFakeMixer mixer(c.Kind);
    // Muted beforehand, so that both the saved mute and the unmuting can be seen.
    mixer.Muted = true;
    TSpeakerControl speaker(state, mixer);
    const auto message = speaker.Activate();
    if (c.Message)
      EXPECT_EQ(message, "Varnel v1.00\n\n" + std::string(c.Message));
    else
      EXPECT_EQ(message, std::nullopt);
    EXPECT_EQ(state.SoundcardPresent, c.PresentAfter);
    EXPECT_EQ(state.SavedVolumeLeft, c.SavedLeft);
    EXPECT_EQ(state.SavedVolumeRight, c.SavedRight);
    EXPECT_EQ(mixer.Volume, c.VolumeAfter);
    if (c.PresentAfter) {
      EXPECT_TRUE(state.SavedMute);
      EXPECT_FALSE(mixer.Muted);
    }
    // Without a sound card, Activate has to return before it asks the mixer anything.
    if (!c.Present) {
      EXPECT_EQ(mixer.Calls, 0);
    }
  }
}

// LevelChanged needs neither a present card nor an earlier Activate; level 1 gives 655.35, so 655
// on both channels.
TEST(SpeakerControl, LevelBarSetsVolumeAtOnceEvenWithoutSoundcard) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present);
    TBeaconState state;
    state.SoundcardPresent = present;
    TFakeMixer mixer(TLine::Stereo);
    TSpeakerControl speaker(state, mixer);
    speaker.LevelChanged(1);
    EXPECT_EQ(state.AudioLevel, 1);
    EXPECT_EQ(mixer.Volume, (std::array<std::uint32_t, 2>{655, 655}));
  }
}

// A sound server that comes back after going away brings its own volume: once the mixer had to
// be opened afresh, the line is unmuted and set from the level again.
TEST(SpeakerControl, AMixerOpenedAfreshGetsTheLevelAgain) {
  TBeaconState state;
  state.SoundcardPresent = true;
  state.AudioLevel = 70;
  TFakeMixer mixer(TLine::Stereo);
  TSpeakerControl speaker(state, mixer);
  speaker.Activate();
  mixer.Muted = true;  // what a restarted server may bring
  mixer.Volume = {65535, 65535};
  // Refresh goes by the mixer's Generation, which the fake takes from Reopened. While that number
  // stands still, a changed line counts as the user's own setting.
  speaker.Refresh();
  EXPECT_TRUE(mixer.Muted) << "the same mixer: the line is left as the user set it";
  ++mixer.Reopened;
  speaker.Refresh();
  EXPECT_FALSE(mixer.Muted);
  EXPECT_EQ(mixer.Volume[0], VolumeForLevel(70));
  mixer.Muted = true;
  ++mixer.Reopened;
  speaker.LevelChanged(40);  // the move itself found the mixer gone
  EXPECT_FALSE(mixer.Muted);
  EXPECT_EQ(mixer.Volume[1], VolumeForLevel(40));
}

// A card that was missing at the first activation (the sound server started later) is taken
// over when it is found, saving the line as it was then.
TEST(SpeakerControl, ACardFoundLaterIsTakenOverThen) {
  TBeaconState state;
  state.SoundcardPresent = false;
  state.AudioLevel = 60;
  TFakeMixer mixer(TLine::Stereo);
  mixer.Muted = true;
  TSpeakerControl speaker(state, mixer);
  EXPECT_EQ(speaker.Activate(), "Varnel v1.00\n\nNo soundcard found !");
  // While SoundcardPresent is false, CardFound leaves the line alone and reports nothing; the
  // message already came from Activate.
  EXPECT_EQ(speaker.CardFound(), std::nullopt);  // still none
  EXPECT_TRUE(mixer.Muted);
  state.SoundcardPresent = true;
  EXPECT_EQ(speaker.CardFound(), std::nullopt);
  EXPECT_TRUE(speaker.Saved());
  EXPECT_FALSE(mixer.Muted);
  EXPECT_EQ(mixer.Volume[0], VolumeForLevel(60));
  // What was saved is the line as CardFound met it, muted at 40000, not the 39321 that level 60
  // then put there.
  EXPECT_TRUE(speaker.Restore());
  EXPECT_TRUE(mixer.Muted);
  EXPECT_EQ(mixer.Volume[0], 40000u);

  TFakeMixer noMute(TLine::NoMute);
  TSpeakerControl other(state, noMute);
  state.SoundcardPresent = false;
  // With no card this saves nothing, so the takeover, and with it the search for a mute control,
  // is left to CardFound.
  other.Activate();
  state.SoundcardPresent = true;
  EXPECT_EQ(other.CardFound(), "Varnel v1.00\n\nNo speaker output found !");
  EXPECT_FALSE(state.SoundcardPresent);
}

TEST(SpeakerControl, ARestoreTheMixerDoesNotAnswerSaysSo) {
  TBeaconState state;
  state.SoundcardPresent = true;
  TFakeMixer mixer(TLine::Stereo);
  TSpeakerControl speaker(state, mixer);
  // Something must be saved first: with nothing saved, Restore returns true without touching the
  // line, as the cases of the next test show.
  speaker.Activate();
  mixer.Answers = false;
  EXPECT_FALSE(speaker.Restore());
}

TEST(SpeakerControl, CloseGivesBackTheLineAsFirstFound) {
  struct TCase {
    const char* Name;
    TLine Kind;
    bool Activate;
    bool Present;  // at close
    bool Restored;
  } cases[] = {
      {"stereo", TLine::Stereo, true, true, true},
      {"mono, written back in the one-channel form", TLine::Mono, true, true, true},
      {"sound card lost at activation", TLine::NoMute, true, false, false},
      {"never activated", TLine::Stereo, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBeaconState state;
    state.SoundcardPresent = true;
    state.AudioLevel = 30;
    TFakeMixer mixer(c.Kind);
    mixer.Muted = true;
    const auto before = mixer.Volume;
    TSpeakerControl speaker(state, mixer);
    if (c.Activate) {
      speaker.Activate();
      // Level 90 moves the line to 58981. Had the second Activate saved again, Restore would bring
      // back that value instead of the first one.
      speaker.LevelChanged(90);
      EXPECT_EQ(speaker.Activate(), std::nullopt);  // a second activation saves nothing
    }
    EXPECT_EQ(state.SoundcardPresent, c.Present);
    // Differs from the saved line in mute and volume, so a Restore that wrote nothing cannot pass
    // for one that did. The cleared VolumeSets then holds only Restore's own writes.
    mixer.Muted = false;
    mixer.Volume = {123, 456};
    mixer.VolumeSets.clear();
    EXPECT_TRUE(speaker.Restore());
    if (c.Restored) {
      EXPECT_TRUE(mixer.Muted);
      EXPECT_EQ(mixer.Volume[0], before[0]);
      // A mono write reaches only the first field, so the second still holds 456 there.
      if (c.Kind == TLine::Stereo) {
        EXPECT_EQ(mixer.Volume[1], before[1]);
      }
    } else {
      EXPECT_FALSE(mixer.Muted);
      EXPECT_EQ(mixer.Volume, (std::array<std::uint32_t, 2>{123, 456}));
      EXPECT_TRUE(mixer.VolumeSets.empty());
    }
  }
}

}  // namespace
}  // namespace varnel
