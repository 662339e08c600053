/*
 * Feeds texts to ParsePttMethod and checks both of its outcomes. An accepted text must give the
 * expected kind, and FormatPttMethod must turn the result into the one normal form. A refused text
 * must give no value and leave a message in the error string.
 */
#include <gtest/gtest.h>

#include "keying/PttMethod.h"

namespace varnel {
namespace {

TEST(PttMethod, EveryWayReadsAndWritesBack) {
  struct Case {
    const char* text;
    TPttKind kind;
    const char* written;  // the normal form
  };
  // Only "rigctld:shack-pi" comes back changed: it names no port, so 4532 is filled in. The
  // by-path device has colons of its own, so what follows the model number cannot simply be split
  // at colons.
  const Case cases[] = {
      {"none", TPttKind::None, "none"},
      {"rigctld:127.0.0.1:4532", TPttKind::Rigctld, "rigctld:127.0.0.1:4532"},
      {"rigctld:shack-pi", TPttKind::Rigctld, "rigctld:shack-pi:4532"},
      {"rig:1035:/dev/ttyUSB0", TPttKind::Rig, "rig:1035:/dev/ttyUSB0"},
      {"rig:3073:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0@38400", TPttKind::Rig,
       "rig:3073:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0@38400"},
      {"serial:/dev/ttyUSB0:rts", TPttKind::Serial, "serial:/dev/ttyUSB0:rts"},
      {"serial:/dev/ttyS0:dtr", TPttKind::Serial, "serial:/dev/ttyS0:dtr"},
      {"cm108:/dev/hidraw0", TPttKind::Cm108, "cm108:/dev/hidraw0"},
      {"cm108:/dev/hidraw2@4", TPttKind::Cm108, "cm108:/dev/hidraw2@4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto method = ParsePttMethod(c.text);
    ASSERT_TRUE(method.has_value());
    EXPECT_EQ(method->Kind, c.kind);
    EXPECT_EQ(FormatPttMethod(*method), c.written);
  }
  // A round trip would not notice a baud rate left inside the device name, so the parts are
  // checked one by one: 9600 is cut off at the '@' and Device ends before it.
  const auto rig = ParsePttMethod("rig:1035:/dev/ttyUSB0@9600");
  ASSERT_TRUE(rig);
  EXPECT_EQ(rig->Model, 1035);
  EXPECT_EQ(rig->Device, "/dev/ttyUSB0");
  EXPECT_EQ(rig->Baud, 9600);
  const auto serial = ParsePttMethod("serial:/dev/ttyS0:dtr");
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->Line, TSerialLine::Dtr);
  EXPECT_EQ(serial->Device, "/dev/ttyS0");
}

TEST(PttMethod, RefusalsSayWhatIsWrong) {
  // Ports 0 and 65536 lie just outside 1 to 65535, "45x" starts as a number but does not end as
  // one, and "None" and "RTS" show that case counts.
  const char* bad[] = {"",
                       "None",
                       "vox",
                       "rigctld:",
                       "rigctld::4532",
                       "rigctld:host:0",
                       "rigctld:host:65536",
                       "rigctld:host:45x",
                       "rig:abc:/dev/ttyUSB0",
                       "rig:1035",
                       "rig:1035:",
                       "rig:1035:/dev/ttyUSB0@fast",
                       "serial:/dev/ttyUSB0",
                       "serial:/dev/ttyUSB0:RTS",
                       "serial::rts",
                       "cm108:",
                       "cm108:/dev/hidraw0@9"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // A fresh string for each text, so a message from the refusal before cannot pass for this one.
    std::string error;
    EXPECT_FALSE(ParsePttMethod(text, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace varnel
