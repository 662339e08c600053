#pragma once

#include <string>
#include <variant>

#include "cli/CliArguments.h"
#include "synth/TuneTone.h"

namespace varnel {

// `varnel-cli tune [--settings FILE] [--seconds N]`
struct TTuneArguments {
  TSettingsArgument Settings;
  int Seconds = DefaultTuneSeconds;
  bool Help = false;
};

// The arguments after "tune".
std::variant<TTuneArguments, TUsageError> ParseTuneArguments(
    std::span<const char* const> arguments);

std::string TuneHelpText();

}  // namespace varnel
