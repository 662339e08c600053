#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli/CliArguments.h"

namespace varnel {

// One command of varnel-cli. A new command brings its arguments, its help and its run in
// files of its own and adds one row to the program's list.
struct TCliCommand {
  std::string_view Name;
  std::string_view Summary;   // its line in the program's help
  std::string (*HelpText)();  // the first line is the command's usage line
  // Runs the command on the arguments after its name; returns the exit status.
  int (*Main)(std::span<const char* const> arguments);
};

// The program's --help: the commands' usage lines and summaries.
std::string UsageText(std::span<const TCliCommand> commands);

// Runs the whole command line: argv[1] names the command. Returns the exit status.
int RunCli(std::span<const TCliCommand> commands, int argc, const char* const* argv);

// A command's Main from its parser, its help and its run: a usage error is printed with
// status 2, --help prints the help, anything else runs.
template <auto Parse, auto HelpText, auto Run>
int CommandMain(std::span<const char* const> arguments) {
  const auto parsed = Parse(arguments);
  if (const auto* usage = std::get_if<TUsageError>(&parsed)) {
    std::fprintf(stderr, "%s\n", usage->Line.c_str());
    return 2;
  }
  const auto& args = std::get<0>(parsed);
  if (args.Help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  return Run(args);
}

}  // namespace varnel
