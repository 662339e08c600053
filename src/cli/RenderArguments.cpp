/*
 * Turns the words after "render" into a filled argument struct or a usage error, and supplies the
 * help text and the name of the file to write. Parsing works through a table of options, each tied
 * to one field of the struct, and then rules out a combination that no single option can detect.
 * The output name is settled later, from the parsed struct, so an omitted path stays empty until
 * RenderOutput is asked for it.
 */
#include "cli/RenderArguments.h"

namespace varnel {

std::variant<TRenderArguments, TUsageError> ParseRenderArguments(
    std::span<const char* const> arguments) {
  TRenderArguments args;
  // The handler captures args by reference, so this option must not outlive the parse. It reports
  // a problem by returning its text and accepts the value by returning none.
  const TCliOption fst4w = {
      "--fst4w", nullptr, "the period in seconds: 120, 300, 900 or 1800",
      [&args](const std::string& value) -> std::optional<std::string> {
        const bool digits =
            value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
        // Text that fails the digit test is never converted: "+120" has a sign and "12000" five
        // characters, so both leave Fst4w empty and reach the refusal below.
        args.Fst4w = digits ? Fst4wPeriodOf(std::stoi(value)) : std::nullopt;
        if (!args.Fst4w)
          return "--fst4w needs the period in seconds: 120, 300, 900 or 1800, not '" + value + "'";
        return std::nullopt;
      }};
  const TCliOption options[] = {
      SettingsOption(args.Settings), TextOption("--output", "a file name", args.OutputPath),
      FlagOption("--wspr", args.Wspr), fst4w, FlagOption("--quiet", args.Quiet)};
  if (auto error = ReadOptions("render", arguments, options, args.Help)) return *error;
  // Checked once everything is read, so the order of the two options does not matter. RunRender
  // tests Wspr first and would otherwise silently ignore the period.
  if (args.Wspr && args.Fst4w)
    return Usage("--wspr and --fst4w each make a file of their own", "render");
  return args;
}

// The default file names and the periods are repeated here as plain text; change them together
// with RenderOutput and the --fst4w option.
std::string RenderHelpText() {
  return "usage: varnel-cli render [--settings FILE] [--wspr | --fst4w SECONDS] [--output FILE]\n"
         "                         [--quiet]\n"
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
         "With --fst4w SECONDS it writes one FST4W transmission of that period (120, 300,\n"
         "900 or 1800 s) of the same station lines the same way, its first symbol at the\n"
         "file's first sample (a 6-character locator goes out as its first four).\n"
         "\n"
         "  --settings FILE  the settings file (default: Varnel.set, skipped when missing)\n"
         "  --wspr           one WSPR transmission instead of the QRSS cycle\n"
         "  --fst4w SECONDS  one FST4W transmission of that period instead\n"
         "  --output FILE    the wave file to write (default: Varnel.wav, with --wspr\n"
         "                   Varnel-wspr.wav, with --fst4w Varnel-fst4w.wav)\n"
         "  --quiet          no progress bar (it is shown only when stderr is a terminal)\n";
}

std::string RenderOutput(const TRenderArguments& args) {
  if (!args.OutputPath.empty()) return args.OutputPath;
  // Parsing never lets Fst4w and Wspr through together, so testing the period first hides no WSPR
  // request.
  if (args.Fst4w) return "Varnel-fst4w.wav";
  return args.Wspr ? "Varnel-wspr.wav" : "Varnel.wav";
}

}  // namespace varnel
