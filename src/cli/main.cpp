// varnel-cli: checks the beacon's settings and renders its wave file without the window.
#include <cstdio>
#include <variant>

#include "cli/CheckCommand.h"
#include "cli/CliArguments.h"
#include "cli/RenderCommand.h"

int main(int argc, char** argv) {
  using namespace varnel;
  const auto parsed = ParseCliArguments(argc, argv);
  if (const auto* usage = std::get_if<TUsageError>(&parsed)) {
    std::fprintf(stderr, "%s\n", usage->Line.c_str());
    return 2;
  }
  const TCliArguments& args = std::get<TCliArguments>(parsed);
  switch (args.Command) {
    case TCliCommand::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case TCliCommand::Check:
      if (args.Help) {
        std::fputs(CheckHelpText().c_str(), stdout);
        return 0;
      }
      return RunCheck(args);
    case TCliCommand::Render:
      if (args.Help) {
        std::fputs(RenderHelpText().c_str(), stdout);
        return 0;
      }
      return RunRender(args);
  }
  return 2;
}
