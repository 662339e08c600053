/*
 * Extends a 50-bit message to the 240 bits that go on air. A long division first yields a 24-bit
 * remainder, which is appended to the message; the 74 bits together then select, through a fixed
 * table, what each parity bit sums. The table's hex text is unpacked once into bit sets that later
 * calls share. Bit order ties the steps together: the message's bit 49 is element 0 in the
 * division, the table rows and the codeword alike, so changing it in one place breaks the others.
 */
#include "fst4w/Fst4wCode.h"

#include <bitset>

namespace varnel {

namespace {

// Also the table's declared length: a surplus row would not compile, but a lacking one would leave
// a null pointer for GeneratorRows to read.
constexpr int ParityBits = Fst4wCodewordBits - Fst4wCheckedBits;  // 166

// The generator of the code's parity: row i says which of the 74 checked bits (the message's
// first bit at the row's first, most significant, hex digit) parity bit i sums. Each row is 19
// hex digits, the last of which holds two bits. These are the code's published constants.
// clang-format off
constexpr const char* Generator[ParityBits] = {
    "de8b3201e3c59f55a14", "2e06d352ebc5b74c4fc", "2e16d6cf5a725c3244c", "84f5587edca6d777de4",
    "e152b1e2b5965093ecc", "244b4828a2ccf2b5f58", "5fbbaade810e123c730", "6b7e92a99a918df3d44",
    "bbcec6a63ab757a7278", "f5f3f0b89a21ceccdb0", "a248c5f1ec2bc816290", "c84bbad839a5fe76d0c",
    "ad724129bbf4c7f4570", "91adb56e7623a2575cc", "cbe995bdf156df2c9e4", "92ff6ea492c08c150e0",
    "c4ddbe5a02f6a933384", "d2e9befc131dc483858", "68567543d1eebcb080c", "21fa61d559f9baf6abc",
    "911c4fbbafc72e3db28", "7c0b534af4b7d583d50", "12ce371b90ee9dfe72c", "15a604148872e251ec4",
    "3a3c9f3eb0e0f96edc0", "705919ffb636f96b390", "43daaaa8163d6bc2bd4", "96e11ea798b74b10e98",
    "811150609c9dee8230c", "be713f85ab34380f4b0", "5a02c4abaaccb8f24c4", "67bdebb8863d04768cc",
    "5a449cd90c3dbdfe844", "9c7a54d1c4ef7418b84", "cd82fefaaf9cd28cd8c", "ca47e847fabb0054a38",
    "f0b30cef6aab9e37f98", "d948d912fbcc1708710", "cce1a7b355053d98270", "4cf227c225a9063dd48",
    "2db92612e9ba1418e24", "3d215c04c762c3d6a28", "77de65500b5624ceb0c", "fd1a1df99ded2fb9d88",
    "2a19392c71438410fb8", "a9b486a9d26ed579754", "b698d244ac78d97a498", "3d7975b74d727a5e704",
    "38094225a2bce0e1940", "3d3e58fae40fac342b0", "7732e839a066e337714", "69356c082b7753a47b0",
    "3e868a55dc403a802ac", "a0157a14a6bf7fdbbcc", "1ab628e11a7ab4a7c44", "9da3a2247d7449052f4",
    "199a8a7b114816b97f4", "b1c5cde2542061704cc", "432fa8d3a153eafbdc8", "c4ece7e400d8a89c448",
    "316ecf74e4b983f007c", "6a14fa8e713bb5e8adc", "da4b957ded8374e3640", "0a804dba7c7e4533300",
    "52c342ed033f86580e0", "1667da8d6fcf4272470", "da2f7038d550fa88d8c", "685bcbab1d9dd2c2a44",
    "4c93008b3156b3636bc", "726998d6327ac797c3c", "44ece7e400d8a8dc448", "01f9add00dfe823a948",
    "dbb95f5ce9e371ad720", "fc746ee5c76827a8728", "b25408029506467f4b4", "9b5c9219e21126b7cf8",
    "39ae9f48ba9d1a24f04", "7de2699623eb507f938", "b9c6e903ee91dd32934", "397510d2c6cb5e81de8",
    "20157a14aebf7fdbbec", "067f76ea5817a465980", "9248f3cea0869feb994", "23cde2678004ebe5f80",
    "5b81fe6848f58e3cfa8", "a9099ace96bff092904", "4afa4b0802b33215438", "f4f740396b030360858",
    "fc613f77a35ee1163b8", "1a4dc27d7e8cc835ff4", "e9b056f153b39def7ec", "b62eb777a2f953c7efc",
    "388ae4de514b62d238c", "891529af40e85317160", "474f1afeb724dbd2ba8", "11d70880fd88fdd307c",
    "29f26a3acb76e6a517c", "df3e902ff9cadcf776c", "e3c42da8445965c09f0", "ce277a6aeccc316dc58",
    "4d7841fb71543abd9b8", "e63230d2d465fb44750", "b6e11fa798b74b14e98", "05f189d37c5616547b4",
    "ebdb51a81d1e883baa8", "bf5bc736663bcd53ae0", "2f8d1cc0936142c08fc", "436b22fc36d917b6928",
    "044b482822ccf2b5f58", "37b2e839a066e3b7714", "2a9b4b765c581f0c51c", "10a7d44cecf8e6628dc",
    "ad95f02df6d5502dd4c", "bbd34f8afd63deaf564", "cabddfeb01fce632788", "66b57babeedd6124114",
    "7813e0454fbd462be8c", "b6105ed6f01ea621d04", "9f68bbcec679d1c088c", "673da96e414fc7a0f40",
    "5568adb935e11084abc", "f6dd308de5e5c4f6fb0", "3b49e80d40ae596c7b4", "a3cde2478004ebe5f80",
    "dd8e4f309e919d5ed94", "5a4020d387757d7bc28", "64f9e02ae32362a255c", "630d5942d392334b0dc",
    "0bd7e9f4229b2dee210", "bca549a9467d3a2550c", "2fef7b1f578c5e28d04", "f35e0fdda1be4b3b35c",
    "69ed575e7cc537d2394", "7dfdcfbfd5ef3093680", "b3b2921af97f251d328", "5622d0fe90363522364",
    "fcd4fc7fa04a69d2ac4", "1119ea451502ed9ab34", "970ee777ec969a41754", "688d14f8afec76783dc",
    "4d0b8a1028578407420", "d3d2138d9fa268da3e8", "df1bdbff898e006394c", "8ac478a916bb0b77684",
    "93881997428e2c17a94", "4aa510e746245e90c08", "e00cb8543f85a5d58b8", "9100d8eb74031073044",
    "38710e4235bd1e4003c", "6aef311cac4c4dccfd4", "58430f577f51c36b3e0", "12082fa5d4268a95b4c",
    "7a7435a0aca071e64d0", "cd8250ebadc95de15b0", "debad40c852e99d64dc", "4e6caa5e7c86efef748",
    "a5d4cbb97e726e3c580", "7e3a0a2c73ef8553640", "b60bfc2fd2bd8f530dc", "32dbef097a5f84b0318",
    "4cc7c1cf434300be380", "896840945be8eabf7f0", "36c9b10ec694819a0a0", "349f46a799ef95a47c8",
    "9bdcd4ce2563e560b74", "b19fcd7111a335c52ec",
};
// clang-format on

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// The rows as bit sets over the 74 checked bits, bit 0 the first sent.
std::array<std::bitset<Fst4wCheckedBits>, ParityBits> GeneratorRows() {
  std::array<std::bitset<Fst4wCheckedBits>, ParityBits> rows{};
  // Four bits come from each hex digit, the highest first: bit / 4 picks the digit and 3 - bit % 4
  // the shift. Row 0 starts with "d", 1101 in binary, so its bits 0, 1 and 3 are set and bit 2
  // stays clear. Bits 72 and 73 come from the upper half of the 19th digit, and its lower two bits
  // are never read.
  for (int i = 0; i < ParityBits; ++i)
    for (int bit = 0; bit < Fst4wCheckedBits; ++bit)
      if ((HexValue(Generator[i][bit / 4]) >> (3 - bit % 4)) & 1) rows[i].set(bit);
  return rows;
}

}  // namespace

// Bits of packedMessage above bit 49 are not read, here or in Fst4wCodeword. A message of 0 gives
// a remainder of 0.
std::uint32_t Fst4wCrc24(std::uint64_t packedMessage) {
  constexpr std::uint32_t Polynomial = 0x100065B;
  // Long division, one bit shifted in at a time, the message's first bit first, then 24 zeros.
  std::uint32_t remainder = 0;
  for (int i = 0; i < Fst4wMessageBits + 24; ++i) {
    // The narrowing to 32 bits drops high bits of the shifted message, which does no harm because
    // only the lowest bit is kept.
    const std::uint32_t bit =
        i < Fst4wMessageBits
            ? static_cast<std::uint32_t>(packedMessage >> (Fst4wMessageBits - 1 - i)) & 1
            : 0;
    remainder = (remainder << 1) | bit;
    // The remainder is below 2^24 before each shift, so bit 24 is the only one that can overflow,
    // and the polynomial's own top bit clears it. For the message 1, the lone bit reaches bit 24
    // on the last step and leaves 0x65B.
    if (remainder & (1u << 24)) remainder ^= Polynomial;
  }
  return remainder;
}

std::array<std::uint8_t, Fst4wCodewordBits> Fst4wCodeword(std::uint64_t packedMessage) {
  // Built on the first call and kept, since unpacking tests 166 x 74 bits; the language makes this
  // initialisation safe between threads.
  static const auto rows = GeneratorRows();
  std::bitset<Fst4wCheckedBits> checked;
  const std::uint32_t crc = Fst4wCrc24(packedMessage);
  for (int i = 0; i < Fst4wMessageBits; ++i)
    checked[i] = (packedMessage >> (Fst4wMessageBits - 1 - i)) & 1;
  // The CRC's bit 23 goes to element 50 and its bit 0 to element 73, the order in which the
  // division produced them.
  for (int i = 0; i < 24; ++i) checked[Fst4wMessageBits + i] = (crc >> (23 - i)) & 1;
  std::array<std::uint8_t, Fst4wCodewordBits> codeword{};
  for (int i = 0; i < Fst4wCheckedBits; ++i) codeword[i] = checked[i];
  // The AND keeps the checked bits that row i names, and the lowest bit of their count is their
  // sum modulo 2. For the message 1, elements 49, 63, 64, 67, 69, 70, 72 and 73 are set; row 0
  // shares 63, 64 and 73 with them, an odd count, so codeword[74] is 1.
  for (int i = 0; i < ParityBits; ++i)
    codeword[Fst4wCheckedBits + i] = static_cast<std::uint8_t>((rows[i] & checked).count() & 1);
  return codeword;
}

}  // namespace varnel
