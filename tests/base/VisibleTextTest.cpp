#include <gtest/gtest.h>

#include "base/VisibleText.h"

namespace varnel {
namespace {

// The bytes that could end a line, forge a journal line or drive a terminal, and the ones
// either side of each range that stay as they are.
TEST(VisibleText, ControlBytesAndBackslashesAreWrittenOut) {
  const struct {
    std::string Text;
    std::string Shown;
  } cases[] = {
      {"plughw:CARD=CODEC,DEV=0", "plughw:CARD=CODEC,DEV=0"},
      {"rig\n<0>forged", "rig\\x0a<0>forged"},
      {"\r\x1b[2J", "\\x0d\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1f \x7e\x7f", "\\x1f ~\\x7f"},
      {"\x80\x9f\xa0\xe9", "\\x80\\x9f\xa0\xe9"},  // Latin-1 letters stay
      {"C:\\x41", "C:\\\\x41"},                    // a backslash cannot fake an escape
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    EXPECT_EQ(VisibleText(c.Text), c.Shown);
  }
}

}  // namespace
}  // namespace varnel
