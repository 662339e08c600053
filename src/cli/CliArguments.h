#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varnel {

// A usage error: the one line to show, with a hint where to look.
struct TUsageError {
  std::string Line;
};

// "varnel-cli: PROBLEM (try 'varnel-cli COMMAND --help')", or the program's help without a
// command.
TUsageError Usage(const std::string& problem, std::string_view command = {});

// The settings file a command starts from, as the window loads it at start-up.
struct TSettingsArgument {
  std::string Path = "Varnel.set";
  bool Given = false;  // named with --settings: then it must exist
};

// One option that a command knows. A flag takes no value; any other option takes one, as
// "--name value" or "--name=value".
struct TCliOption {
  std::string_view Name;  // "--output"
  bool* Flag = nullptr;   // set for a flag
  // For an option with a value: what a missing value is told to need ("a file name").
  std::string_view Needs;
  // Takes the value, which is never empty; returns the problem with it, if any, as the usage
  // line says it ("--size 0x10 has a width of 0").
  std::function<std::optional<std::string>(const std::string& value)> Take;
};

TCliOption FlagOption(std::string_view name, bool& target);
TCliOption TextOption(std::string_view name, std::string_view needs, std::string& target);
// --settings FILE.
TCliOption SettingsOption(TSettingsArgument& settings);

// Reads a command's arguments (those after the command's name) against its options. --help
// and -h set `help`; anything else that the options do not name is a usage error.
std::optional<TUsageError> ReadOptions(std::string_view command,
                                       std::span<const char* const> arguments,
                                       std::span<const TCliOption> options, bool& help);

}  // namespace varnel
