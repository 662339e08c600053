// varnel-cli beacon --web: the page's data from the real beacon on the private sound server,
// keying hamlib's dummy rig (a rigctld of the test's own), asked over loopback HTTP. Cycles of
// 10 s on 10 s frames whose sound lasts 5 s, so each start is due on a known moment.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "BeaconProcess.h"
#include "support/PttWatch.h"
#include "support/Rigctld.h"
#include "support/SoundServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;
using nlohmann::json;

std::int64_t UtcMs() { return test::UtcMsNow(); }

void SleepUntil(std::int64_t utc) {
  if (const std::int64_t ms = utc - UtcMs(); ms > 0) std::this_thread::sleep_for(milliseconds(ms));
}

// "2026-12-16T18:10:00Z", as the status says a moment.
std::string Iso(std::int64_t utcMs) {
  const time_t t = static_cast<time_t>(utcMs / 1000);
  tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class BeaconWeb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::SoundServerRunning()) GTEST_SKIP() << "no private sound server";
    if (!test::HamlibUtilitiesInstalled()) GTEST_SKIP() << "rigctld and rigctl are not installed";
    ASSERT_TRUE(Rig.Start());
    std::string pattern = (fs::temp_directory_path() / "varnel-web-XXXXXX").string();
    Dir = ::mkdtemp(pattern.data());
    // The fast identification E from the first sample, then from 4.3 s a tone to the file's end
    // at 5 s.
    std::ofstream(Dir / "Varnel.set", std::ios::binary)
        << "S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nID E\r\nLV 100\r\n";
    Port = test::FreeLoopbackPort();
    // Begun just after a frame start, the beacon has most of a frame to get ready.
    SleepUntil((UtcMs() / 10000 + 1) * 10000 + 100);
  }
  void TearDown() override {
    if (!Dir.empty()) fs::remove_all(Dir);
  }

  std::vector<std::string> Args(bool keyed) const {
    std::vector<std::string> args{"--frame", "10", "--web", std::to_string(Port)};
    if (keyed)
      args.insert(args.end(),
                  {"--ptt", "rigctld:" + Rig.Address(), "--ptt-lead", "300", "--ptt-tail", "250"});
    return args;
  }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", Port);
    client.set_read_timeout(5, 0);
    return client;
  }
  json Status() const {
    auto answer = Client().Get("/status.json");
    if (!answer || answer->status != 200) return json();
    return json::parse(answer->body);
  }
  std::string Token() const {
    std::ifstream in(Dir / "web.token");
    std::string token;
    in >> token;
    return token;
  }
  int Control(const std::string& path) const {
    auto answer = Client().Post(path, {{"Authorization", "Bearer " + Token()}}, "", "text/plain");
    return answer ? answer->status : 0;
  }
  // Prints the beacon's log when the test failed, for the reader.
  void Show(const test::TBeacon& beacon) const {
    if (HasFailure()) std::printf("%s", beacon.Log().c_str());
  }

  test::TRigctld Rig;
  fs::path Dir;
  int Port = 0;
};

