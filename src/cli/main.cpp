// varnel-cli: checks the beacon's settings and renders its wave file without the window.
#include "cli/CheckArguments.h"
#include "cli/CheckCommand.h"
#include "cli/CliCommand.h"
#include "cli/RenderArguments.h"
#include "cli/RenderCommand.h"

int main(int argc, char** argv) {
  using namespace varnel;
  static const TCliCommand Commands[] = {
      {"check", "show the beacon and how each message fits the cycle", CheckHelpText,
       CommandMain<ParseCheckArguments, CheckHelpText, RunCheck>},
      {"render", "write the wave file of one cycle, as the Create button does", RenderHelpText,
       CommandMain<ParseRenderArguments, RenderHelpText, RunRender>},
  };
  return RunCli(Commands, argc, argv);
}
