/*
 * Checks how CardControlOfPcm finds the card in a PCM name and returns it as an hw: name, or
 * returns nothing if the name carries no card.
 */
#include <gtest/gtest.h>

#include "sound/PcmName.h"

namespace varnel {
namespace {

TEST(PcmName, TheCardOfNamesThatCarryOne) {
  // The card may be the first plain argument or a CARD= argument in any position, and the device
  // number is dropped. A name quoted inside plug: is read in its turn, so plug:'hw:2,0' gives
  // hw:2.
  const struct {
    const char* Pcm;
    const char* Control;  // nullptr: the name names no card
  } cases[] = {
      {"hw:1", "hw:1"},
      {"hw:1,0", "hw:1"},
      {"plughw:0,3", "hw:0"},
      {"hw:CARD=USB,DEV=0", "hw:USB"},
      {"plughw:CARD=CODEC,DEV=0", "hw:CODEC"},
      {"front:CARD=PCH,DEV=0", "hw:PCH"},
      {"sysdefault:CARD=Device", "hw:Device"},
      {"dmix:DEV=0,CARD=USB", "hw:USB"},
      {"hw:USB", "hw:USB"},
      {"plug:'hw:2,0'", "hw:2"},
      {"plug:\"plughw:CARD=USB,DEV=0\"", "hw:USB"},
      {"default", nullptr},
      {"rig", nullptr},
      {"pulse", nullptr},
      {"default:", nullptr},
      {"surround51:DEV=0", nullptr},
      {"plug:rig", nullptr},
      {"hw:", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pcm);
    const auto control = CardControlOfPcm(c.Pcm);
    if (c.Control) {
      ASSERT_TRUE(control);
      EXPECT_EQ(*control, c.Control);
    } else {
      // The message is evaluated only when the expectation fails, so control holds a value
      // whenever it is read here.
      EXPECT_FALSE(control) << *control;
    }
  }
}

}  // namespace
}  // namespace varnel
