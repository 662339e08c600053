// varnel-cli: checks the beacon's settings, renders its wave file, previews it, runs it
// unattended and plays the tuning tone, without the window.
#include "cli/BeaconArguments.h"
#include "cli/BeaconCommand.h"
#include "cli/CheckArguments.h"
#include "cli/CheckCommand.h"
#include "cli/CliCommand.h"
#include "cli/PreviewArguments.h"
#include "cli/PreviewCommand.h"
#include "cli/RenderArguments.h"
#include "cli/RenderCommand.h"
#include "cli/TuneArguments.h"
#include "cli/TuneCommand.h"

// Each row joins a command's name, its summary line, its help function and an entry point that
// CommandMain builds from a parser, the help and a runner. The three template arguments must
// belong to the same command, and the help function is named twice, so both places change
// together. A new command needs its headers and one row here. Whatever RunCli returns becomes the
// exit status of the process.
int main(int argc, char** argv) {
  using namespace varnel;
  static const TCliCommand Commands[] = {
      {"check", "show the beacon and how each message fits the cycle", CheckHelpText,
       CommandMain<ParseCheckArguments, CheckHelpText, RunCheck>},
      {"render", "write the wave file of one cycle, as the Create button does", RenderHelpText,
       CommandMain<ParseRenderArguments, RenderHelpText, RunRender>},
      {"preview", "draw the grabber's picture of the beacon, without a wave file", PreviewHelpText,
       CommandMain<ParsePreviewArguments, PreviewHelpText, RunPreview>},
      {"beacon", "run the beacon unattended, each cycle on its UTC frame", BeaconHelpText,
       CommandMain<ParseBeaconArguments, BeaconHelpText, RunBeacon>},
      {"tune", "key the transmitter and play a steady tone at the beacon's peak, to set the drive",
       TuneHelpText, CommandMain<ParseTuneArguments, TuneHelpText, RunTune>},
  };
  return RunCli(Commands, argc, argv);
}
