#pragma once

#include <string>
#include <variant>

namespace varnel {

enum class TCliCommand { Help, Check, Render };

struct TCliArguments {
  TCliCommand Command = TCliCommand::Help;
  bool Help = false;  // --help after a command: that command's help
  std::string SettingsPath = "Varnel.set";
  bool SettingsGiven = false;  // named with --settings: then it must exist
  bool Json = false;
  std::string OutputPath = "Varnel.wav";
  bool Quiet = false;
};

// A usage error: the one line to show, with a hint where to look.
struct TUsageError {
  std::string Line;
};

std::variant<TCliArguments, TUsageError> ParseCliArguments(int argc, const char* const* argv);

// The texts of --help.
std::string UsageText();
std::string CheckHelpText();
std::string RenderHelpText();

}  // namespace varnel
