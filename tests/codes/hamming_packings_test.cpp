// The packings of the line-column Hamming code: the Monahans six-byte ECC, the MTK codes, the
// SmartMedia packing and the i.MX31 controller values. Each against its worked examples and
// against a reference that packs the parities of code_refs.h as the code's own table says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Imx31NfcHamming.h"
#include "Monahans6ByteEcc.h"
#include "MtkSpareLayout.h"
#include "SmartMediaEcc256.h"
#include "code_refs.h"

namespace {

using codetest::Bytes;
using codetest::filled;
using codetest::hex;
using codetest::LineColumn;
using codetest::line_column;
using codetest::pack_lsb_first;
using codetest::ref_compute256;
using codetest::ref_monahans;

// Runs each packing through two parameterised suites. A Packing value picks the message length in
// input_bytes, the call in run and the expected bytes in reference. One suite compares run with
// literal bytes from a table, the other compares run with reference on generated messages. The
// i.MX31 sector tests call the controller code directly and use reference to work out what the
// sector must hold. A new packing needs its case in both run and reference, because each returns
// an empty vector for a value it does not handle.
enum class Packing { Monahans1, Monahans2, GetECCVal, Ecc256, Ecc8, Compute256, Monahans23, Imx512, Imx3 };

// The names end up as gtest parameter suffixes, so they must be unique and keep to letters, digits
// and underscores.
const char* name_of(Packing p) {
  switch (p) {
    case Packing::Monahans1: return "Monahans6Byte_type1";
    case Packing::Monahans2: return "Monahans6Byte_type2";
    case Packing::GetECCVal: return "GetECCVal";
    case Packing::Ecc256: return "make_ecc_256_ECC2";
    case Packing::Ecc8: return "make_ecc_8_ECC2";
    case Packing::Compute256: return "Compute256";
    case Packing::Monahans23: return "ECC_Monahans_2_3BByte";
    case Packing::Imx512: return "make_ecc_512byte";
    case Packing::Imx3: return "make_ecc_3byte";
  }
  return "?";
}

// run hands over a bare pointer without a length, so a packing that does not take 512 bytes must
// be listed here rather than fall to the default.
std::size_t input_bytes(Packing p) {
  switch (p) {
    case Packing::Ecc256:
    case Packing::Compute256: return 256;
    case Packing::Ecc8: return 8;
    case Packing::Imx3: return 3;
    default: return 512;
  }
}

// The code under test; the i.MX31 values as the sector stores them (least significant byte
// first, three and two bytes).
Bytes run(Packing p, const Bytes& in) {
  Bytes out;
  switch (p) {
    case Packing::Monahans1:
    case Packing::Monahans2:
      // The output is sized before the call because the callee writes through a raw pointer; the
      // same holds for the other cases that pass out.data().
      out.resize(6);
      MonahansEcc::ECC_Monahans_6BYTE(in.data(), out.data(), p == Packing::Monahans1 ? 1 : 2);
      break;
    case Packing::GetECCVal:
      out.resize(4);
      MtkSpare::GetECCVal(in.data(), out.data());
      break;
    case Packing::Ecc256:
      out.resize(3);
      // The two make_ecc_*_ECC2 functions take the output first, the reverse of the other calls
      // here.
      MtkSpare::make_ecc_256_ECC2(out.data(), in.data());
      break;
    case Packing::Ecc8:
      out.resize(2);
      MtkSpare::make_ecc_8_ECC2(out.data(), in.data());
      break;
    case Packing::Compute256:
      out.resize(3);
      SmartMediaEcc::Compute256(in.data(), out.data());
      break;
    case Packing::Monahans23:
      out.resize(6);
      SmartMediaEcc::ECC_Monahans_2_3BByte(in.data(), out.data());
      break;
    case Packing::Imx512: {
      const u32 v = Imx31Hamming::make_ecc_512byte(in.data());
      // The three bytes taken below would drop bits 24-31 unseen, so they are checked first. It is
      // an EXPECT because gtest's ASSERT macros need a function that returns void.
      EXPECT_EQ(v >> 24, 0u);
      out = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16)};
      break;
    }
    case Packing::Imx3: {
      const u32 v = Imx31Hamming::make_ecc_3byte(in.data());
      // The value has ten bits: two line parities, six column parities and two more line parities.
      // The second byte therefore never exceeds 03.
      EXPECT_EQ(v >> 10, 0u);
      out = {static_cast<u8>(v), static_cast<u8>(v >> 8)};
      break;
    }
  }
  return out;
}

