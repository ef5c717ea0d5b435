// The two Reed-Solomon codes: the i.MX controller's code over GF(2^9) and RS-10 over
// GF(2^10) with its field class. Each against its worked examples and against long division
// (code_refs.h) of the message its definition forms, packed as its table says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NfcReedSolomon.h"
#include "Rs10Code.h"
#include "code_refs.h"
#include "rtos.h"

namespace {

using codetest::Bytes;
using codetest::Field;
using codetest::filled;
using codetest::hex;
using codetest::kGf9;
using codetest::ref_nfc;

using codetest::kGf10;
using codetest::ref_rs10;

// ---- references ----

Bytes nfc(const Bytes& page, int offset) {
  Bytes check(9, 0xEE);
  NfcReedSolomon::ComputeNFC_ECC_IMX35(page.data(), check.data(), offset);
  return check;
}

Bytes rs10(const Bytes& data) {
  Bytes check(10, 0xEE);
  Rs10::RS10_Encode(data.data(), check.data());
  return check;
}

// A sector of 512 bytes FF followed by the given spare bytes 0-6 (and FF up to 528).
Bytes table_sector(const std::string& spare) {
  Bytes s(528, 0xFF);
  const Bytes b = hex(spare);
  std::copy(b.begin(), b.end(), s.begin() + 512);
  return s;
}

// ---------------------------------------------------------------------------------------------

struct Example {
  const char* label;
  bool rs10;  // else the controller's code
  Bytes input;
  Bytes want;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.label; }

class ReedSolomonWorkedExample : public ::testing::TestWithParam<Example> {};

TEST_P(ReedSolomonWorkedExample, GivesThePublishedBytes) {
  const Example& e = GetParam();
  EXPECT_EQ(codetest::to_hex(e.rs10 ? rs10(e.input) : nfc(e.input, 0)), codetest::to_hex(e.want));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReedSolomonWorkedExample,
    ::testing::Values(Example{"nfc_erased", false, Bytes(528, 0xFF), Bytes(9, 0xFF)},
                      Example{"nfc_main_table", false, table_sector("42 62 74 30 01 FF FF"),
                              hex("C8 7C A1 AC F5 D9 62 B7 EB")},
                      Example{"nfc_mirror_table", false, table_sector("31 74 62 42 01 FF FF"),
                              hex("C8 2B 8B C6 30 9A EB 9B 35")},
                      Example{"rs10_zero", true, Bytes(512, 0x00), Bytes(10, 0x00)},
                      Example{"rs10_ones", true, Bytes(512, 0xFF), hex("3F 27 56 F5 29 D8 61 D9 9D 14")},
                      Example{"rs10_blocks_5_6_bad", true, filled(512, 0xFF, {{1, 0xC3}}),
                              hex("C2 DB A4 94 E4 8D CD 82 B9 BC")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NfcReedSolomon, MatchesLongDivisionOnRandomAndSingleBitSectors) {
  for (const Bytes& s : codetest::test_messages(528, 41)) ASSERT_EQ(nfc(s, 0), ref_nfc(s.data())) << codetest::to_hex(s);
  for (int k : {0, 518})
    for (int bit : {0, 7}) {
      const Bytes s = filled(528, 0xFF, {{static_cast<std::size_t>(k), static_cast<u8>(0xFF ^ (1u << bit))}});
      ASSERT_EQ(nfc(s, 0), ref_nfc(s.data())) << "byte " << k << " bit " << bit;
    }
}

// Byte 519 is taken as FF; only bytes 0-518 of the sector at the offset are read.
TEST(NfcReedSolomon, ReadsOnlyTheProtectedBytesAtTheOffset) {
  const Bytes page = codetest::random_bytes(2112, 7);
  const Bytes want = ref_nfc(page.data() + 528);
  for (u8 v : {u8{0x00}, u8{0x5A}, u8{0xFF}}) {
    Bytes p = page;
    p[528 + 519] = v;
    for (int i = 528 + 520; i < 2 * 528; ++i) p[i] = static_cast<u8>(v ^ i);
    EXPECT_EQ(nfc(p, 528), want);
  }
}

// The generator: logarithms 36, 427, 227, 130, 112, 121, 209, 400 of g0..g7.
TEST(NfcReedSolomon, GeneratorHasThePublishedLogarithms) {
  const std::vector<u32> g = codetest::rs_generator(kGf9, 8);
  const u32 logs[8] = {36, 427, 227, 130, 112, 121, 209, 400};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(kGf9.log_alpha(g[i]), logs[i]) << "g" << i;
  EXPECT_EQ(g[8], 1u);
}

// calc_spare packs r7 .. r0 as nine-bit fields from bit 0, inverted, into bytes 519-527
// (the bit table: 519 = r7 bits 0-7, 520 = r7 bit 8 and r6 bits 0-6, ..., 527 = r0 bits 1-8).
TEST(NfcReedSolomon, CalcSparePacksTheRegistersAsTheBitTableSays) {
  std::mt19937 rng(5);
  for (int n = 0; n < 50; ++n) {
    unsigned r[8];
    for (auto& x : r) x = rng() & 0x1FF;
    Bytes sector(528, 0x11);
    NfcReedSolomon::calc_spare(4, r, sector.data());
    Bytes want(9, 0);
    want[0] = static_cast<u8>(r[7]);
    want[1] = static_cast<u8>(r[7] >> 8 | r[6] << 1);
    want[2] = static_cast<u8>(r[6] >> 7 | r[5] << 2);
    want[3] = static_cast<u8>(r[5] >> 6 | r[4] << 3);
    want[4] = static_cast<u8>(r[4] >> 5 | r[3] << 4);
    want[5] = static_cast<u8>(r[3] >> 4 | r[2] << 5);
    want[6] = static_cast<u8>(r[2] >> 3 | r[1] << 6);
    want[7] = static_cast<u8>(r[1] >> 2 | r[0] << 7);
    want[8] = static_cast<u8>(r[0] >> 1);
    for (auto& b : want) b = static_cast<u8>(~b);
    ASSERT_EQ(Bytes(sector.begin() + 519, sector.end()), want);
    ASSERT_EQ(Bytes(sector.begin(), sector.begin() + 519), Bytes(519, 0x11));
  }
}

TEST(NfcReedSolomon, Imx25FormGivesTheSameBytesAndPrintsThem) {
  const Bytes s = table_sector("42 62 74 30 01 FF FF");
  Bytes check(9);
  NfcReedSolomon::ComputeNFC_ECC_IMX25(s.data(), check.data(), 0);
  EXPECT_EQ(check, hex("C8 7C A1 AC F5 D9 62 B7 EB"));
  EXPECT_NE(rtos::debug_output().find("ECC : C8 7C A1 AC F5 D9 62 B7 EB "), std::string::npos) << rtos::debug_output();
}

// ---------------------------------------------------------------------------------------------

TEST(Rs10, MatchesLongDivisionOnRandomAndSingleBitSectors) {
  for (const Bytes& d : codetest::test_messages(512, 43)) ASSERT_EQ(rs10(d), ref_rs10(d.data())) << codetest::to_hex(d);
}

TEST(Rs10, CheckAcceptsItsOwnBytesAndRejectsAnyChange) {
  Bytes sector = codetest::random_bytes(528, 9);
  const Bytes want = ref_rs10(sector.data());
  std::copy(want.begin(), want.end(), sector.begin() + 518);
  EXPECT_TRUE(Rs10::RS10_Check(sector.data()));
  for (std::size_t at : {std::size_t{0}, std::size_t{511}, std::size_t{518}, std::size_t{527}}) {
    Bytes bad = sector;
    bad[at] ^= 0x01;
    EXPECT_FALSE(Rs10::RS10_Check(bad.data())) << "byte " << at;
  }
  // Spare bytes 0-5 are not covered.
  Bytes spare = sector;
  for (int i = 512; i < 518; ++i) spare[i] ^= 0xFF;
  EXPECT_TRUE(Rs10::RS10_Check(spare.data()));
}

TEST(BinaryGaloisField, GeneratorPowersAndOrder) {
  codetest::CodeHost host;
  const BinaryGaloisField f(10, host.caller());
  EXPECT_EQ(f.m_dwPolynomial, 0x409u);
  EXPECT_EQ(f.m_dwPrimitive, 2u);
  EXPECT_EQ(f.m_dwSize, 1024u);
  for (u32 i : {0u, 1u, 9u, 10u, 11u, 500u, 1022u}) EXPECT_EQ(f.m_AlphaTo[i], kGf10.alpha_pow(i)) << i;
  EXPECT_EQ(f.m_AlphaTo[1023], 1);
  EXPECT_EQ(f.AlphaFromIndex(1023 + 36), f.m_AlphaTo[36]);

  // The product of the low 16 bits of a with b, reduced; small products come back as they are.
  EXPECT_EQ(f.Multiply(0x3, 0x5), 0xFu);
  EXPECT_EQ(f.Multiply(0x200, 0x2), 0x9u);  // x^10 = x^3 + 1
  EXPECT_EQ(f.Multiply(0x10000 | 0x3, 0x5), 0xFu);
  for (u32 a : {1u, 77u, 511u, 1023u})
    for (u32 b : {1u, 2u, 300u, 1000u}) EXPECT_EQ(f.Multiply(a, b), kGf10.mul(a, b)) << a << " " << b;

  EXPECT_EQ(BinaryGaloisField::Order(0), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(1), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(0x409), 10u);
  EXPECT_EQ(BinaryGaloisField::Order(0x80000000u), 31u);

  u32 g[9];
  Rs10::RS10_Generator(f, g);
  const u32 want[9] = {836, 587, 58, 928, 663, 323, 51, 510, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g[i], want[i]) << "g" << i;
  EXPECT_EQ(g[0], f.AlphaFromIndex(36));

  // Copies hold the same field.
  const BinaryGaloisField copy = f;
  EXPECT_EQ(copy.m_AlphaTo[700], f.m_AlphaTo[700]);
}

// The smaller degrees of the polynomial table make fields of their own size.
TEST(BinaryGaloisField, SmallerDegreesFromThePolynomialTable) {
  codetest::CodeHost host;
  const u32 polys[] = {0x7, 0xB, 0x13, 0x25, 0x43, 0x89, 0x11D, 0x211, 0x409};
  for (u32 m = 2; m <= 10; ++m) {
    const BinaryGaloisField f(m, host.caller());
    const Field ref{m, polys[m - 2]};
    EXPECT_EQ(f.m_dwPolynomial, ref.poly);
    EXPECT_EQ(f.m_dwSize, 1u << m);
    for (u32 i = 0; i + 1 < f.m_dwSize; ++i) ASSERT_EQ(f.m_AlphaTo[i], ref.alpha_pow(i)) << "m " << m << " i " << i;
    EXPECT_EQ(f.m_AlphaTo[f.m_dwSize - 1], 1);
  }
}

}  // namespace
