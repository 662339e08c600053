#include "cli/CliArguments.h"

#include <string_view>

namespace varnel {

namespace {

TUsageError Usage(const std::string& problem, std::string_view command) {
  const std::string help =
      command.empty() ? "varnel-cli --help" : "varnel-cli " + std::string(command) + " --help";
  return {"varnel-cli: " + problem + " (try '" + help + "')"};
}

}  // namespace

std::variant<TCliArguments, TUsageError> ParseCliArguments(int argc, const char* const* argv) {
  TCliArguments args;
  if (argc < 2) return Usage("no command given", "");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    if (argc > 2) return Usage("unexpected argument '" + std::string(argv[2]) + "'", "");
    return args;
  }
  if (command == "check")
    args.Command = TCliCommand::Check;
  else if (command == "render")
    args.Command = TCliCommand::Render;
  else
    return Usage("unknown command '" + std::string(command) + "'", "");

  const bool render = args.Command == TCliCommand::Render;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    // "--name value" and "--name=value" both name a value.
    std::string_view name = arg;
    std::string value;
    bool inlineValue = false;
    if (const auto equals = arg.find('=');
        arg.starts_with("--") && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (inlineValue) return !value.empty();
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return !value.empty();
    };
    auto flag = [&](bool& target) -> bool {
      if (inlineValue) return false;
      target = true;
      return true;
    };

    if (name == "--help" || name == "-h") {
      if (!flag(args.Help)) return Usage("--help takes no value", command);
    } else if (name == "--settings") {
      if (!takeValue()) return Usage("--settings needs a file name", command);
      args.SettingsPath = value;
      args.SettingsGiven = true;
    } else if (name == "--json" && !render) {
      if (!flag(args.Json)) return Usage("--json takes no value", command);
    } else if (name == "--output" && render) {
      if (!takeValue()) return Usage("--output needs a file name", command);
      args.OutputPath = value;
    } else if (name == "--quiet" && render) {
      if (!flag(args.Quiet)) return Usage("--quiet takes no value", command);
    } else if (arg.starts_with("-")) {
      return Usage("unknown option '" + std::string(name) + "' for " + std::string(command),
                   command);
    } else {
      return Usage("unexpected argument '" + std::string(arg) + "'", command);
    }
  }
  return args;
}

std::string UsageText() {
  return "usage: varnel-cli check [--settings FILE] [--json]\n"
         "       varnel-cli render [--settings FILE] [--output FILE] [--quiet]\n"
         "       varnel-cli COMMAND --help\n"
         "\n"
         "The beacon without its window. The settings are loaded as the window loads them at\n"
         "start-up, from Varnel.set in the current directory unless --settings names a file.\n"
         "\n"
         "  check   show the beacon and how each message fits the cycle\n"
         "  render  write the wave file of one cycle, as the Create button does\n"
         "\n"
         "Exit status: 0 done, 1 the beacon refused to render, 2 usage or file error.\n";
}

std::string CheckHelpText() {
  return "usage: varnel-cli check [--settings FILE] [--json]\n"
         "\n"
         "Shows the beacon's parameters, its identification and every message slot with its\n"
         "timing against the cycle and the colour its label would have.\n"
         "\n"
         "  --settings FILE  the settings file (default: Varnel.set, skipped when missing)\n"
         "  --json           one JSON object instead of the table\n";
}

std::string RenderHelpText() {
  return "usage: varnel-cli render [--settings FILE] [--output FILE] [--quiet]\n"
         "\n"
         "Checks the beacon and writes the wave file of one cycle. On success the last line\n"
         "is the window's final info text, for example\n"
         "  creating file ... done (PEP = 12.0 dB)\n"
         "A refusal prints the window's message on stderr and exits 1, leaving the output\n"
         "file as it was; a write error names the file, exits 2 and leaves no partial file.\n"
         "\n"
         "  --settings FILE  the settings file (default: Varnel.set, skipped when missing)\n"
         "  --output FILE    the wave file to write (default: Varnel.wav)\n"
         "  --quiet          no progress bar (it is shown only when stderr is a terminal)\n";
}

}  // namespace varnel