// ---- references, from each packing's table ----

Bytes reference(Packing p, const Bytes& d) {
  // Used by the two i.MX31 cases alone; the others hand the message to their own reference.
  const LineColumn c = line_column(d);
  switch (p) {
    case Packing::Monahans1: return ref_monahans(d, 1);
    case Packing::Monahans2: return ref_monahans(d, 2);
    case Packing::GetECCVal: return codetest::ref_get_ecc_val(d.data());
    case Packing::Ecc256: return codetest::ref_ecc256(d.data());
    case Packing::Ecc8: return codetest::ref_ecc8(d.data());
    case Packing::Compute256: return ref_compute256(d);
    case Packing::Monahans23: return codetest::ref_monahans_2_3(d.data());
    case Packing::Imx512: {
      std::vector<int> bits;
      // Bits 0-15 are lp[2] to lp[17], bits 16-21 the column parities, and lp[0] and lp[1] come
      // last in bits 22 and 23. All are inverted, so a message with even parities gives FF FF FF.
      // Moving a single set bit from byte 0 to byte 1 changes lp[0] and lp[1] alone: the top two
      // bits go from 10 to 01 and the last byte from AA to 6A.
      for (int n = 2; n <= 17; ++n) bits.push_back(!c.lp[n]);
      for (int n = 0; n < 6; ++n) bits.push_back(!c.cp[n]);
      bits.insert(bits.end(), {!c.lp[0], !c.lp[1]});
      return pack_lsb_first(bits, 3);
    }
    case Packing::Imx3: {
      // Three bytes need two address bits, hence lp[0] to lp[3]. For 00 00 80 the set bit is in
      // byte 2, so lp[0] and lp[3] are 1: bits 0-1 become 1, 0, the columns continue that pattern
      // to 55, and bits 8-9 become 0, 1, which is 02.
      std::vector<int> bits{!c.lp[2], !c.lp[3]};
      for (int n = 0; n < 6; ++n) bits.push_back(!c.cp[n]);
      bits.insert(bits.end(), {!c.lp[0], !c.lp[1]});
      return pack_lsb_first(bits, 2);
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------

struct Example {
  // Also the test's name suffix, so it must be unique within the table.
  const char* label;
  Packing packing;
  Bytes input;
  Bytes want;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Example.
void PrintTo(const Example& e, std::ostream* os) { *os << e.label; }

class HammingWorkedExample : public ::testing::TestWithParam<Example> {};

TEST_P(HammingWorkedExample, GivesThePublishedBytes) {
  const Example& e = GetParam();
  // Stops the test before run can read past a table input of the wrong length.
  ASSERT_EQ(e.input.size(), input_bytes(e.packing));
  EXPECT_EQ(codetest::to_hex(run(e.packing, e.input)), codetest::to_hex(e.want));
}

// Each parity covers an even number of bits, so all-zero and all-one messages must give the same
// code.
const Bytes kZero512(512, 0x00), kOnes512(512, 0xFF), kZero256(256, 0x00), kOnes256(256, 0xFF);

// monahans_1234_type1 and monahans_3412_type2 pin the difference between the two types: the same
// code comes from input with the bytes of the pair exchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, HammingWorkedExample,
    ::testing::Values(
        // Monahans six-byte ECC
        Example{"monahans_zero_type1", Packing::Monahans1, kZero512, hex("00 00 00 00 00 00")},
        Example{"monahans_zero_type2", Packing::Monahans2, kZero512, hex("00 00 00 00 00 00")},
        Example{"monahans_ones_type1", Packing::Monahans1, kOnes512, hex("00 00 00 00 00 00")},
        Example{"monahans_ones_type2", Packing::Monahans2, kOnes512, hex("00 00 00 00 00 00")},
        Example{"monahans_bit0_byte0", Packing::Monahans1, filled(512, 0, {{0, 0x01}}), hex("55 55 15 00 00 00")},
        Example{"monahans_bit1_byte0", Packing::Monahans1, filled(512, 0, {{0, 0x02}}), hex("AA AA 2A 00 00 00")},
        Example{"monahans_bit0_byte510", Packing::Monahans1, filled(512, 0, {{510, 0x01}}), hex("15 00 00 50 55 05")},
        Example{"monahans_1234_type1", Packing::Monahans1, filled(512, 0, {{0, 0x12}, {1, 0x34}}),
                hex("7C 55 55 0A 00 00")},
        Example{"monahans_3412_type2", Packing::Monahans2, filled(512, 0, {{0, 0x34}, {1, 0x12}}),
                hex("7C 55 55 0A 00 00")},
        Example{"monahans_bit0_byte1_type2", Packing::Monahans2, filled(512, 0, {{1, 0x01}}), hex("55 55 15 00 00 00")},
        // MTK codes
        Example{"geteccval_ones", Packing::GetECCVal, kOnes512, hex("00 00 00 00")},
        Example{"geteccval_zero", Packing::GetECCVal, kZero512, hex("00 00 00 00")},
        Example{"ecc256_ones", Packing::Ecc256, kOnes256, hex("7F F7 FF")},
        Example{"ecc256_zero", Packing::Ecc256, kZero256, hex("7F F7 FF")},
        Example{"ecc8_ones", Packing::Ecc8, Bytes(8, 0xFF), hex("7F 7F")},
        Example{"ecc8_zero", Packing::Ecc8, Bytes(8, 0x00), hex("7F 7F")},
        Example{"ecc8_bit0_byte0", Packing::Ecc8, filled(8, 0, {{0, 0x01}}), hex("00 7F")},
        Example{"ecc8_bit5_byte3", Packing::Ecc8, filled(8, 0, {{3, 0x20}}), hex("1D 62")},
        Example{"ecc8_bit7_byte7", Packing::Ecc8, filled(8, 0, {{7, 0x80}}), hex("3F 40")},
        // SmartMedia packing
        Example{"compute256_zero", Packing::Compute256, kZero256, hex("FF FF FF")},
        Example{"compute256_ones", Packing::Compute256, kOnes256, hex("FF FF FF")},
        Example{"compute256_first_01", Packing::Compute256, filled(256, 0, {{0, 0x01}}), hex("AA AA AB")},
        Example{"compute256_last_80", Packing::Compute256, filled(256, 0, {{255, 0x80}}), hex("55 55 57")},
        Example{"compute256_byte1_01", Packing::Compute256, filled(256, 0, {{1, 0x01}}), hex("AA A9 AB")},
        Example{"monahans23_byte1_01", Packing::Monahans23, filled(512, 0, {{1, 0x01}}), hex("AA AA AB FF FF FF")},
        // i.MX31 controller values
        Example{"imx512_zero", Packing::Imx512, kZero512, hex("FF FF FF")},
        Example{"imx512_ones", Packing::Imx512, kOnes512, hex("FF FF FF")},
        Example{"imx512_first_01", Packing::Imx512, filled(512, 0, {{0, 0x01}}), hex("AA AA AA")},
        Example{"imx512_last_80", Packing::Imx512, filled(512, 0, {{511, 0x80}}), hex("55 55 55")},
        Example{"imx512_byte1_01", Packing::Imx512, filled(512, 0, {{1, 0x01}}), hex("AA AA 6A")},
        Example{"imx3_zero", Packing::Imx3, Bytes(3, 0x00), hex("FF 03")},
        Example{"imx3_ones", Packing::Imx3, Bytes(3, 0xFF), hex("FF 03")},
        Example{"imx3_first_01", Packing::Imx3, hex("01 00 00"), hex("AA 02")},
        Example{"imx3_last_80", Packing::Imx3, hex("00 00 80"), hex("55 02")}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

class HammingAgainstReference : public ::testing::TestWithParam<Packing> {};

TEST_P(HammingAgainstReference, RandomAndSingleBitMessages) {
  const Packing p = GetParam();
  // The enumerator's position plus one gives each packing its own second argument; reordering
  // Packing changes these values.
  for (const Bytes& d : codetest::test_messages(input_bytes(p), static_cast<u32>(p) + 1, 300)) {
    // Kept to show that the code under test leaves its input unchanged, even if it writes through
    // the pointer it was given.
    const Bytes copy = d;
    ASSERT_EQ(codetest::to_hex(run(p, d)), codetest::to_hex(reference(p, d))) << codetest::to_hex(d);
    ASSERT_EQ(d, copy);
  }
}

// A packing missing from this list is not compared with its reference.
INSTANTIATE_TEST_SUITE_P(Packings, HammingAgainstReference,
                         ::testing::Values(Packing::Monahans1, Packing::Monahans2, Packing::GetECCVal, Packing::Ecc256,
                                           Packing::Ecc8, Packing::Compute256, Packing::Monahans23, Packing::Imx512,
                                           Packing::Imx3),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// The i.MX31 sector: the data value over bytes 0-511 at 518-520, the spare value over
// 512-514 at 521-522, and nothing else written.
TEST(Imx31Sector, StoresBothValuesAndNothingElse) {
  for (u32 seed = 1; seed <= 20; ++seed) {
    // Random content also fills 518-522, so a value that is not stored shows up as old bytes left
    // in place.
    Bytes sector = codetest::random_bytes(528, seed);
    // Taken before the call, since StoreSectorEcc works in place and the references need the
    // original bytes.
    const Bytes before = sector;
    Imx31Hamming::StoreSectorEcc(sector.data());
    const Bytes data_value = reference(Packing::Imx512, Bytes(before.begin(), before.begin() + 512));
    const Bytes spare_value = reference(Packing::Imx3, Bytes(before.begin() + 512, before.begin() + 515));
    ASSERT_EQ(data_value.size(), 3u);
    ASSERT_EQ(spare_value.size(), 2u);
    // Starting from the old sector makes the one comparison below cover both the stored values and
    // the untouched bytes 515-517 and 523-527.
    Bytes want = before;
    for (std::size_t i = 0; i < 3; ++i) want[518 + i] = data_value[i];
    for (std::size_t i = 0; i < 2; ++i) want[521 + i] = spare_value[i];
    ASSERT_EQ(sector, want) << "seed " << seed;
  }
}

TEST(Imx31Sector, ParityCodeSplitsTheByte) {
  for (u32 v : {0x00u, 0x01u, 0x80u, 0xA5u, 0xFEu, 0xFFu}) {
    // Elements 0-7 take the bits of the byte, lowest first, and element 8 their parity. The array
    // is not initialised, so parity_code has to fill all nine.
    u32 bits[9];
    Imx31Hamming::parity_code(static_cast<u8>(v), bits);
    u32 back = 0, ones = 0;
    for (int i = 0; i < 8; ++i) {
      // Checked before the bits are joined: a 2 in element 0 would otherwise pass for a set bit 1.
      ASSERT_LE(bits[i], 1u);
      back |= bits[i] << i;
      ones += bits[i];
    }
    EXPECT_EQ(back, v);
    // The parity is 1 for an odd count of ones: FE has seven and gives 1, A5 has four and gives 0.
    EXPECT_EQ(bits[8], ones % 2) << v;
  }
}

}  // namespace
