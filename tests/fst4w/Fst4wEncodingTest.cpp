#include <gtest/gtest.h>

#include <string>

#include "fst4w/Fst4wCode.h"
#include "fst4w/Fst4wEncoding.h"
#include "fst4w/Fst4wMessage.h"
#include "wspr/StationRefusals.h"

namespace varnel {
namespace {

std::string Digits(const TFst4wSymbols& symbols) {
  std::string digits;
  for (std::uint8_t s : symbols) digits += static_cast<char>('0' + s);
  return digits;
}

// The channel symbols of each message as fst4sim of the wsjtx package prints them
// (fst4sim "MESSAGE" 120 1500 0 0 0 1 99 T): plain callsigns of 3 to 6 places, one starting
// with a digit, prefixes of 1 and 3 places (one all digits), a one-place and a two-digit suffix,
// the corners of the locator's range and the lowest and highest power.
TEST(Fst4wEncoding, SymbolsAsTheReferenceSimulatorSendsThem) {
  const struct {
    const char* Call;
    const char* Locator;
    int PowerDbm;
    const char* Text;
    const char* Symbols;
  } cases[] = {
      {"K1ABC", "FN42", 37, "K1ABC FN42 37",
       "01321023003132212302111100202032013021231032011123132323230301322233121322100132"
       "10230003121120221323203311231211022310320110330000022101001223313221230101321023"},
      {"PJ4/K1ABC", "", 37, "PJ4/K1ABC 37",
       "01321023003132212302113001100011230320231032011332210300332100203212130111330132"
       "10231111212123321013130200102021232310320130130012001111232113131000012301321023"},
      {"W/K1ABC", "", 7, "W/K1ABC 7",
       "01321023003132212302110000030001103301231032011232120133221232020000012300030132"
       "10230312323022201211000012232110022310320121231223011303002000121330120201321023"},
      {"K1ABC/P", "", 33, "K1ABC/P 33",
       "01321023003132212302113213113111120322231032012003232020110113102133020111310132"
       "10230123101230120300130031223320112310320101013300001203000211103013121301321023"},
      {"K1ABC/12", "", 33, "K1ABC/12 33",
       "01321023003132212302113213131311123300231032011032232000212301302230101122120132"
       "10231311333102100332010010130221032310320121213330321313313212313301330101321023"},
      {"999/K1ABC", "", 7, "999/K1ABC 7",
       "01321023003132212302110323212101132231231032011122231232010133000111330122020132"
       "10232130210020000011112002202311322310320121121311220320310321110333022201321023"},
      {"G4JNT", "IO90", 30, "G4JNT IO90 30",
       "01321023003100212011201220031031013023231032013333010321001113212303333012230132"
       "10232303323303203113111212132230312310320111332121233210111113233112311101321023"},
      {"VK2ABC", "QF56", 0, "VK2ABC QF56 0",
       "01321023230300010301302311113000011010231032011010320230020300233311133022220132"
       "10230202001322222000030112220022122310320102023020230210322001211130332101321023"},
      {"2E0XYZ", "IO91", 60, "2E0XYZ IO91 60",
       "01321023012023032120311220031203011323231032010130301023330231222120032321310132"
       "10233121113331322333331301030133322310320122200033101223112203102022101301321023"},
      {"K1A", "AA00", 10, "K1A AA00 10",
       "01321023003132212122200000000002002301231032012033232322230003312212031333210132"
       "10232300002122012000221201213031232310320122310211223210003000020320011001321023"},
      {"KA1ABC", "RR99", 3, "KA1ABC RR99 3",
       "01321023311120131103012221012301020000231032013023022311103231233001311101200132"
       "10230113223001122322200020321232022310320111002020210132121220100231202301321023"},
      {"PA0XYZ", "JO22", 23, "PA0XYZ JO22 23",
       "01321023321230223011313031332012031322231032012222232203100300231331323300330132"
       "10233012111113102211010001123133332310320100212111213202233133301220210101321023"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string error;
    const auto transmission = EncodeFst4w(c.Call, c.Locator, c.PowerDbm, error);
    ASSERT_TRUE(transmission) << error;
    EXPECT_EQ(transmission->Text, c.Text);
    EXPECT_EQ(Digits(transmission->Symbols), c.Symbols);
    EXPECT_EQ(transmission->LeftOut, "");
  }
}

// fst4sim prints the 50 message bits and the 24 of their CRC: they are the codeword's first 74.
TEST(Fst4wEncoding, MessageBitsAndCrcAsTheReferenceSimulatorPrintsThem) {
  std::string error;
  const auto message = Fst4wMessageFor("K1ABC", "FN42", 37, error);
  ASSERT_TRUE(message) << error;
  const std::uint64_t packed = PackFst4wMessage(*message);
  const auto codeword = Fst4wCodeword(packed);
  std::string bits;
  for (int i = 0; i < Fst4wCheckedBits; ++i) bits += static_cast<char>('0' + codeword[i]);
  EXPECT_EQ(bits,
            "00001001101111011110001101010101000011001100101100"
            "011000110101011110011011");
}

// FST4W has no pair: a 6-character locator goes out as its first four, and a callsign with a
// prefix or suffix goes out without one; what is left out is said. Letters count in either case.
TEST(Fst4wEncoding, WhatTheMessageLeavesOutIsSaid) {
  const struct {
    const char* Call;
    const char* Locator;
    const char* Text;
    const char* LeftOut;
  } cases[] = {
      {"K1ABC", "FN42AX", "K1ABC FN42 37",
       "The locator \"FN42AX\" goes out as \"FN42\": FST4W sends 4 characters."},
      {"k1abc", "fn42ax", "K1ABC FN42 37",
       "The locator \"FN42AX\" goes out as \"FN42\": FST4W sends 4 characters."},
      {"PJ4/K1ABC", "FK52UD", "PJ4/K1ABC 37",
       "The locator \"FK52UD\" is not sent: FST4W sends none with a callsign that has a prefix "
       "or suffix."},
      {"pj4/k1abc", "", "PJ4/K1ABC 37", ""},
  };
  std::string error;
  const auto reference = EncodeFst4w("K1ABC", "FN42", 37, error);
  const auto compound = EncodeFst4w("PJ4/K1ABC", "", 37, error);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Call) + " " + c.Locator);
    const auto transmission = EncodeFst4w(c.Call, c.Locator, 37, error);
    ASSERT_TRUE(transmission) << error;
    EXPECT_EQ(transmission->Text, c.Text);
    EXPECT_EQ(transmission->LeftOut, c.LeftOut);
    EXPECT_EQ(transmission->Symbols,
              transmission->Text == reference->Text ? reference->Symbols : compound->Symbols);
  }
}

