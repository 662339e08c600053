// The hamlib dial adapter against hamlib's dummy rig served by a rigctld of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hamlib/HamlibRigDial.h"
#include "keying/DialChange.h"
#include "keying/PttMethod.h"
#include "support/Rigctld.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

class HamlibRigDialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip ends SetUp here and keeps the test body from running, so a machine without these
    // tools reports skipped tests, not failed ones.
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    ASSERT_TRUE(Rig.Start());
  }
  // A text that does not parse is recorded as a failure with the parser's error; the default
  // method returned then lets the test run on.
  static TPttMethod Method(const std::string& text) {
    std::string error;
    const auto method = ParsePttMethod(text, &error);
    EXPECT_TRUE(method) << error;
    return method.value_or(TPttMethod{});
  }
  test::TRigctld Rig;
};

TEST_F(HamlibRigDialTest, SetsTheDialInUsbThroughRigctldAndThroughARigModelOnAPort) {
  THamlibRigDialFactory factory;
  const struct {
    std::string Way;
    std::int64_t Hz;
  } cases[] = {{"rigctld:" + Rig.Address(), 10'138'700}, {"rig:2:" + Rig.Address(), 14'095'600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Way);
    // Each way starts from 3.5686 MHz LSB, so the USB and the frequency read below cannot be left
    // over from the way before it.
    ASSERT_TRUE(Rig.SetDial(3'568'600, "LSB"));
    const auto dial = factory.MakeDial(Method(c.Way));
    ASSERT_TRUE(dial);
    const TDialResult result = ChangeDial(*dial, c.Hz);
    EXPECT_TRUE(result.Ok) << result.Text;
    EXPECT_EQ(result.ReadHz, c.Hz);
    EXPECT_EQ(Rig.Dial(), c.Hz);
    EXPECT_EQ(Rig.Mode(), "USB");
  }
  // Only CAT reaches a dial.
  for (const char* way : {"none", "serial:/dev/ttyS0:rts", "cm108:/dev/hidraw0"})
    EXPECT_FALSE(factory.MakeDial(Method(way))) << way;
}

TEST_F(HamlibRigDialTest, ARigctldThatIsGoneOrWedgedIsNamedWithinTheLimit) {
  THamlibRigDialFactory factory;
  const std::string address = Rig.Address();
  Rig.Kill();
  const TDialResult gone = ChangeDial(*factory.MakeDial(Method("rigctld:" + address)), 7'038'600);
  EXPECT_FALSE(gone.Ok);
  // A match at position 0 makes this a prefix check; whatever reason follows "cannot open" may
  // vary.
  EXPECT_EQ(gone.Text.rfind("rigctld at " + address + ": cannot open", 0), 0u) << gone.Text;

  ASSERT_TRUE(Rig.Start());
  Rig.Freeze();
  TDialChange change(factory.MakeDial(Method("rigctld:" + Rig.Address())), 7'038'600, 2s);
  std::optional<TDialResult> result;
  // The loop has no bound of its own: it ends because Result, given the real time, reports a
  // failure once the 2 s are over.
  while (!(result = change.Result(std::chrono::system_clock::now())))
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(result->Ok);
  EXPECT_NE(result->Text.find("rigctld at " + Rig.Address()), std::string::npos) << result->Text;
  Rig.Thaw();
}

}  // namespace
}  // namespace varnel
