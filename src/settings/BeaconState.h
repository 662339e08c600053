#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Colour.h"
#include "morse/KeyingMode.h"
#include "settings/ProgramVersion.h"
#include "settings/TimetableEntry.h"

namespace varnel {

// One message slot. Texts are Latin-1 bytes throughout the engine.
struct tQRSS {
  bool Enabled = false;
  std::string Text;
  std::uint16_t DotLength = 1;    // seconds per Morse unit
  std::uint16_t Frequency = 800;  // Hz
  std::uint16_t Attenuation = 0;  // dB below full scale
  // Beyond the five lines every settings file has; each is kept on a line of its own that a
  // file gains only when the slot leaves the default.
  TKeyingMode Mode = TKeyingMode::Cw;
  std::uint16_t Shift = 5;    // Hz between the lower and the upper tone (FSK-CW, DFCW)
  std::uint16_t EdgeMs = 50;  // raised-cosine key edge of the QRSS elements, milliseconds
};

// Limits of the slot's optional values (the key edge is further held to half the dot length).
inline constexpr std::uint16_t DefaultShift = 5;
inline constexpr std::uint16_t MinShift = 1;
inline constexpr std::uint16_t MaxShift = 100;
inline constexpr std::uint16_t DefaultEdgeMs = 50;
inline constexpr std::uint16_t MinEdgeMs = 10;
// The longest key edge a slot of `dotLength` seconds takes: half a dot.
constexpr std::uint32_t MaxEdgeMs(std::uint16_t dotLength) { return 500u * dotLength; }

inline constexpr const char* DefaultSoundDevice = "default";
inline constexpr const char* NoPtt = "none";
inline constexpr std::uint16_t DefaultPttLeadMs = 200;
inline constexpr std::uint16_t DefaultPttTailMs = 200;
inline constexpr std::uint16_t MaxPttDelayMs = 5000;
inline constexpr std::uint16_t DefaultWsprAudioHz = 1500;
inline constexpr std::uint16_t MinWsprAudioHz = 1400;
inline constexpr std::uint16_t MaxWsprAudioHz = 1600;

// Eight of something, addressed 1..8 like the labels Msg1Label..Msg8Label that show them.
template <typename T>
class TSlotArray {
 public:
  static constexpr int Count = 8;
  T& operator[](int n) {
    assert(n >= 1 && n <= Count);
    return Items[n - 1];
  }
  const T& operator[](int n) const {
    assert(n >= 1 && n <= Count);
    return Items[n - 1];
  }

 private:
  std::array<T, Count> Items{};
};

// The entries of a timetable, numbered 1..8 as the settings lines T1..T8; an entry not set is
// none, and a timetable without entries leaves the beacon as it always was.
using TTimetable = TSlotArray<std::optional<TTimetableEntry>>;

// The one shared state of the beacon: slots, parameters, colours, identity and run state.
// The identification text has no field: the window's identification box (or the command
// line's loaded text) holds it and is passed to whoever needs it.
struct TBeaconState {
  TSlotArray<tQRSS> Qrss;

  std::uint16_t CycleLength = 180;  // seconds
  std::uint16_t CwIdLength = 0;     // seconds of fast CW identification
  std::uint16_t Wpm = 15;           // identification speed
  std::uint16_t SampleRate = 5512;  // code: 5512 (5512.5 Hz), 11025 or 22050
  std::uint16_t AudioLevel = 50;    // percent

  // The station around the beacon. Like the slots' optional values, each is written to the
  // settings file only when it differs from its default.
  bool LockToUtcFrames = false;                  // the window starts cycles on UTC frames
  std::string SoundDevice = DefaultSoundDevice;  // ALSA PCM the beacon plays on
  std::string PttMethod = NoPtt;               // how the transmitter is keyed (keying/PttMethod.h)
  std::uint16_t PttLeadMs = DefaultPttLeadMs;  // keyed this long before the first sample
  std::uint16_t PttTailMs = DefaultPttTailMs;  // unkeyed this long after the sound stops
  bool PttPerCycle = false;  // key for each cycle's audio rather than for the whole run

  // The timetable of QRSS and WSPR transmissions (entries 1..8; none set: no timetable) and the
  // station that WSPR sends, each written only when set. The station's fields are kept as their
  // lines give them, so that a value that cannot be sent is refused naming it, and written back
  // as it was.
  TTimetable Timetable;
  // T lines that gave no entry: while there is one the timetable is refused, never left out.
  std::vector<TUnreadTimetableLine> TimetableUnread;
  std::string WsprCall;                            // none: WSPR entries are refused
  std::string WsprLocator;                         // 4 or 6 characters
  std::string WsprPower;                           // dBm, "37"; none: WSPR entries are refused
  std::uint16_t WsprAudioHz = DefaultWsprAudioHz;  // above the USB dial

  TColour ColourFits = 0xD0FFD0;
  TColour ColourDisabled = 0xD0D0D0;
  TColour ColourInterCycle = 0x80B0FF;
  TColour ColourOverflow = 0x7070FF;

  std::string AppVersion = ProgramVersion;
  std::string AppTitle = std::string("Varnel v") + ProgramVersion;
  std::string HomeDir;  // current directory at start-up, full path
  std::string SettingsFile = "Varnel.set";
  std::string WaveFile = "Varnel.wav";
  std::string HelpFile = "Varnel.hlp";

  // Element strings of the last Create ("1" tone on, "0" tone off).
  TSlotArray<std::string> MessageBits;
  std::string CwIdBits;

  // Run state of the playback scheduler. Date-times are local days with the time of day as
  // fraction; -1 means none.
  bool Playing = false;
  bool Waiting = false;
  bool SettingsChanged = false;
  bool SoundcardPresent = false;
  std::uint16_t CycleCount = 0;
  double StartTime = -1;  // fraction of a day
  double Duration = -1;   // days
  double StartMoment = -1;
  double StopMoment = -1;
  double RunStart = 0;
  double CycleStartSec = 0;  // seconds (date-time x 86400)
  std::uint8_t CurrentMessage = 1;

  // The speaker line as found at activation, put back at close.
  bool SavedMute = false;
  std::uint16_t SavedVolumeLeft = 0;
  std::uint16_t SavedVolumeRight = 0;
};

// Defaults of a slot n (1..8): 800 + 10 x (n - 1) Hz, 0 dB for slot 1 and 50 dB for the rest.
tQRSS DefaultSlot(int n);

// Every field back to its start-up value (the steps of start-up that need no window and no
// sound card). HomeDir is left alone.
void SetDefaults(TBeaconState& state);

// The one process-wide instance the programs run on. Engine functions take a reference so
// tests can use their own.
TBeaconState& Beacon();

}  // namespace varnel
