/*
 * Turns the words after "beacon" into a TBeaconArguments, or into a usage error that says what was
 * wrong. ParseBeaconArguments builds a table of options whose handlers check one value each and
 * write it straight into the result or into a local; ReadOptions then runs through the words with
 * that table. Rules that need more than one option, or need to know that an option was given at
 * all, wait until the reading is over. Values the settings can supply stay unset when not given,
 * and RunBeacon fills them in. The help text is kept here too and has to follow the same options
 * and limits.
 */
#include "cli/BeaconArguments.h"

#include <functional>
#include <string_view>

#include "keying/PttMethod.h"
#include "morse/MessageTiming.h"
#include "settings/BeaconState.h"

namespace varnel {

namespace {

// 604800 seconds, the limit of both --frame and --offset. Their messages spell the number out as
// text, so a change here has to be made there as well.
constexpr std::int64_t MaxFrameSeconds = 7 * 86400;
// Ten years of 366 days: 10 * 366 * 1440 = 5270400 minutes, a number also written out in the two
// --duration messages. RunBeacon multiplies the minutes by 60000, which gives at most 316224000000
// ms: too much for 32 bits, far within 64.
constexpr std::int64_t MaxDurationMinutes = 10LL * 366 * 1440;

// Plain decimal digits, nothing else, within `max`.
std::optional<std::int64_t> WholeNumber(const std::string& text, std::int64_t max) {
  // Twelve digits come to at most 999999999999, so the sum below cannot overflow however large the
  // input. The length counts leading zeros: "000000000005" reads as 5, while one more zero in
  // front is refused.
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    // Signs, spaces and decimal points end here too, so "-5", "+5" and "1.5" are refused and the
    // result is never negative.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // With a limit of 604800, "604800" passes and "604801" does not. Zero passes for every option,
  // so one that cannot take it has to refuse it separately, as --duration does.
  if (value > max) return std::nullopt;
  return value;
}

// An option of whole numbers up to `max`; `needs` says what it takes, for a missing value and
// a wrong one alike.
TCliOption NumberOption(std::string_view name, std::string_view needs, std::int64_t max,
                        std::function<void(std::int64_t)> store) {
  // The handler runs after this function has returned, so it captures by copy. `name` and `needs`
  // are views, though, and only the view is copied: their characters must outlive the option, as
  // string literals do.
  return {name, nullptr, needs,
          [name, needs, max, store](const std::string& value) -> std::optional<std::string> {
            const auto number = WholeNumber(value, max);
            if (!number) return std::string(name) + " needs " + std::string(needs);
            // Reached only with a number in range, so a refused value leaves the arguments as they
            // were.
            store(*number);
            return std::nullopt;
          }};
}

}  // namespace

// Fills the arguments while the options are read, then applies the rules that span options, so the
// order on the command line does not matter to them. The first error found is returned in place of
// the arguments; a half-filled result never leaves.
std::variant<TBeaconArguments, TUsageError> ParseBeaconArguments(
    std::span<const char* const> arguments) {
  TBeaconArguments args;
  // OffsetSeconds is 0 by default, so its value alone cannot tell "--offset 0" from no --offset.
  bool offsetGiven = false;
  bool durationZero = false;
  std::string device;
  std::string wave;
  bool requireSync = false;
  bool noRequireSync = false;
  // The handlers hold references to `args` and the locals above, so the table must not be used
  // beyond this call.
  const TCliOption options[] = {
      SettingsOption(args.Settings),
      TextOption("--wave", "a file name", wave),
      NumberOption("--frame", "whole seconds from 0 (no frame) to 604800", MaxFrameSeconds,
                   [&](std::int64_t s) { args.FrameSeconds = s; }),
      NumberOption("--offset", "whole seconds from 0 to 604800", MaxFrameSeconds,
                   [&](std::int64_t s) {
                     args.OffsetSeconds = s;
                     offsetGiven = true;
                   }),
      {"--start", nullptr, "a UTC time of day as HHMMSS, for example 143000",
       [&](const std::string& value) -> std::optional<std::string> {
         // Must come before the digits are taken: `field` indexes the text without checking its
         // length or its characters.
         if (!ValidTime(value))
           return "--start needs a UTC time of day as HHMMSS, for example 143000";
         const auto field = [&value](int at) {
           return (value[at] - '0') * 10 + (value[at + 1] - '0');
         };
         // 143000 gives 14 * 3600 + 30 * 60 + 0 = 52200 seconds into the UTC day.
         args.StartSeconds = field(0) * 3600 + field(2) * 60 + field(4);
         return std::nullopt;
       }},
      NumberOption("--duration", "whole minutes from 1 to 5270400", MaxDurationMinutes,
                   [&](std::int64_t m) {
                     args.DurationMinutes = m;
                     // Assigned rather than only set, so the flag always speaks of the value
                     // stored last.
                     durationZero = m == 0;
                   }),
      TextOption("--device", "an ALSA device name, for example hw:1,0", device),
      {"--ptt", nullptr, "a way of keying, for example rigctld:127.0.0.1:4532",
       [&](const std::string& value) -> std::optional<std::string> {
         std::string reason;
         // The parsed method is dropped and the text kept: KeyingOf in RunBeacon chooses between
         // this text and the settings' one and parses whichever it takes. Checking it here makes a
         // mistyped method a usage error, before the folder is locked or the settings are read.
         if (!ParsePttMethod(value, &reason)) return "--ptt " + value + ": " + reason;
         args.Ptt = value;
         return std::nullopt;
       }},
      NumberOption("--ptt-lead", "milliseconds from 0 to 5000", MaxPttDelayMs,
                   [&](std::int64_t ms) { args.PttLeadMs = static_cast<std::uint16_t>(ms); }),
      NumberOption("--ptt-tail", "milliseconds from 0 to 5000", MaxPttDelayMs,
                   [&](std::int64_t ms) { args.PttTailMs = static_cast<std::uint16_t>(ms); }),
      FlagOption("--ptt-per-cycle", args.PttPerCycle),
      FlagOption("--require-sync", requireSync),
      FlagOption("--no-require-sync", noRequireSync),
      {"--web", nullptr, "[ADDR:]PORT, for example 8073",
       [&](const std::string& value) -> std::optional<std::string> {
         std::string reason;
         // Only the form of the address is judged here. Whether the page can be served there shows
         // when RunBeacon starts it.
         const auto address = ParseWebAddress(value, reason);
         if (!address) return "--web needs [ADDR:]PORT: " + reason;
         args.Web = *address;
         return std::nullopt;
       }},
      FlagOption("--quiet", args.Quiet)};
  if (auto error = ReadOptions("beacon", arguments, options, args.Help)) return *error;
  // NumberOption has no lower limit, so zero is caught here, with the same wording as its own
  // refusal.
  if (durationZero) return Usage("--duration needs whole minutes from 1 to 5270400", "beacon");
  // An unset frame does not compare equal to 0, so --offset without --frame passes and applies to
  // the default frame. "--frame 0 --offset 0" is refused, although that offset would change
  // nothing.
  if (offsetGiven && args.FrameSeconds == 0)
    return Usage("--offset needs a frame (--frame 0 has none)", "beacon");
  // An empty string stands for "not given": the optional stays unset and RunBeacon takes the
  // settings' device. The wave path below works alike, and unset means no copy is kept.
  if (!device.empty()) args.Device = device;
  if (!wave.empty()) args.WavePath = wave;
  // Two separate flags, not one that each option overwrites: that is what lets --no-require-sync
  // win even when it comes first.
  args.RequireSync = requireSync && !noRequireSync;
  return args;
}

// Defaults, limits and exit statuses are plain text here, tied to no constant, so a change in the
// options above or in what RunBeacon returns has to be carried over by hand.
std::string BeaconHelpText() {
  // The pieces join into one string, and a line ends only at "\n": this first usage line runs on
  // into the next literal. Option descriptions start after 22 characters, two past the longest
  // option, "--duration MINUTES".
  return "usage: varnel-cli beacon [--settings FILE] [--wave FILE] [--device PCM] [TIMING] "
         "[KEYING]\n"
         "                         [--web [ADDR:]PORT] [--quiet]\n"
         "       TIMING: [--frame SECONDS] [--offset SECONDS] [--start HHMMSS]\n"
         "               [--duration MINUTES] [--require-sync] [--no-require-sync]\n"
         "       KEYING: [--ptt METHOD] [--ptt-lead MS] [--ptt-tail MS] [--ptt-per-cycle]\n"
         "\n"
         "Runs the beacon without the window: makes the cycle as render does, into a file of\n"
         "its own that has no name, takes the speaker line of the sound card (unmuted, volume\n"
         "from the audio level), and plays the cycle at the start of every cycle until the\n"
         "duration is over or it is told to stop (SIGTERM, SIGINT, SIGHUP or any other signal\n"
         "that would end it, SIGKILL aside: the sound stops at once, the transmitter is\n"
         "unkeyed, the speaker line gets its mute state and volume back, and it exits 0). All\n"
         "times are UTC.\n"
         "\n"
         "One beacon runs in a folder: it holds .varnel-beacon.lock there, and a second one\n"
         "exits 2. The settings file is watched: an edit that render would take is sent from\n"
         "the first cycle that starts 2 s after it, and the log says what changed; one it\n"
         "would refuse, or a new cycle length, is said and the beacon sends on as it was.\n"
         "\n"
         "Cycles start where (time - offset) is a whole multiple of the frame, counted from\n"
         "1970-01-01 00:00 UTC, so that a receiver cutting the band into frames finds the\n"
         "signal at the same place in every frame. Each start is planned from the frame, so\n"
         "lateness never adds up; a start missed by more than a second (the computer slept,\n"
         "the clock jumped) is skipped, and after the clock is set the next start is the next\n"
         "frame start by the new clock. A sound card that goes away is tried again at every\n"
         "cycle.\n"
         "\n"
         "  --settings FILE     the settings file (default: Varnel.set, skipped when missing)\n"
         "  --wave FILE         also keep the cycle as this wave file (never the settings\n"
         "                      file), made again when it is removed and left at the end\n"
         "  --frame SECONDS     the frame (default: the cycle length); 0: no frame, the first\n"
         "                      cycle starts at once and the rest follow it cycle by cycle\n"
         "  --offset SECONDS    where in the frame cycles start (default: 0)\n"
         "  --start HHMMSS      the first cycle is the first frame start at or after this UTC\n"
         "                      time (today, or tomorrow when it has passed)\n"
         "  --duration MINUTES  the run ends this long after its first start, the sound\n"
         "                      stopping at that moment\n"
         "  --device PCM        the ALSA device to play on (default: the settings' device,\n"
         "                      \"default\"); the speaker line is that card's\n"
         "  --ptt METHOD        how the transmitter is keyed (default: the settings' way,\n"
         "                      \"none\"): none (VOX), rigctld:HOST[:PORT], rig:MODEL:PORT[@BAUD]\n"
         "                      (hamlib's rig model and its own PTT command), serial:PORT:rts,\n"
         "                      serial:PORT:dtr, cm108:DEVICE[@GPIO]\n"
         "  --ptt-lead MS       keyed this long before each cycle's first sample (default:\n"
         "                      the settings', 200)\n"
         "  --ptt-tail MS       unkeyed this long after the sound stops (default: the\n"
         "                      settings', 200)\n"
         "  --ptt-per-cycle     unkeyed between cycles, not only when the run ends\n"
         "  --require-sync      send nothing while the kernel says the clock is not\n"
         "                      synchronised, said at once and every 10 minutes\n"
         "  --no-require-sync   send on an unsynchronised clock, also after --require-sync\n"
         "  --web [ADDR:]PORT   the beacon's web page, its status for scripts and its\n"
         "                      metrics, with Pause and Resume: on 127.0.0.1 (this machine\n"
         "                      only) for a port alone, on every interface for 0.0.0.0:PORT;\n"
         "                      a port in use ends the start. Pause, Resume and, beyond this\n"
         "                      machine, everything need the token in web.token, made in the\n"
         "                      folder on the first start. A pause holds over a restart: the\n"
         "                      folder keeps it in the file \"paused\"\n"
         "  --quiet             only warnings and errors\n"
         "\n"
         "With a timetable (T1..T8 in the settings) only its entries are sent, each on its\n"
         "UTC minute; an entry with a dial frequency has the rig set to it (USB) and read back\n"
         "before the transmitter is keyed, and a dial the rig refuses or reads back otherwise\n"
         "skips that transmission, said, unkeyed; the next one tries again. The transmitter\n"
         "is keyed for each transmission alone, as --ptt-per-cycle keys; --frame and --offset\n"
         "are refused.\n"
         "\n"
         "One line per cycle on stderr: UTC time, cycle (with a timetable its entry, kind and\n"
         "dial), start error and clock state, or a warning that it was not sent and why. When\n"
         "stderr is a terminal, a live status line stays under those lines, redrawn every\n"
         "second (the cycle, the next start, the end of the run, the clock); --quiet leaves\n"
         "the warnings alone, with no status line.\n"
         "\n"
         "Exit status: 0 the run ended (duration or signal); 1 the beacon refused to render;\n"
         "2 a usage, file or device error, a beacon already running in the folder, the\n"
         "station's folder removed, or a transmitter that could not be keyed at the start\n"
         "(nothing is sent then) or may still be keyed at the end (the rig did not confirm the\n"
         "unkeying). A keying that fails later is said, its cycle is not sent, and the next\n"
         "cycle keys again.\n";
}

}  // namespace varnel
