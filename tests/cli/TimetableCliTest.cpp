// varnel-cli check and render --wspr with a timetable and a WSPR station.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliFixture.h"

namespace {

using namespace varnel::test;

// A QRSS cycle of 6 minutes at minute 0 of every 10 and WSPR at minute 8, both on 30 m.
const std::string Beacon30m = Settings(
    {"S1 TRUE", "M1 TEST", "D1 3", "CY 360", "SR 11025", "ID K1ABC", "PT rigctld:127.0.0.1:4532",
     "WC K1ABC", "WL FN42", "WP 37", "T1 QRSS 10 0 10.138700", "T2 WSPR 10 8 10.138700"});

TEST_F(Cli, CheckShowsTheTimetableTheWsprMessagesAndWhatRefusesThem) {
  WriteBytes(Dir / "Varnel.set", Beacon30m);
  TRun run = Run({"check", "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  nlohmann::json json = nlohmann::json::parse(run.Out);
  ASSERT_EQ(json["Timetable"].size(), 2u);
  EXPECT_EQ(json["Timetable"][0]["Kind"], "QRSS");
  EXPECT_EQ(json["Timetable"][0]["DialHz"], 10138700);
  EXPECT_EQ(json["Timetable"][1]["AtMinute"], 8);
  EXPECT_TRUE(json["TimetableRefusal"].is_null());
  EXPECT_EQ(json["Wspr"]["Message"], "K1ABC FN42 37");
  ASSERT_EQ(json["Wspr"]["Symbols"].size(), 162u);
  // wsprcode's first channel symbols of this message.
  EXPECT_EQ(json["Wspr"]["Symbols"][0], 3);
  EXPECT_EQ(json["Wspr"]["Symbols"][4], 2);
  run = Run({"check"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find(": WSPR \"K1ABC FN42 37\" on 10.138700 MHz\n"), std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("Timetable       runs, "), std::string::npos) << run.Out;

  struct {
    const char* name;
    std::vector<std::string> lines;
    const char* refusal;  // in the table
  } cases[] = {
      {"a dial with VOX",
       {"PT none"},
       "Dial frequency of timetable entry 1 needs CAT keying (rig: or rigctld:) !"},
      {"a QRSS cycle into the WSPR's minute",
       {"CY 540", "D1 5"},
       "Timetable entries 1 and 2 overlap at 00:08 UTC !"},
      {"no QRSS to send", {"S1 FALSE"}, "No message(s) !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Dir / "Varnel.set", Beacon30m + Settings(c.lines));
    run = Run({"check"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(std::string("Timetable       refused: ") + c.refusal + "\n"),
              std::string::npos)
        << run.Out;
  }

  // WSPR entries need the callsign of a WC line: the command line says where it goes.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "CY 360", "T1 WSPR 10 8"}));
  run = Run({"check", "--json"});
  json = nlohmann::json::parse(run.Out);
  EXPECT_EQ(json["Wspr"]["Refusal"], "WSPR callsign is missing !");
  run = Run({"check"});
  EXPECT_NE(run.Out.find("refused: WSPR callsign is missing ! (varnel-cli sends WSPR only for "
                         "the callsign of a \"WC CALLSIGN\" line in the settings file)"),
            std::string::npos)
      << run.Out;

  // A pair: the first message plain as for one, then both in the order they take turns.
  WriteBytes(Dir / "Varnel.set", Settings({"WC PJ4/K1ABC", "WL FK52UD", "WP 37"}));
  json = nlohmann::json::parse(Run({"check", "--json"}).Out);
  EXPECT_EQ(json["Wspr"]["Message"], "PJ4/K1ABC 37");
  EXPECT_EQ(json["Wspr"]["Symbols"].size(), 162u);
  ASSERT_EQ(json["Wspr"]["Transmissions"].size(), 2u);
  EXPECT_EQ(json["Wspr"]["Transmissions"][0]["Message"], "PJ4/K1ABC 37");
  EXPECT_EQ(json["Wspr"]["Transmissions"][0]["Symbols"], json["Wspr"]["Symbols"]);
  EXPECT_EQ(json["Wspr"]["Transmissions"][1]["Message"], "<PJ4/K1ABC> FK52UD 37");
  EXPECT_EQ(json["Wspr"]["Transmissions"][1]["Symbols"].size(), 162u);
  EXPECT_FALSE(json.contains("Timetable"));
  // One message has the same shape.
  WriteBytes(Dir / "Varnel.set", Settings({"WC K1ABC", "WL FN42", "WP 37"}));
  json = nlohmann::json::parse(Run({"check", "--json"}).Out);
  ASSERT_EQ(json["Wspr"]["Transmissions"].size(), 1u);
  EXPECT_EQ(json["Wspr"]["Transmissions"][0]["Message"], json["Wspr"]["Message"]);

  // Without the new lines, nothing new.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE"}));
  json = nlohmann::json::parse(Run({"check", "--json"}).Out);
  EXPECT_FALSE(json.contains("Timetable"));
  EXPECT_FALSE(json.contains("Wspr"));
}

TEST_F(Cli, RenderWsprWritesOneTransmissionFromTheWLinesAlone) {
  WriteBytes(Dir / "Varnel.set", Settings({"SR 22050", "WC K1ABC", "WL FN42", "WP 37", "WA 1450"}));
  TRun run = Run({"render", "--wspr"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "creating file ... done (WSPR \"K1ABC FN42 37\" at 1450 Hz)\n");
  const std::string wave = ReadBytes(Dir / "Varnel-wspr.wav");
  ASSERT_GT(wave.size(), 44u);
  EXPECT_EQ(Long(wave, 24), 22050u);
  // 162 symbols of 8192/12000 s at 22050 Hz: 2438553.6 samples, the last one whole.
  EXPECT_EQ(Long(wave, 40), 2438554u * 2);
  EXPECT_EQ(Long(wave, 40), wave.size() - 44);

  // Refused: the message on stderr, status 1, the output as it was.
  WriteBytes(Dir / "Varnel.set", Settings({"WC K1ABC", "WL FN42", "WP 36"}));
  WriteBytes(Dir / "out.wav", "earlier file");
  run = Run({"render", "--wspr", "--output", "out.wav"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "WSPR power \"36\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !\n");
  EXPECT_EQ(ReadBytes(Dir / "out.wav"), "earlier file");

  WriteBytes(Dir / "Varnel.set", Settings({"WC K1ABC", "WL FN42"}));
  run = Run({"render", "--wspr"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "WSPR power is missing (line WP) !\n") << "no 30 dBm sent unasked";

  WriteBytes(Dir / "Varnel.set", Settings({"WC K1ABC", "WL FN42", "WP 30"}));
  run = Run({"render", "--wspr", "--output", "missing/wspr.wav"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err, "Cannot write \"missing/wspr.wav\": No such file or directory\n");
}

// Lines that put something else on the air than they say are refused or said, by check and by
// the beacon, which exits 1 before it plays anything.
TEST_F(Cli, TheStationLinesThatCannotBeReadRefuseTheTimetableAndTheBeacon) {
  struct {
    const char* name;
    std::vector<std::string> lines;
    const char* refusal;  // check's "Timetable refused: ..." and the beacon's stderr line
  } cases[] = {
      {"its only entry unread",
       {"T1 WSPR 10 8 -14.0956"},
       "Timetable line \"T1 WSPR 10 8 -14.0956\" cannot be read: the dial must be in MHz with up "
       "to 6 decimals, as 10.138700, not \"-14.0956\" !"},
      {"an entry beyond eight",
       {"T1 QRSS 10 0", "T9 WSPR 10 8"},
       "Timetable line \"T9 WSPR 10 8\" cannot be read: the timetable's entries are T1 to T8, "
       "not T9 !"},
      {"two lines of one entry",
       {"T1 QRSS 10 0", "T1 QRSS 20 0"},
       "Timetable line \"T1 QRSS 20 0\" cannot be read: entry 1 is given by an earlier line !"},
      {"a power of 61",
       {"WC K1ABC", "WL FN42", "WP 61", "T1 WSPR 10 8"},
       "WSPR power \"61\" (line WP) must be 0 to 60 dBm ending in 0, 3 or 7 !"},
      {"no power", {"WC K1ABC", "WL FN42", "T1 WSPR 10 8"}, "WSPR power is missing (line WP) !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = {"S1 TRUE", "M1 TEST", "D1 3", "CY 360"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    WriteBytes(Dir / "Varnel.set", Settings(lines));
    TRun run = Run({"check"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(std::string("Timetable       refused: ") + c.refusal + "\n"),
              std::string::npos)
        << run.Out;
    run = Run({"beacon", "--device", "no-such-card"});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_NE(run.Err.find(std::string(c.refusal) + "\n"), std::string::npos) << run.Err;
  }

  // Said, not refused: a dial that puts the signal outside every amateur band.
  WriteBytes(Dir / "Varnel.set", Settings({"S1 TRUE", "M1 TEST", "D1 3", "CY 360", "F1 1350",
                                           "PT rigctld:127.0.0.1:4532", "T1 QRSS 10 0 101.387"}));
  TRun run = Run({"check", "--json"});
  nlohmann::json json = nlohmann::json::parse(run.Out);
  EXPECT_TRUE(json["TimetableRefusal"].is_null());
  const std::string note =
      "Timetable entry 1 sends on 101.388350 MHz, outside every amateur band from 2200 m to 70 "
      "cm; the nearest is 4 m (70 to 70.5 MHz). Right only for a transverter's IF.";
  EXPECT_EQ(json["Timetable"][0]["BandNote"], note);
  EXPECT_NE(Run({"check"}).Out.find("Note            " + note + "\n"), std::string::npos);

  // A file whose lines end in LF alone reads as one line: check says so, the beacon refuses.
  WriteBytes(Dir / "Varnel.set", "S1 TRUE\nM1 TEST\nCY 360\n");
  run = Run({"check"});
  EXPECT_EQ(run.Status, 0);
  const std::string said =
      "varnel-cli: \"Varnel.set\": its lines end in LF alone, not CR LF, so it reads as one "
      "line and the settings keep their defaults; mend it with unix2dos, or set the beacon up in "
      "the window, which saves it with CR LF\n";
  EXPECT_EQ(run.Err, said);
  run = Run({"beacon", "--device", "no-such-card"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, said + "varnel-cli: the beacon does not start on its defaults\n");
}

// The station lines as FST4W sends them: check shows the message and fst4sim's symbols, render
// writes one transmission of the period asked for.
TEST_F(Cli, CheckAndRenderFst4wFromTheStationLines) {
  // fst4sim "K1ABC FN42 37" 120 1500 0 0 0 1 99 T, and the same for "PJ4/K1ABC 37".
  const std::string plain =
      "01321023003132212302111100202032013021231032011123132323230301322233121322100132"
      "10230003121120221323203311231211022310320110330000022101001223313221230101321023";
  const std::string compound =
      "01321023003132212302113001100011230320231032011332210300332100203212130111330132"
      "10231111212123321013130200102021232310320130130012001111232113131000012301321023";
  const auto symbols = [](const nlohmann::json& list) {
    std::string digits;
    for (const auto& s : list) digits += static_cast<char>('0' + s.get<int>());
    return digits;
  };
  WriteBytes(Dir / "Varnel.set", Settings({"WC K1ABC", "WL FN42AX", "WP 37"}));
  TRun run = Run({"check", "--json"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  nlohmann::json json = nlohmann::json::parse(run.Out);
  EXPECT_EQ(json["Fst4w"]["Message"], "K1ABC FN42 37");
  EXPECT_EQ(symbols(json["Fst4w"]["Symbols"]), plain);
  EXPECT_EQ(json["Fst4w"]["LeftOut"],
            "The locator \"FN42AX\" goes out as \"FN42\": FST4W sends 4 characters.");
  run = Run({"check"});
  EXPECT_NE(run.Out.find("\nFST4W           \"K1ABC FN42 37\"\n                " +
                         plain.substr(0, 80) + "\n                " + plain.substr(80) +
                         "\n                1500 Hz above the dial\n                The locator "
                         "\"FN42AX\" goes out as \"FN42\": FST4W sends 4 characters.\n"),
            std::string::npos)
      << run.Out;

  // A compound callsign needs no locator for FST4W, while WSPR's pair needs one.
  WriteBytes(Dir / "Varnel.set", Settings({"WC PJ4/K1ABC", "WP 37"}));
  json = nlohmann::json::parse(Run({"check", "--json"}).Out);
  EXPECT_EQ(json["Fst4w"]["Message"], "PJ4/K1ABC 37");
  EXPECT_EQ(symbols(json["Fst4w"]["Symbols"]), compound);
  EXPECT_FALSE(json["Fst4w"].contains("LeftOut"));
  EXPECT_EQ(json["Wspr"]["Refusal"], "WSPR locator is missing (line WL) !");

  // One transmission, its first symbol at the first sample: 160 x 8200 / 12000 s at 11025 Hz.
  WriteBytes(Dir / "Varnel.set", Settings({"SR 11025", "WC K1ABC", "WL FN42", "WP 37", "WA 1450"}));
  run = Run({"render", "--fst4w", "120"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "creating file ... done (FST4W-120 \"K1ABC FN42 37\" at 1450 Hz)\n");
  const std::string wave = ReadBytes(Dir / "Varnel-fst4w.wav");
  ASSERT_GT(wave.size(), 44u);
  EXPECT_EQ(Long(wave, 24), 11025u);
  EXPECT_EQ(Long(wave, 40), 1205400u * 2);
  EXPECT_EQ(Long(wave, 40), wave.size() - 44);

  struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } refused[] = {
      {{"render", "--fst4w", "60"},
       2,
       "varnel-cli: --fst4w needs the period in seconds: 120, 300, 900 or 1800, not '60' (try "
       "'varnel-cli render --help')\n"},
      {{"render", "--fst4w"},
       2,
       "varnel-cli: --fst4w needs the period in seconds: 120, 300, 900 or 1800 (try "
       "'varnel-cli render --help')\n"},
      {{"render", "--wspr", "--fst4w", "120"},
       2,
       "varnel-cli: --wspr and --fst4w each make a file of their own (try 'varnel-cli render "
       "--help')\n"},
      {{"render", "--fst4w", "300", "--settings", "Power.set"},
       1,
       "FST4W power is missing (line WP) !\n"},
  };
  WriteBytes(Dir / "Power.set", Settings({"WC K1ABC", "WL FN42"}));
  for (const auto& c : refused) {
    SCOPED_TRACE(c.err);
    run = Run(c.args);
    EXPECT_EQ(run.Status, c.status);
    EXPECT_EQ(run.Err, c.err);
  }
}

}  // namespace
