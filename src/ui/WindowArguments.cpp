/*
 * Turns the command line into one command or one usage error before Qt is started. Arguments are
 * taken left to right and the first decisive one ends the reading, so `--help --bogus` gives Help
 * while `--bogus --help` gives an error. Qt's options are only stepped over, with their values,
 * because main hands the same argv to QApplication afterwards. Run is what is left when nothing
 * else was decided.
 */
#include "ui/WindowArguments.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "settings/ProgramVersion.h"

namespace varnel {

namespace {

// The options Qt 6 reads from the command line (QGuiApplication, QApplication and the xcb
// platform), each with whether it takes the next argument as its value.
struct TQtOption {
  std::string_view Name;
  bool TakesValue;
};
// Names carry one dash, the form an argument is reduced to before the lookup. The size is written
// out, so adding an entry means raising it too.
constexpr std::array<TQtOption, 20> QtOptions{{
    {"-platform", true},        {"-platformpluginpath", true},
    {"-platformtheme", true},   {"-plugin", true},
    {"-qwindowgeometry", true}, {"-geometry", true},
    {"-qwindowicon", true},     {"-icon", true},
    {"-qwindowtitle", true},    {"-title", true},
    {"-session", true},         {"-reverse", false},
    {"-testability", false},    {"-style", true},
    {"-stylesheet", true},      {"-widgetcount", false},
    {"-display", true},         {"-name", true},
    {"-visual", true},          {"-nograb", false},
}};
// -dograb and -qmljsdebugger=... are Qt's too; the first takes no value, the second only
// after '='.
constexpr std::array<std::string_view, 2> QtFlagsBeyond{"-dograb", "-qmljsdebugger"};

// The line has no newline at its end, since main adds one when printing it; the version and usage
// texts bring their own.
TWindowUsageError Usage(const std::string& problem) {
  return {"varnel: " + problem + " (try 'varnel --help')"};
}

}  // namespace

std::variant<TWindowCommand, TWindowUsageError> ParseWindowArguments(int argc,
                                                                     const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") return TWindowCommand::Version;
    if (arg == "--help" || arg == "-h") return TWindowCommand::Help;
    // An empty argument lands here too, and so does a lone dash.
    if (!arg.starts_with("-") || arg == "-")
      return Usage("unexpected argument '" + std::string(arg) + "'");

    // Qt takes its options with one dash or two, and a value either next or after '='.
    std::string_view name = arg.starts_with("--") ? arg.substr(1) : arg;
    // For `--platform=offscreen` the name is `-platform=offscreen` by now, the sign is found at 9
    // and `-platform` is looked up.
    const auto equals = name.find('=');
    const bool inlineValue = equals != std::string_view::npos;
    if (inlineValue) name = name.substr(0, equals);
    const auto qt = std::find_if(QtOptions.begin(), QtOptions.end(),
                                 [&](const TQtOption& o) { return o.Name == name; });
    if (qt != QtOptions.end()) {
      // The value is skipped unread, whatever it looks like: `-title --version` runs the window
      // instead of printing the version.
      if (qt->TakesValue && !inlineValue) {
        if (i + 1 >= argc) return Usage("option '" + std::string(arg) + "' needs a value");
        ++i;
      }
      continue;
    }
    if (std::find(QtFlagsBeyond.begin(), QtFlagsBeyond.end(), name) != QtFlagsBeyond.end())
      continue;
    return Usage("unknown option '" + std::string(arg) + "'");
  }
  return TWindowCommand::Run;
}

std::string WindowVersionText() { return std::string("varnel ") + ProgramVersion + "\n"; }

std::string WindowUsageText() {
  return "usage: varnel [--version] [--help] [QT-OPTION...]\n"
         "\n"
         "The QRSS beacon's window. It keeps Varnel.set and Varnel.wav in the folder it was\n"
         "started from when that folder holds a Varnel.set, or is a writable folder other than\n"
         "your home folder; otherwise in $XDG_DATA_HOME/varnel (~/.local/share/varnel).\n"
         "\n"
         "  --version  print the name and version and exit\n"
         "  --help     print this text and exit\n"
         "\n"
         "Qt's own options work as in every Qt program, for example -display :1 or\n"
         "-platform offscreen. See varnel(1).\n";
}

}  // namespace varnel
