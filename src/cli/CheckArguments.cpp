/*
 * Turns the arguments after "check" into a settings file and two switches, by giving ReadOptions a
 * table of options that write straight into the result.
 */
#include "cli/CheckArguments.h"

namespace varnel {

std::variant<TCheckArguments, TUsageError> ParseCheckArguments(
    std::span<const char* const> arguments) {
  TCheckArguments args;
  // Both options hold references into args, so it is declared before them and must stay in place
  // until ReadOptions has returned.
  const TCliOption options[] = {SettingsOption(args.Settings), FlagOption("--json", args.Json)};
  if (auto error = ReadOptions("check", arguments, options, args.Help)) return *error;
  return args;
}

std::string CheckHelpText() {
  // UsageText copies a command's help up to the first empty line, so the usage line stands alone
  // above one.
  return "usage: varnel-cli check [--settings FILE] [--json]\n"
         "\n"
         "Shows the beacon's parameters, its identification and every message slot with its\n"
         "timing against the cycle and the colour its label would have.\n"
         "\n"
         "  --settings FILE  the settings file (default: Varnel.set, skipped when missing)\n"
         "  --json           one JSON object instead of the table\n"
         "\n"
         "Texts are shown whole. In the table a control character in a text (codes 0-31,\n"
         "127 and 128-159, as a hand-edited settings file may hold) is written \\xHH in\n"
         "hexadecimal, Escape for example as \\x1b, and a backslash as \\\\. The JSON object\n"
         "carries the texts exactly, in ASCII with JSON's own escapes (\\u001b).\n";
}

}  // namespace varnel
