/*
 * Pins down which texts TryStrToInt turns into a signed 32-bit integer and which it refuses, with
 * StrToIntDef giving the caller's default for the refused ones.
 */
#include <gtest/gtest.h>

#include "base/IntConversion.h"

namespace varnel {
namespace {

// Hex may fill all 32 bits, so $FFFFFFFF comes out as -1, while decimal stops at 2147483647.
TEST(IntConversion, AcceptsDecimalAndHexForms) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"5", 5},
      {" 5", 5},
      {"   +12", 12},
      {"-1", -1},
      {"$1E", 30},
      {"0x1e", 30},
      {"0X1E", 30},
      {"x1e", 30},
      {"X1E", 30},
      {"-$10", -16},
      {"0", 0},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", 2147483647},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE('"' + text + '"');
    const auto converted = TryStrToInt(text);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, value);
  }
}

TEST(IntConversion, RefusesEverythingElse) {
  // Leading spaces are accepted, but not a tab or a trailing space, and $100000000 needs a 33rd
  // bit.
  const std::string cases[] = {
      "",    " ",          "5 ",          "5a",         "+",
      "-",   "$",          "0x",          "x",          "1.5",
      "\t5", "2147483648", "-2147483649", "$100000000", "99999999999999999999",
      "--1", "0b1",        "$G",          "1e3",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE('"' + text + '"');
    EXPECT_FALSE(TryStrToInt(text).has_value());
    EXPECT_EQ(StrToIntDef(text, 3), 3);
  }
}

TEST(IntConversion, StoredInSixteenBitsModuloTwoToTheSixteen) {
  // The cast keeps the low sixteen bits: -1 becomes 65536 - 1 = 65535, and 70000 becomes 70000 -
  // 65536 = 4464.
  EXPECT_EQ(static_cast<std::uint16_t>(StrToIntDef("-1", 0)), 65535);
  EXPECT_EQ(static_cast<std::uint16_t>(StrToIntDef("70000", 0)), 4464);
}

}  // namespace
}  // namespace varnel
