/*
 * Checks how the window's command line is sorted into a command to carry out or a usage error.
 * Options meant for Qt must pass through as a plain run, together with their values, while
 * anything unknown is refused by name. Both tables go through Parse(), which adds the program name
 * in front.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/WindowArguments.h"

namespace varnel {
namespace {

// Takes the list by value, so the inserted program name does not end up in the caller's table.
std::variant<TWindowCommand, TWindowUsageError> Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "varnel");
  return ParseWindowArguments(static_cast<int>(args.size()), args.data());
}

TEST(WindowArguments, OurOptionsAndQtsOwn) {
  struct TCase {
    std::vector<const char*> Args;
    TWindowCommand Expected;
  };
  const TCase cases[] = {
      {{}, TWindowCommand::Run},
      {{"--version"}, TWindowCommand::Version},
      {{"--help"}, TWindowCommand::Help},
      {{"-h"}, TWindowCommand::Help},
      // Qt's options, with one dash or two, the value next or after '='.
      {{"-platform", "offscreen"}, TWindowCommand::Run},
      {{"--platform=offscreen", "-display", ":1", "-reverse"}, TWindowCommand::Run},
      {{"-style=fusion", "-stylesheet", "a.qss", "-qwindowgeometry", "344x328+0+0"},
       TWindowCommand::Run},
      {{"-name", "beacon", "-nograb", "-dograb", "-qmljsdebugger=port:1234"}, TWindowCommand::Run},
      // A value of a Qt option is never read as one of ours.
      {{"-qwindowtitle", "--version"}, TWindowCommand::Run},
      {{"-platform", "offscreen", "--version"}, TWindowCommand::Version},
  };
  for (const TCase& c : cases) {
    std::string trace;
    for (const char* a : c.Args) trace += std::string(a) + " ";
    const auto parsed = Parse(c.Args);
    // The streamed part is evaluated only on failure, when the variant does hold the error;
    // otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<TWindowCommand>(parsed))
        << trace << std::get<TWindowUsageError>(parsed).Line;
    EXPECT_EQ(std::get<TWindowCommand>(parsed), c.Expected) << trace;
  }
}

// The first bad argument decides: "--bogus" is reported although "--version" follows it.
// "offscreen" before it is the value of "-platform" and so no unexpected argument.
TEST(WindowArguments, AnythingElseIsAUsageErrorThatNamesIt) {
  struct TCase {
    std::vector<const char*> Args;
    const char* Named;
  };
  const TCase cases[] = {
      {{"--verbose"}, "unknown option '--verbose'"},
      {{"-v"}, "unknown option '-v'"},
      {{"--"}, "unknown option '--'"},
      {{"Varnel.set"}, "unexpected argument 'Varnel.set'"},
      {{"-platform"}, "option '-platform' needs a value"},
      {{"-platform", "offscreen", "--bogus", "--version"}, "unknown option '--bogus'"},
  };
  for (const TCase& c : cases) {
    const auto parsed = Parse(c.Args);
    ASSERT_TRUE(std::holds_alternative<TWindowUsageError>(parsed)) << c.Named;
    const std::string line = std::get<TWindowUsageError>(parsed).Line;
    EXPECT_EQ(line, std::string("varnel: ") + c.Named + " (try 'varnel --help')");
  }
}

TEST(WindowArguments, VersionComesFromTheProject) {
  EXPECT_EQ(WindowVersionText(), "varnel 1.00\n");
}

}  // namespace
}  // namespace varnel
