/*
 * Checks the WSPR encoder from a station's callsign, locator and power through to the channel
 * symbols, then the hash by itself. Accepted stations go through EncodeWspr, and the texts and
 * symbols it returns are compared, transmission by transmission, with fixed reference strings.
 * Refused stations must give no result and leave in the error string the same message that the
 * refusal functions build for that field. The hash test calls Lookup3Hash directly with known
 * values, so a fault there can be told apart from one in the packing or coding of a message.
 */
#include <gtest/gtest.h>

#include <string>

#include "wspr/StationRefusals.h"
#include "wspr/WsprEncoding.h"
#include "wspr/WsprHash.h"
#include "wspr/WsprRefusals.h"

namespace varnel {
namespace {

// Turns each symbol into one character, so that a mismatch prints as two strings that can be laid
// side by side. This holds for values up to 9; WSPR sends four tones, 0 to 3.
std::string Digits(const TWsprSymbols& symbols) {
  std::string digits;
  for (std::uint8_t s : symbols) digits += static_cast<char>('0' + s);
  return digits;
}

// One expected transmission. The three literals of 54 digits given for each are joined by the
// compiler into the 162 symbols of a WSPR transmission.
struct TTransmission {
  const char* Text;
  const char* Symbols;  // as wsprcode prints them under "Channel symbols", run together
};

// Every transmission of each station, the symbols from wsprcode of the wsjtx package: a plain
// message; prefixes of 1, 2 and 3 places (one of them all digits, whose value still fits in 15
// bits); a one-place and a two-digit suffix; a plain callsign with a 6-character locator;
// a callsign starting with a digit; the lowest and highest power.
TEST(WsprEncoding, SymbolsAsTheReferenceEncoderSendsThem) {
  // A plain callsign with a 4-character locator fits in one transmission. A prefix, a suffix or a
  // 6-character locator takes two: PJ4/K1ABC sends its full callsign and power first, then the
  // callsign in angle brackets, which goes out as a hash, with the locator FK52UD. G4JNT with
  // IO90IV sends IO90 in the first and all six characters in the second.
  const struct {
    const char* Call;
    const char* Locator;
    int PowerDbm;
    std::vector<TTransmission> Transmissions;
  } cases[] = {
      {"K1ABC",
       "FN42",
       37,
       {
           {"K1ABC FN42 37",
            "330020001020131222100323133220200032012322002232110233"
            "210221321222033030301210212032132003323032203020201023"
            "021112330231212221332000010320132222202332323320031222"},
       }},
      {"PJ4/K1ABC",
       "FK52UD",
       37,
       {
           {"PJ4/K1ABC 37",
            "310220001022131020100123131220220230030322022010130031"
            "010003323222013010301210032032112203323030223022021023"
            "001310310031230021332000010120112222222132323102011022"},
           {"<PJ4/K1ABC> FK52UD 37",
            "332022223002133202300303131220222012032300200010310013"
            "210203103000211010103230210010130021123032201202221203"
            "021310130211012201112222032122310020000310101100011202"},
       }},
      {"W/K1ABC",
       "FN42AX",
       7,
       {
           {"W/K1ABC 7",
            "310222221222131222100323133220220230030122022032110031"
            "230223301220033230321210012230112201323212203020021021"
            "003312310231210021132200032322112022222132323320013220"},
           {"<W/K1ABC> FN42AX 7",
            "312022203220333022302301113020202212230322202012112213"
            "032223121002031032323232230230130023303030221222223223"
            "201132130033010023112202212122112220200312321322211002"},
       }},
      {"999/K1ABC",
       "FN42AX",
       7,
       {
           {"999/K1ABC 7",
            "330020021220131220100101131022000030010120022212130033"
            "230223301022013232301010032030112201123030203222001023"
            "023112330233212021312000012320132202222132103300031020"},
           {"<999/K1ABC> FN42AX 7",
            "312222203020311022302103111222202210232320202012132013"
            "032201123002031212323030230030112021323230201222003223"
            "203132130233012021112202232122132220220312321302231000"},
       }},
      {"K1ABC/P",
       "FN42AX",
       33,
       {
           {"K1ABC/P 33",
            "310022001022131220120323133020000030012120022032130031"
            "030003323222013030321010012232130203103030223022001023"
            "021112330011230023332000030120132000202330123120013020"},
           {"<K1ABC/P> FN42AX 33",
            "312020203022331022302123113022202212210320202212132011"
            "032203103000011232303030030230132023103232201220003023"
            "223130130011012223312002232320132002220312301320233200"},
       }},
      {"K1ABC/12",
       "FN42AX",
       33,
       {
           {"K1ABC/12 33",
            "330020021020133222100321113022200232032120022212130231"
            "030003321222013030321210012230110203123030203022021023"
            "003112310031230223332202010322132020202130123120031020"},
           {"<K1ABC/12> FN42AX 33",
            "312222023022333020322303113020202212212120202012112211"
            "232023121002031210303032030030132023323212221220203223"
            "201132110031032223112002212120112022200312101120213202"},
       }},
      {"G4JNT",
       "IO90IV",
       30,
       {
           {"G4JNT IO90 30",
            "332200001222333022100121133220200030012100002012112033"
            "030201121020213010301012032010110221123012223200023201"
            "001112112031230003312222012120310022222130121320031222"},
           {"<G4JNT> IO90IV 30",
            "332202201222133002120103313000022212210122222030330213"
            "032003123202033210121010032012312201101232023000021223"
            "001312332211212201132022010120332000222132301300211220"},
       }},
      {"VK2ABC",
       "QF56",
       0,
       {
           {"VK2ABC QF56 0",
            "312202021000111020322303333222200210010322220210310211"
            "212221103022211212101232212032332221303210003200223201"
            "023112332231210001312222232120312220022330323322233002"},
       }},
      {"2E0XYZ",
       "IO91",
       60,
       {
           {"2E0XYZ IO91 60",
            "132222203000313222320121111022020010012322000230312211"
            "012201303002013030101030010230312221303210023202001023"
            "003310132013212023110000230302132222222110301322031000"},
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Call) + " " + c.Locator + " " + std::to_string(c.PowerDbm));
    std::string error;
    // Texts and Symbols run in parallel: entry i of both belongs to the same transmission, in the
    // order of sending.
    const auto messages = EncodeWspr(c.Call, c.Locator, c.PowerDbm, error);
    ASSERT_TRUE(messages) << error;
    // Both sizes are asserted before the loop, because it indexes Texts and Symbols by the number
    // of expected transmissions.
    ASSERT_EQ(messages->Texts.size(), c.Transmissions.size());
    ASSERT_EQ(messages->Symbols.size(), c.Transmissions.size());
    for (std::size_t i = 0; i < c.Transmissions.size(); ++i) {
      EXPECT_EQ(messages->Texts[i], c.Transmissions[i].Text);
      // A WSPR symbol is twice a data bit plus a fixed sync bit, so at any one place all the
      // reference strings are alike odd or alike even; each starts odd, odd, even, even. A digit
      // that is wrong by 2 therefore points to the data, and one that is wrong by 1 or 3 to the
      // sync bits.
      EXPECT_EQ(Digits(messages->Symbols[i]), c.Transmissions[i].Symbols)
          << c.Transmissions[i].Text;
    }
  }
}

// Callsigns and locators are typed in either case and sent in capitals.
TEST(WsprEncoding, SmallLettersCountAsCapitals) {
  std::string error;
  // A compound callsign is used so that the hash is covered too: it works on bytes, so hashing the
  // small letters would change the second transmission's symbols.
  const auto small = EncodeWspr("pj4/k1abc", "fk52ud", 37, error);
  const auto capitals = EncodeWspr("PJ4/K1ABC", "FK52UD", 37, error);
  ASSERT_TRUE(small && capitals);
  EXPECT_EQ(small->Texts, capitals->Texts);
  EXPECT_EQ(small->Symbols, capitals->Symbols);
}

// Compound stands for a callsign and a locator that are each accepted alone but not together, such
// as K1ABC/P with FN42.
enum class TField { Call, Locator, Power, Compound };

TEST(WsprEncoding, Refusals) {
  // Each row breaks one rule and keeps the other values good, so the expected message does not
  // hang on the order of the checks. That is why the bad compound callsigns come with the
  // 6-character FK52UD: with FK52 the locator could be refused as well.
  const struct {
    const char* Call;
    const char* Locator;
    // Powers run from 0 to 60 and end in 0, 3 or 7. 63 and -10 have a good last digit but are out
    // of range, while 5 is in range with a bad last digit.
    int PowerDbm;
    TField Field;  // which refusal, naming the value as given
  } cases[] = {
      {"", "FN42", 37, TField::Call},
      {"K1ABCD", "FN42", 37, TField::Call},   // three letters at most after the digit
      {"KA1ABCD", "FN42", 37, TField::Call},  // seven places
      {"KAB1C", "FN42", 37, TField::Call},    // no digit second or third
      {"K1A-C", "FN42", 37, TField::Call},
      {"K1 ABC", "FN42", 37, TField::Call},
      {"123", "FN42", 37, TField::Call},   // no letter
      {"K1A2", "FN42", 37, TField::Call},  // only letters after the digit
      {"PJ4/", "FK52UD", 37, TField::Call},
      {"/K1ABC", "FK52UD", 37, TField::Call},
      {"PJ4A/K1ABC", "FK52UD", 37, TField::Call},  // prefix of four places
      {"K1ABC/05", "FK52UD", 37, TField::Call},    // a number suffix starts at 10
      {"K1ABC/PP", "FK52UD", 37, TField::Call},
      {"PJ4/K1ABC/P", "FK52UD", 37, TField::Call},
      {"PJ4/KAB", "FK52UD", 37, TField::Call},  // the callsign after the prefix
      {"K1ABC", "", 37, TField::Locator},
      {"K1ABC", "FN4", 37, TField::Locator},
      {"K1ABC", "FN42A", 37, TField::Locator},
      {"K1ABC", "SN42", 37, TField::Locator},  // fields run A to R
      {"K1ABC", "FS42", 37, TField::Locator},
      {"K1ABC", "F042", 37, TField::Locator},
      {"K1ABC", "FNA2", 37, TField::Locator},
      {"K1ABC", "FN42AY", 37, TField::Locator},  // subsquares run A to X
      {"K1ABC", "FN42A1", 37, TField::Locator},
      {"K1ABC", "FN42", 61, TField::Power},
      {"K1ABC", "FN42", 63, TField::Power},
      {"K1ABC", "FN42", 5, TField::Power},
      {"K1ABC", "FN42", -3, TField::Power},
      {"K1ABC", "FN42", -10, TField::Power},
      {"PJ4/K1ABC", "FK52", 37, TField::Compound},
      {"K1ABC/P", "FN42", 37, TField::Compound},
  };
  // The loop below takes its expected text from this same function, so a changed wording would
  // pass there. Here the whole sentence is held fixed.
  EXPECT_EQ(WsprCompoundLocatorRefusal("PJ4/K1ABC", "FK52"),
            "WSPR needs a 6-character locator (line WL), not \"FK52\", with the callsign "
            "\"PJ4/K1ABC\", which has a prefix or suffix !");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Call + "' '" + c.Locator + "' " + std::to_string(c.PowerDbm));
    // Made anew for each row, so a message left by the row before cannot satisfy the comparison.
    std::string error;
    EXPECT_FALSE(EncodeWspr(c.Call, c.Locator, c.PowerDbm, error));
    // There is no default, so a value added to TField needs its own case here; without one its
    // rows would check only that encoding fails, not the message.
    switch (c.Field) {
      case TField::Call:
        // The message names the whole callsign as typed: for PJ4/KAB that is PJ4/KAB, though only
        // KAB is at fault.
        EXPECT_EQ(error, CallRefusal("WSPR", c.Call));
        break;
      case TField::Locator:
        EXPECT_EQ(error, LocatorRefusal("WSPR", c.Locator));
        break;
      case TField::Power:
        EXPECT_EQ(error, PowerRefusal("WSPR", std::to_string(c.PowerDbm)));
        break;
      case TField::Compound:
        EXPECT_EQ(error, WsprCompoundLocatorRefusal(c.Call, c.Locator));
        break;
    }
  }
}

// The callsigns above never reach past the first 12 bytes; these are the hash's own published
// check values, which do.
TEST(WsprHash, Lookup3CheckValues) {
  // With no bytes to mix, lookup3 returns its starting value, 0xdeadbeef plus length plus seed.
  // The next line's seed doubles that to 0x1bd5b7dde, which wraps in 32 bits to 0xbd5b7dde.
  EXPECT_EQ(Lookup3Hash("", 0), 0xdeadbeefu);
  EXPECT_EQ(Lookup3Hash("", 0xdeadbeef), 0xbd5b7ddeu);
  // These 30 bytes make two full blocks of 12 and a tail of 6, so both the block loop and the tail
  // are run. The next line changes only the seed, which has to change the result.
  EXPECT_EQ(Lookup3Hash("Four score and seven years ago", 0), 0x17770551u);
  EXPECT_EQ(Lookup3Hash("Four score and seven years ago", 1), 0xcd628161u);
}

}  // namespace
}  // namespace varnel