TEST(Fst4wEncoding, Refusals) {
  const struct {
    const char* Call;
    const char* Locator;
    int PowerDbm;
    std::string Refusal;
  } cases[] = {
      {"K1ABCD", "FN42", 37, CallRefusal("FST4W", "K1ABCD")},  // four letters after the digit
      {"KAB1C", "FN42", 37, CallRefusal("FST4W", "KAB1C")},    // the digit second or third
      {"11ABC", "FN42", 37, CallRefusal("FST4W", "11ABC")},    // no letter before the digit
      {"K1", "FN42", 37, CallRefusal("FST4W", "K1")},          // three places at least
      {"K1A-C", "FN42", 37, CallRefusal("FST4W", "K1A-C")},
      {"PJ4A/K1ABC", "", 37, CallRefusal("FST4W", "PJ4A/K1ABC")},  // a prefix of four
      {"K1ABC/1A3", "", 37, CallRefusal("FST4W", "K1ABC/1A3")},    // a suffix of three
      {"PJ4/Q1ABC", "", 37, CallRefusal("FST4W", "PJ4/Q1ABC")},    // no callsign starts with Q
      {"W/K1A", "", 37, CallRefusal("FST4W", "W/K1A")},  // fst4sim sends it in 77 bits, not 50
      // fst4sim sends "<3DA0XY> FN42 37": receivers that never heard the callsign see a hash.
      {"3DA0XY", "FN42", 37, CallRefusal("FST4W", "3DA0XY")},
      {"PJ4/K1ABC/P", "", 37, CallRefusal("FST4W", "PJ4/K1ABC/P")},
      {"PJ4/", "", 37, CallRefusal("FST4W", "PJ4/")},
      {"K1ABC", "", 37, LocatorRefusal("FST4W", "")},
      {"K1ABC", "FN4", 37, LocatorRefusal("FST4W", "FN4")},
      {"PJ4/K1ABC", "FK5", 37, LocatorRefusal("FST4W", "FK5")},  // given, it must be valid
      {"K1ABC", "FN42", 36, PowerRefusal("FST4W", "36")},
      {"K1ABC", "FN42", 63, PowerRefusal("FST4W", "63")},
      {"PJ4/K1ABC", "", -3, PowerRefusal("FST4W", "-3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Call + "' '" + c.Locator + "' " + std::to_string(c.PowerDbm));
    std::string error;
    EXPECT_FALSE(EncodeFst4w(c.Call, c.Locator, c.PowerDbm, error));
    EXPECT_EQ(error, c.Refusal);
  }
}

}  // namespace
}  // namespace varnel
