/*
 * Runs varnel-cli from a table of commands: RunCli answers help and version itself, hands other
 * names to the matching row's Main and returns its status, and UsageText builds the program's help
 * from the same rows.
 */
#include "cli/CliCommand.h"

#include <algorithm>

#include "settings/ProgramVersion.h"

namespace varnel {

std::string UsageText(std::span<const TCliCommand> commands) {
  std::string text;
  std::size_t width = 0;
  for (const TCliCommand& command : commands) {
    // The help's usage lines, up to its first empty line: "usage: varnel-cli ...", and any
    // continuation lines indented under it.
    const std::string help = command.HelpText();
    // The + 1 keeps the newline that ends the last usage line. Each help text therefore needs an
    // empty line after its usage.
    const std::string usage = help.substr(0, help.find("\n\n") + 1);
    // "usage: " is 7 characters; later commands get 7 spaces in its place, so the command lines
    // and their continuations stay aligned.
    text += text.empty() ? usage : "       " + usage.substr(7);
    width = std::max(width, command.Name.size());
  }
  text +=
      "       varnel-cli COMMAND --help\n"
      "       varnel-cli --version\n"
      "\n"
      "The beacon without its window. The settings are loaded as the window loads them at\n"
      "start-up, from Varnel.set in the current directory unless --settings names a file.\n"
      "\n";
  for (const TCliCommand& command : commands) {
    // The longest name is followed by two spaces and shorter ones by more; width is the maximum,
    // so the count cannot go below zero.
    text += "  " + std::string(command.Name) + std::string(width + 2 - command.Name.size(), ' ') +
            std::string(command.Summary) + "\n";
  }
  text += "\nExit status: 0 done, 1 the beacon refused to render, 2 usage, file or device error.\n";
  return text;
}

int RunCli(std::span<const TCliCommand> commands, int argc, const char* const* argv) {
  auto fail = [](const TUsageError& usage) {
    std::fprintf(stderr, "%s\n", usage.Line.c_str());
    return 2;
  };
  if (argc < 2) return fail(Usage("no command given"));
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    if (argc > 2) return fail(Usage("unexpected argument '" + std::string(argv[2]) + "'"));
    std::fputs(UsageText(commands).c_str(), stdout);
    return 0;
  }
  if (name == "--version") {
    if (argc > 2) return fail(Usage("unexpected argument '" + std::string(argv[2]) + "'"));
    std::printf("varnel-cli %s\n", ProgramVersion);
    return 0;
  }
  // argc is at least 2 here, so the count of remaining arguments is never negative.
  for (const TCliCommand& command : commands)
    if (command.Name == name)
      return command.Main(
          std::span<const char* const>(argv + 2, static_cast<std::size_t>(argc - 2)));
  return fail(Usage("unknown command '" + std::string(name) + "'"));
}

}  // namespace varnel
