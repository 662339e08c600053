// The dial change against a fake rig (refusals, another frequency, a rig that hangs), and the
// hamlib adapter against hamlib's dummy rig served by a rigctld of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hamlib/HamlibRigDial.h"
#include "keying/DialChange.h"
#include "support/FakeRigDial.h"
#include "support/Rigctld.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;

TEST(DialChange, SetsReadsBackAndClosesOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool failOpen = false;
    bool refuseSet = false;
    std::int64_t answerOffsetHz = 0;
    bool ok;
    const char* text;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"taken",
       false,
       false,
       0,
       true,
       "fake rig is on 10.138700 MHz USB",
       {"open", "set 10138700", "get", "close"}},
      {"within the hertz",
       false,
       false,
       -1,
       true,
       "fake rig is on 10.138700 MHz USB",
       {"open", "set 10138700", "get", "close"}},
      {"another frequency",
       false,
       false,
       10,
       false,
       "fake rig answers 10.138710 MHz for 10.138700 MHz",
       {"open", "set 10138700", "get", "close"}},
      {"refused",
       false,
       true,
       0,
       false,
       "fake rig: cannot set the dial",
       {"open", "set 10138700", "close"}},
      {"not there", true, false, 0, false, "fake rig: cannot open", {"open"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = std::make_shared<TFakeDialRig>();
    rig->FailOpen = c.failOpen;
    rig->RefuseSet = c.refuseSet;
    rig->AnswerOffsetHz = c.answerOffsetHz;
    TFakeRigDial dial(rig);
    const TDialResult result = ChangeDial(dial, 10'138'700);
    EXPECT_EQ(result.Ok, c.ok);
    EXPECT_EQ(result.Text, c.text);
    EXPECT_EQ(rig->Calls(), c.calls);
  }
}

TEST(DialChange, ARigThatHangsCountsAsFailedAtItsLimit) {
  auto rig = std::make_shared<TFakeDialRig>();
  rig->Hold(true);
  const auto begun = std::chrono::system_clock::now();
  TDialChange change(std::make_unique<TFakeRigDial>(rig), 7'038'600, 500ms);
  EXPECT_FALSE(change.Result(begun + 499ms).has_value());
  const auto late = change.Result(begun + 501ms);
  ASSERT_TRUE(late.has_value());
  EXPECT_FALSE(late->Ok);
  EXPECT_EQ(late->Text, "fake rig does not answer.");
  // Woken, the change ends by itself; the answer that then comes is the rig's.
  rig->Hold(false);
  for (int i = 0; i < 200 && rig->Calls().size() < 4; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(rig->Calls().back(), "close");
}

class HamlibRigDialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    ASSERT_TRUE(Rig.Start());
  }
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
  EXPECT_EQ(gone.Text.rfind("rigctld at " + address + ": cannot open", 0), 0u) << gone.Text;

  ASSERT_TRUE(Rig.Start());
  Rig.Freeze();
  TDialChange change(factory.MakeDial(Method("rigctld:" + Rig.Address())), 7'038'600, 2s);
  std::optional<TDialResult> result;
  while (!(result = change.Result(std::chrono::system_clock::now())))
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(result->Ok);
  EXPECT_NE(result->Text.find("rigctld at " + Rig.Address()), std::string::npos) << result->Text;
  Rig.Thaw();
}

}  // namespace
}  // namespace varnel
