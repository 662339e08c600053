#include "cli/RenderArguments.h"

namespace varnel {

std::variant<TRenderArguments, TUsageError> ParseRenderArguments(
    std::span<const char* const> arguments) {
  TRenderArguments args;
  const TCliOption options[] = {SettingsOption(args.Settings),
                                TextOption("--output", "a file name", args.OutputPath),
                                FlagOption("--wspr", args.Wspr), FlagOption("--quiet", args.Quiet)};
  if (auto error = ReadOptions("render", arguments, options, args.Help)) return *error;
  return args;
}

std::string RenderHelpText() {
  return "usage: varnel-cli render [--settings FILE] [--wspr] [--output FILE] [--quiet]\n"
         "\n"
         "Checks the beacon and writes the wave file of one cycle. On success the last line\n"
         "is the window's final info text, for example\n"
         "  creating file ... done (PEP = 12.0 dB)\n"
         "A refusal prints the window's message on stderr and exits 1, leaving the output\n"
         "file as it was; a write error names the file, exits 2 and leaves no partial file.\n"
         "An output that is a directory, a FIFO or a device is refused the same way; a\n"
         "symbolic link is followed and the file it names replaced. Interrupted (Ctrl-C,\n"
         "SIGTERM, SIGHUP, SIGPIPE or another signal that would end it) it exits 130 and\n"
         "leaves the output as it was.\n"
         "\n"
         "With --wspr it writes one WSPR transmission of the settings' WC callsign, WL locator\n"
         "and WP power at the settings' sample rate and WA audio frequency instead, its first\n"
         "symbol at the file's first sample (a pair of messages: the first of them), with the\n"
         "same refusals, messages and file safety.\n"
         "\n"
         "  --settings FILE  the settings file (default: Varnel.set, skipped when missing)\n"
         "  --wspr           one WSPR transmission instead of the QRSS cycle\n"
         "  --output FILE    the wave file to write (default: Varnel.wav, with --wspr\n"
         "                   Varnel-wspr.wav)\n"
         "  --quiet          no progress bar (it is shown only when stderr is a terminal)\n";
}

std::string RenderOutput(const TRenderArguments& args) {
  if (!args.OutputPath.empty()) return args.OutputPath;
  return args.Wspr ? "Varnel-wspr.wav" : "Varnel.wav";
}

}  // namespace varnel
