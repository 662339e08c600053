/*
 * Reads a command line against a table of options and words what is wrong with it. The small
 * makers build table rows that store a value through a reference to the caller's variable;
 * ReadOptions walks the arguments once, finds the row for each and stops at the first problem,
 * which Usage turns into one line with a hint.
 */
#include "cli/CliArguments.h"

namespace varnel {

TUsageError Usage(const std::string& problem, std::string_view command) {
  const std::string help =
      command.empty() ? "varnel-cli --help" : "varnel-cli " + std::string(command) + " --help";
  return {"varnel-cli: " + problem + " (try '" + help + "')"};
}

TCliOption FlagOption(std::string_view name, bool& target) { return {name, &target, {}, {}}; }

TCliOption TextOption(std::string_view name, std::string_view needs, std::string& target) {
  // The row keeps a reference to target, which must outlive it.
  return {name, nullptr, needs, [&target](const std::string& value) -> std::optional<std::string> {
            target = value;
            return std::nullopt;
          }};
}

TCliOption SettingsOption(TSettingsArgument& settings) {
  return {"--settings", nullptr, "a file name",
          [&settings](const std::string& value) -> std::optional<std::string> {
            settings.Path = value;
            // Set even when the name given equals the default, since LoadCliBeacon is stricter
            // with a file that was named.
            settings.Given = true;
            return std::nullopt;
          }};
}

std::optional<TUsageError> ReadOptions(std::string_view command,
                                       std::span<const char* const> arguments,
                                       std::span<const TCliOption> options, bool& help) {
  const TCliOption helpOption = FlagOption("--help", help);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    // "--name value" and "--name=value" both name a value.
    std::string_view name = arg;
    std::string value;
    bool inlineValue = false;
    // Only the first equals sign splits, so "--output=a=b" gives the value "a=b".
    if (const auto equals = arg.find('=');
        arg.starts_with("--") && equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      inlineValue = true;
    }

    // Help is matched before the table, so a command cannot redefine it.
    const TCliOption* option = name == "--help" || name == "-h" ? &helpOption : nullptr;
    for (const TCliOption& known : options)
      if (!option && known.Name == name) option = &known;
    if (!option) {
      if (arg.starts_with("-"))
        return Usage("unknown option '" + std::string(name) + "' for " + std::string(command),
                     command);
      return Usage("unexpected argument '" + std::string(arg) + "'", command);
    }

    if (option->Flag) {
      if (inlineValue) return Usage(std::string(option->Name) + " takes no value", command);
      *option->Flag = true;
      continue;
    }
    // The next argument is taken whatever it begins with, so "--range -60:0" works. At the end of
    // the line the value stays empty and is refused below, as "--output=" is.
    if (!inlineValue && i + 1 < arguments.size()) value = arguments[++i];
    if (value.empty())
      return Usage(std::string(option->Name) + " needs " + std::string(option->Needs), command);
    if (auto problem = option->Take(value)) return Usage(*problem, command);
  }
  return std::nullopt;
}

}  // namespace varnel
