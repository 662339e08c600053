// varnel-cli beacon on a timetable, on the private sound server, keying and tuning hamlib's
// dummy rig (a rigctld of the test's own): a WSPR and a QRSS entry on 4-minute periods, each on
// its own dial. The rig's dial and key are read back during each transmission, and the WSPR is
// decoded by wsprd from what the sink played.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "BeaconProcess.h"
#include "support/Rigctld.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t Rate = 12000;  // what a WSPR receiver records

std::int64_t UtcMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SleepUntil(std::int64_t utc) {
  if (const std::int64_t ms = utc - UtcMs(); ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void WriteWave(const fs::path& path, const std::vector<std::int16_t>& samples) {
  auto put32 = [](std::ofstream& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [](std::ofstream& out, std::uint16_t v) {
    out.put(static_cast<char>(v));
    out.put(static_cast<char>(v >> 8));
  };
  std::ofstream out(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out << "RIFF";
  put32(out, 36 + bytes);
  out << "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, Rate);
  put32(out, Rate * 2);
  put16(out, 2);
  put16(out, 16);
  out << "data";
  put32(out, bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// "yymmdd_hhmm": the name wsprd reads the transmission's date and time from.
std::string WsprdName(std::int64_t minuteUtcMs) {
  const std::time_t t = minuteUtcMs / 1000;
  std::tm f{};
  gmtime_r(&t, &f);
  char name[32];
  std::strftime(name, sizeof name, "%y%m%d_%H%M.wav", &f);
  return name;
}

class TimetableBeacon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    if (test::Shell("command -v wsprd").empty()) GTEST_SKIP() << "wsprd is not installed";
    ASSERT_TRUE(Rig.Start());
    std::string pattern = (fs::temp_directory_path() / "varnel-timetable-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    if (!Dir.empty()) {
      std::ifstream log(Dir / "beacon.log");
      std::printf("%s", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
      fs::remove_all(Dir);
    }
  }

  test::TRigctld Rig;
  fs::path Dir;
};

TEST_F(TimetableBeacon, EachEntryOnItsMinuteAndItsDialWithTheWsprDecodedFromTheSink) {
  // The first minute that leaves the beacon time to start and make its sounds, and the two
  // entries as close as their rules let them be, so the run is short: on an even minute the
  // WSPR there and the QRSS cycle two minutes later (after the WSPR's two); on an odd one the
  // QRSS cycle there (it sounds under a minute) and the WSPR at the next, even, minute. Each
  // every 4 minutes, their starts before those have passed.
  const std::int64_t first = (UtcMs() + 25000 + 59999) / 60000 * 60000;
  const bool wsprFirst = first / 60000 % 2 == 0;
  const std::int64_t wsprMinute = wsprFirst ? first : first + 60000;
  const std::int64_t qrssMinute = wsprFirst ? first + 120000 : first;
  const int wsprAt = static_cast<int>(wsprMinute / 60000 % 4);
  const int qrssAt = static_cast<int>(qrssMinute / 60000 % 4);
  std::ofstream(Dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 TEST\r\nD1 1\r\nCY 60\r\nSR 11025\r\nID K1ABC\r\nSP 25\r\nLV 100\r\n"
      << "PT rigctld:" << Rig.Address() << "\r\nWC K1ABC\r\nWL FN42\r\nWP 37\r\n"
      << "T1 WSPR 4 " << wsprAt << " 10.138700\r\nT2 QRSS 4 " << qrssAt << " 7.038600\r\n";
  ASSERT_TRUE(Rig.SetDial(14'095'600, "LSB"));

  test::TRecorder recorder("beacon", Rate);
  // The run ends three minutes after its first start: both have sounded by then.
  test::TBeacon beacon(Dir, {"--duration", "3"});
  ASSERT_EQ(beacon.FirstStart(), wsprFirst ? wsprMinute + 1000 : qrssMinute) << beacon.Log();

  // During each transmission (the WSPR well into its 110.6 s, the QRSS cycle of about half a
  // minute 3 s in), its dial and the key; between them, the transmitter unkeyed.
  const std::function<void()> wsprSounds = [&] {
    SleepUntil(wsprMinute + 30000);
    EXPECT_EQ(Rig.Dial(), 10'138'700) << "WSPR on its dial";
    EXPECT_EQ(Rig.Mode(), "USB");
    EXPECT_EQ(Rig.Ptt(), true);
  };
  const std::function<void()> qrssSounds = [&] {
    SleepUntil(qrssMinute + 3000);
    EXPECT_EQ(Rig.Dial(), 7'038'600) << "QRSS on its dial";
    EXPECT_EQ(Rig.Ptt(), true);
  };
  const std::function<void()>& earlier = wsprFirst ? wsprSounds : qrssSounds;
  const std::function<void()>& later = wsprFirst ? qrssSounds : wsprSounds;
  earlier();
  SleepUntil((wsprFirst ? qrssMinute : wsprMinute) - 3000);
  EXPECT_EQ(Rig.Ptt(), false) << "unkeyed between the transmissions";
  later();
  EXPECT_EQ(beacon.End(), 0);
  EXPECT_EQ(Rig.Ptt(), false);

  const std::string log = beacon.Log();
  const std::string wsprCycle = wsprFirst ? "cycle 1" : "cycle 2";
  const std::string qrssCycle = wsprFirst ? "cycle 2" : "cycle 1";
  EXPECT_NE(
      log.find(wsprCycle + " (entry 1, WSPR \"K1ABC FN42 37\" on 10.138700 MHz): start error"),
      std::string::npos);
  EXPECT_NE(log.find(qrssCycle + " (entry 2, QRSS on 7.038600 MHz): start error"),
            std::string::npos);

  // The WSPR as a receiver records it: from a second before its first sound, 114 s at 12 kHz.
  const std::vector<std::int16_t> recorded = recorder.Since(0);
  // Its tones, first to last; a moment the loaded machine left unplayed does not split it here
  // (wsprd shows whether the transmission still decodes).
  std::optional<test::TSound> wspr;
  for (const test::TSound& sound : test::FindSounds(recorded, Rate)) {
    if (std::abs(sound.Frequency - 1500) > 5) continue;
    if (!wspr) wspr = sound;
    wspr->Length = sound.Start + sound.Length - wspr->Start;
  }
  ASSERT_TRUE(wspr.has_value());
  EXPECT_NEAR(wspr->Length, 110.6, 0.5);
  const auto from = static_cast<std::size_t>(std::max(0.0, wspr->Start - 1.0) * Rate);
  ASSERT_GT(recorded.size(), from + 114 * Rate);
  const std::vector<std::int16_t> slot(
      recorded.begin() + static_cast<std::ptrdiff_t>(from),
      recorded.begin() + static_cast<std::ptrdiff_t>(from + 114 * Rate));
  const fs::path decodes = Dir / "wsprd";
  fs::create_directories(decodes);
  const fs::path wave = decodes / WsprdName(wsprMinute);
  WriteWave(wave, slot);
  test::Shell("cd '" + decodes.string() + "' && wsprd -a '" + decodes.string() +
              "' -f 10.138700 '" + wave.string() + "'");
  // ALL_WSPR.TXT: date, time, SNR, DT, MHz, the message, then the drift and more figures.
  std::ifstream all(decodes / "ALL_WSPR.TXT");
  std::string date, time, call, locator;
  double snr = 0, dt = 0, mhz = 0;
  int power = 0, drift = 1;
  ASSERT_TRUE(all >> date >> time >> snr >> dt >> mhz >> call >> locator >> power >> drift)
      << "wsprd decoded nothing";
  EXPECT_EQ(call + " " + locator + " " + std::to_string(power), "K1ABC FN42 37");
  EXPECT_NEAR(mhz, 10.140200, 4e-6) << "dial + 1500 Hz within 4 Hz";
  EXPECT_NEAR(dt, 0, 0.3);
  EXPECT_EQ(drift, 0);
}

}  // namespace
}  // namespace varnel
