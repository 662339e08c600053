#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// How the transmitter is keyed. hamlib does the keying for every way but None.
enum class TPttKind {
  None,     // VOX: the transmitter keys itself on the audio
  Rigctld,  // a rigctld daemon over the network
  Rig,      // a rig model that hamlib drives itself on a port (CAT PTT)
  Serial,   // RTS or DTR of a serial port
  Cm108,    // the GPIO of a CM108 sound-card codec
};

enum class TSerialLine { Rts, Dtr };

// One way of keying, as the settings file and --ptt write it:
//   none
//   rigctld:HOST[:PORT]        (port 4532 when left out)
//   rig:MODEL:PORT[@BAUD]      (hamlib's model number; the port runs to the end or to "@")
//   serial:PORT:rts | serial:PORT:dtr
//   cm108:DEVICE[@GPIO]        (GPIO 3 when left out)
// Ports and devices are names of the operator's own; they may hold ":" (by-path names do).
struct TPttMethod {
  TPttKind Kind = TPttKind::None;
  std::string Host;                     // Rigctld
  int NetworkPort = 0;                  // Rigctld
  int Model = 0;                        // Rig: hamlib's model number
  std::string Device;                   // Rig, Serial, Cm108: the port or the hidraw device
  int Baud = 0;                         // Rig: 0 for the rig's own default
  TSerialLine Line = TSerialLine::Rts;  // Serial
  int Gpio = 3;                         // Cm108
};

inline constexpr int DefaultRigctldPort = 4532;

// The method, or nothing with the reason in `error` ("rigctld needs HOST:PORT", ...).
std::optional<TPttMethod> ParsePttMethod(std::string_view text, std::string* error = nullptr);

// The text ParsePttMethod reads back to the same method.
std::string FormatPttMethod(const TPttMethod& method);

}  // namespace varnel