TEST_F(BeaconWeb, TheStatusIsTheRunningBeaconsAndTheTokenFileIsMadeOnce) {
  test::TBeacon beacon(Dir, Args(true));
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0) << beacon.Log();

  // The token: made now, readable by the owner alone, its path said.
  struct stat info {};
  ASSERT_EQ(::stat((Dir / "web.token").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string token = Token();
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(Count(beacon.Log(), (Dir / "web.token").string()), 1u) << beacon.Log();
  EXPECT_EQ(Count(beacon.Log(), "http://127.0.0.1:" + std::to_string(Port) + "/"), 1u);

  const json waiting = Status();
  ASSERT_TRUE(waiting.is_object());
  EXPECT_EQ(waiting["station"], "E");
  EXPECT_EQ(waiting["device"], "default");
  EXPECT_EQ(waiting["pttMethod"], "rigctld at " + Rig.Address());
  EXPECT_EQ(waiting["next"], json({{"utc", Iso(first)}, {"kind", "QRSS"}, {"dial", nullptr}}));
  EXPECT_TRUE(waiting["clock"]["synchronised"].is_boolean());
  EXPECT_TRUE(waiting["clock"]["estimatedErrorMs"].is_number());
  EXPECT_EQ(waiting["timetable"], json::array());
  EXPECT_EQ(waiting["settingsProblem"], nullptr);
  EXPECT_EQ(waiting["paused"], false);
  if (first - UtcMs() > 1500) {  // well before the keying's lead
    EXPECT_EQ(waiting["state"], "waiting");
    EXPECT_EQ(waiting["current"], nullptr);
    EXPECT_EQ(waiting["keyed"], false);
    EXPECT_EQ(waiting["sent"], 0);
  }

  SleepUntil(first + 2000);  // in the first cycle's sound
  const json sending = Status();
  EXPECT_EQ(sending["state"], "sending") << sending.dump();
  EXPECT_EQ(sending["current"], json({{"kind", "QRSS"},
                                      {"entry", nullptr},
                                      {"cycle", 1},
                                      {"since", Iso(first)},
                                      {"until", Iso(first + 5000)}}));
  EXPECT_EQ(sending["next"]["utc"], Iso(first + 10000));
  EXPECT_EQ(sending["keyed"], true);
  EXPECT_EQ(sending["sent"], 1);
  EXPECT_EQ(sending["skipped"], 0);
  EXPECT_GE(sending["uptimeS"].get<int>(), 2);
  // The start error is the one the log says.
  ASSERT_EQ(sending["lastStartErrorsMs"].size(), 1u);
  char said[48];
  std::snprintf(said, sizeof said, "cycle 1: start error %+.1f ms",
                sending["lastStartErrorsMs"][0].get<double>());
  EXPECT_NE(beacon.Log().find(said), std::string::npos) << said << "\n" << beacon.Log();
  // Each line of the page's log after the time it was said, once: "09:50:20 cycle 1: ...".
  const std::regex TimeTwice(R"(^\d\d:\d\d:\d\d \d{4}-\d\d-\d\d \d\d:)");
  bool logged = false;
  for (const auto& line : sending["log"]) {
    const std::string text = line.get<std::string>();
    logged |= text.find(said) == 9;
    EXPECT_FALSE(std::regex_search(text, TimeTwice)) << text;
  }
  EXPECT_TRUE(logged) << sending["log"].dump();

  auto metrics = Client().Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_NE(metrics->body.find("\nvarnel_transmissions_sent_total 1\n"), std::string::npos);
  EXPECT_NE(metrics->body.find("\nvarnel_keyed 1\n"), std::string::npos);
  EXPECT_NE(metrics->body.find("\nvarnel_paused 0\n"), std::string::npos);
  ASSERT_TRUE(sending["preview"].is_number());
  auto preview = Client().Get("/preview.png");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->status, 200);
  EXPECT_EQ(preview->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(preview->body.substr(0, 8), "\x89PNG\r\n\x1a\n");

  // A wrong token changes nothing, and the beacon's log says where it came from.
  auto wrong = Client().Post("/pause", {{"Authorization", "Bearer wrong"}}, "", "text/plain");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 401);
  const std::string refusal = "warning: the web page refused POST /pause from 127.0.0.1";
  for (int i = 0; i < 40 && beacon.Log().find(refusal) == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(beacon.Log().find(refusal), std::string::npos) << beacon.Log();
  EXPECT_EQ(Status()["paused"], false);

  // An edit the beacon refuses (a tone above half the sample rate) stands on the page until the
  // settings are put back.
  std::ofstream(Dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 2\r\nF1 6000\r\nCY 10\r\nSR 11025\r\nID E\r\nLV 100\r\n";
  json refused;
  for (int i = 0; i < 100 && !(refused = Status())["settingsProblem"].is_string(); ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(refused["settingsProblem"].dump().find("but refused: Frequency of message 1"),
            std::string::npos)
      << refused["settingsProblem"];
  std::ofstream(Dir / "Varnel.set", std::ios::binary)
      << "S1 TRUE\r\nM1 E\r\nD1 2\r\nCY 10\r\nSR 11025\r\nID E\r\nLV 100\r\n";
  json back;
  for (int i = 0; i < 100 && !(back = Status())["settingsProblem"].is_null(); ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(back["settingsProblem"], nullptr);

  EXPECT_EQ(beacon.End(SIGTERM), 0);
  EXPECT_EQ(Rig.Ptt(), false);
  Show(beacon);

  // A second start reads the token back, and says where it is all the same: the start that
  // made it may have failed after.
  fs::remove(Dir / "beacon.log");  // so that the first start read is the second beacon's
  test::TBeacon again(Dir, Args(false));
  ASSERT_GT(again.FirstStart(), 0);
  EXPECT_EQ(again.End(SIGTERM), 0);
  EXPECT_EQ(Token(), token);
  EXPECT_EQ(Count(again.Log(), (Dir / "web.token").string()), 1u) << again.Log();
}

TEST_F(BeaconWeb, APortInUseEndsTheStartBeforeAnythingIsSent) {
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(Port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  test::TBeacon beacon(Dir, Args(true));
  EXPECT_EQ(beacon.End(), 2);
  EXPECT_NE(beacon.Log().find("varnel-cli: cannot listen on 127.0.0.1:" + std::to_string(Port) +
                              ": Address already in use\n"),
            std::string::npos)
      << beacon.Log();
  // Ended before the rig was asked anything or a cycle was planned.
  EXPECT_EQ(beacon.Log().find("keying"), std::string::npos) << beacon.Log();
  EXPECT_EQ(beacon.Log().find("first start"), std::string::npos) << beacon.Log();
  EXPECT_EQ(Rig.Ptt(), false);
  // Nothing is left of the start: no token file, and none named in the log.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(Dir)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Varnel.set", "beacon.log"}));
  EXPECT_EQ(beacon.Log().find("web.token"), std::string::npos) << beacon.Log();

  // The station's token is kept as it was.
  const std::string kept(64, 'a');
  std::ofstream(Dir / "web.token") << kept << "\n";
  fs::permissions(Dir / "web.token", fs::perms::owner_read | fs::perms::owner_write);
  test::TBeacon again(Dir, Args(false));
  EXPECT_EQ(again.End(), 2);
  ::close(taken);
  EXPECT_EQ(Token(), kept);
}

TEST_F(BeaconWeb, TheFirstStatusNamesTheKeyingWhileTheRigIsAsked) {
  // A rig that does not answer holds the start at its check for a second or more: the page
  // answers meanwhile, with the keying asked for.
  Rig.Freeze();
  test::TBeacon beacon(Dir, Args(true));
  json first;
  for (int i = 0; i < 100 && !(first = Status()).is_object(); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(beacon.End(), 2);
  Rig.Thaw();
  ASSERT_TRUE(first.is_object()) << beacon.Log();
  EXPECT_EQ(first["pttMethod"], "rigctld at " + Rig.Address()) << beacon.Log();
  EXPECT_EQ(first["keyed"], false);
}

TEST_F(BeaconWeb, PauseSilencesAtOnceUnkeysAfterTheTailAndResumeSendsFromTheNextStart) {
  test::TPttWatch watch(Rig.Address());
  test::TSoundTimes sound("beacon");
  test::TBeacon beacon(Dir, Args(true));
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0);

  SleepUntil(first + 4600);  // in the first cycle's tone
  const std::int64_t paused = UtcMs();
  EXPECT_EQ(Control("/pause"), 200);
  SleepUntil(first + 6000);  // past the tail
  json status = Status();
  EXPECT_EQ(status["state"], "paused");
  EXPECT_EQ(status["paused"], true);
  EXPECT_EQ(status["current"], nullptr);
  // The status follows the rig within its second's refresh after the unkeying.
  while (status["keyed"] != false && UtcMs() < first + 7000) {
    std::this_thread::sleep_for(50ms);
    status = Status();
  }
  EXPECT_EQ(status["keyed"], false);
  EXPECT_TRUE(fs::exists(Dir / "paused"));

  SleepUntil(first + 12000);  // past the second start, which sent nothing
  EXPECT_EQ(Rig.Ptt(), false);
  const std::int64_t resumed = UtcMs();
  EXPECT_EQ(Control("/resume"), 200);
  EXPECT_FALSE(fs::exists(Dir / "paused"));
  SleepUntil(first + 24600);  // in the third cycle's tone
  EXPECT_EQ(Status()["state"], "sending");
  EXPECT_EQ(Rig.Ptt(), true);
  SleepUntil(first + 25500);
  EXPECT_EQ(beacon.End(SIGTERM), 0);

  // The identification and the tone of the first cycle, the tone cut; the same of the third.
  const auto sounds = sound.Sounds();
  for (const auto& span : sounds)
    std::printf("sound from %+.0f to %+.0f ms\n", span.First - static_cast<double>(first),
                span.Last - static_cast<double>(first));
  ASSERT_EQ(sounds.size(), 4u);
  const double cut = sounds[1].Last - static_cast<double>(paused);
  const double again = sounds[2].First - static_cast<double>(first + 20000);
  const auto changes = watch.Changes();
  ASSERT_EQ(changes.size(), 5u) << "off, on, off at the pause, on, off at the end";
  const double unkeyed = static_cast<double>(changes[2].At) - sounds[1].Last;
  std::printf(
      "the sound stopped %.0f ms after the pause was asked, the transmitter unkeyed %.0f ms "
      "after the sound; resumed %.1f s before the next start, whose sound came %+.0f ms from "
      "it\n",
      cut, unkeyed, static_cast<double>(first + 20000 - resumed) / 1000, again);
  // The card plays out the fifth of a second it holds, then fades; the request and the sink's
  // own latency add.
  EXPECT_GT(cut, 0);
  EXPECT_LE(cut, 500);
  EXPECT_GE(unkeyed, 150);  // the tail (250 ms) after the sound, known to about 50 ms
  EXPECT_LE(unkeyed, 700);
  EXPECT_GT(static_cast<double>(changes[3].At), static_cast<double>(resumed));
  EXPECT_LT(static_cast<double>(changes[3].At), sounds[2].First);
  EXPECT_NEAR(again, 0, 100);

  const std::string log = beacon.Log();
  EXPECT_NE(log.find("paused"), std::string::npos) << log;
  EXPECT_NE(log.find("resumed"), std::string::npos) << log;
  Show(beacon);
}

TEST_F(BeaconWeb, APauseIsKeptOverARestartAndSaidAtTheStart) {
  {
    test::TBeacon beacon(Dir, Args(false));
    ASSERT_GT(beacon.FirstStart(), 0);
    EXPECT_EQ(Control("/pause"), 200);
    EXPECT_EQ(beacon.End(SIGTERM), 0);
    Show(beacon);
  }
  ASSERT_TRUE(fs::exists(Dir / "paused"));

  test::TSoundTimes sound("beacon");
  fs::remove(Dir / "beacon.log");
  test::TBeacon beacon(Dir, Args(false));
  // The first answer the page gives already says paused, before the run's first status.
  json early;
  for (int tries = 0; tries < 200 && early.is_null(); ++tries) {
    early = Status();
    if (early.is_null()) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(early["state"], "paused") << early.dump();
  EXPECT_EQ(early["paused"], true);
  EXPECT_EQ(early["station"], "E");
  EXPECT_EQ(early["device"], "default");
  const std::int64_t first = beacon.FirstStart();
  ASSERT_GT(first, 0);
  EXPECT_NE(beacon.Log().find("paused"), std::string::npos) << beacon.Log();
  EXPECT_EQ(Status()["state"], "paused");
  SleepUntil(first + 1500);
  EXPECT_EQ(Control("/resume"), 200);
  SleepUntil(first + 16000);
  EXPECT_EQ(beacon.End(SIGTERM), 0);
  const auto sounds = sound.Sounds();
  ASSERT_EQ(sounds.size(), 2u) << "only the cycle after the resume: its identification and tone";
  EXPECT_NEAR(sounds[0].First - static_cast<double>(first + 10000), 0, 100);
  EXPECT_FALSE(fs::exists(Dir / "paused"));
  Show(beacon);
}

}  // namespace
}  // namespace varnel
