/*
 * Reads the arguments of the tune command into a TTuneArguments and holds its help text. The
 * option handlers write straight into the result while ReadOptions goes through the arguments, and
 * its first error is returned in place of the result. The help text spells out the range and the
 * default as plain digits, so it has to be edited whenever the constants behind them change.
 */
#include "cli/TuneArguments.h"

namespace varnel {

std::variant<TTuneArguments, TUsageError> ParseTuneArguments(
    std::span<const char* const> arguments) {
  TTuneArguments args;
  const std::string needs = "whole seconds from 1 to " + std::to_string(MaxTuneSeconds);
  // The handler keeps references to args and needs, so both are declared before the table and
  // outlive it.
  const TCliOption options[] = {
      SettingsOption(args.Settings),
      {"--seconds", nullptr, needs, [&](const std::string& value) -> std::optional<std::string> {
         int seconds = 0;
         for (char c : value) {
           // Testing the size before the next digit is added keeps the number from overflowing,
           // however long the text. With a limit of 120, "12000" is refused at its last digit,
           // when seconds is already 1200. Signs, spaces and decimal points are refused as well,
           // while leading zeros pass.
           if (c < '0' || c > '9' || seconds > MaxTuneSeconds) return "--seconds needs " + needs;
           seconds = seconds * 10 + (c - '0');
         }
         // Catches "0", an empty value, which leaves seconds at 0, and a number that passed the
         // limit on its last digit, such as 121.
         if (seconds < 1 || seconds > MaxTuneSeconds) return "--seconds needs " + needs;
         args.Seconds = seconds;
         return std::nullopt;
       }}};
  if (auto error = ReadOptions("tune", arguments, options, args.Help)) return *error;
  return args;
}

std::string TuneHelpText() {
  return "usage: varnel-cli tune [--settings FILE] [--seconds N]\n"
         "\n"
         "Keys the transmitter as the settings say and plays one steady tone on the first\n"
         "enabled message's frequency, as loud as the beacon's loudest moment: all enabled\n"
         "messages at their crests together, the peak that Create's \"PEP\" gives in dB over\n"
         "one full-level tone (or the identification's full level when that is louder). Set\n"
         "the transmitter's drive on it: the ALC just not moving, or the power you want. It\n"
         "plays on the settings' sound device with that card's speaker line at the audio\n"
         "level, and ends when the time is up or on SIGTERM, SIGINT or SIGHUP (the tone stops\n"
         "at once, the transmitter is unkeyed after the tail, the speaker line is put back).\n"
         "\n"
         "  --settings FILE  the settings file (default: Varnel.set, skipped when missing)\n"
         "  --seconds N      how long the tone lasts, 1 to 120 (default: 20)\n"
         "\n"
         "Exit status: 0 the tone played out or was stopped; 1 the beacon cannot sound (Create's\n"
         "message: no message enabled, a frequency or a level it refuses); 2 a usage, file or\n"
         "sound-device error, a beacon running in this folder or in the settings' folder (its\n"
         "transmitter is left alone: stop the beacon first), or a transmitter that could not\n"
         "be keyed (nothing sounds then) or may still be keyed.\n";
}

}  // namespace varnel
