// The four BCH codes: the Plexana UBI code over GF(2^14), the MTK V310 code over GF(2^13)
// in place on a sector, the i.MX51 eight-error code and the MBBS code. Each against its
// worked examples and against a bit-serial division written from its own definition (bit
// order, inversion and packing included).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bch4Gf213Ecc.h"
#include "Bch4Gf214Ecc.h"
#include "Bch8Gf213Ecc.h"
#include "MbbsBch4Ecc.h"
#include "code_refs.h"

namespace {

using codetest::bch_remainder;
using codetest::bits_of;
using codetest::Bytes;
using codetest::filled;
using codetest::Gf2;
using codetest::hex;

const Gf2 kGf214 = codetest::poly_from_mask(0x1B98B3A06375B75ull);
const Gf2 kGf213 = codetest::poly_from_mask(0x14523043AB86ABull);
const Gf2 kMbbs = codetest::poly_from_mask(0x1381A10BDA2D8Full);
const Gf2 kGf213t8 = codetest::poly_from_text(
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001");

enum class Code { Plexana, MtkV310, Mx51, Mbbs };

const char* name_of(Code c) {
  switch (c) {
    case Code::Plexana: return "CalculateECC";
    case Code::MtkV310: return "make_ecc_512_4bit_v31";
    case Code::Mx51: return "ECC_Skip_MX51_14BYTE";
    case Code::Mbbs: return "BCH_4bits_m13";
  }
  return "?";
}

std::size_t input_bytes(Code c) {
  switch (c) {
    case Code::Plexana: return 521;
    case Code::MtkV310: return 528;  // the whole sector; bytes 520-527 are the output
    case Code::Mx51: return 524;
    case Code::Mbbs: return 512;
  }
  return 0;
}

// The code under test. The MTK code answers sector bytes 520-527 after the call.
Bytes run(Code c, const Bytes& in) {
  switch (c) {
    case Code::Plexana: {
      Bytes ecc(7, 0xEE);
      Bch4Gf214::CalculateECC(in.data(), ecc.data(), 14, 4224, 4168, 4, 521, 7);
      return ecc;
    }
    case Code::MtkV310: {
      Bytes sector = in;
      Bch4Gf213::make_ecc_512_4bit_v31(sector.data());
      EXPECT_TRUE(std::equal(in.begin(), in.begin() + 520, sector.begin())) << "the message changed";
      return Bytes(sector.begin() + 520, sector.end());
    }
    case Code::Mx51: {
      Bytes ecc(14, 0xEE);
      Bch8Gf213::ECC_Skip_MX51_14BYTE(in.data(), ecc.data());
      return ecc;
    }
    case Code::Mbbs: {
      Bytes ecc(8, 0xEE);
      MbbsBch4::BCH_4bits_m13(in.data(), ecc.data(), 512, 8);
      return ecc;
    }
  }
  return {};
}

// Coefficients x^(d-1) .. x^0 of r into bytes from bit 7 of byte 0 downwards.
Bytes msb_packed(const Gf2& r, std::size_t bytes) {
  Bytes out(bytes, 0);
  for (std::size_t n = 0; n < r.size(); ++n) out[n / 8] |= static_cast<u8>(r[r.size() - 1 - n] << (7 - n % 8));
  return out;
}

Bytes reference(Code c, const Bytes& in) {
  switch (c) {
    case Code::Plexana:
      // Bit 7 of byte 0 is x^4167; ecc byte 0 = r55..r48.
      return msb_packed(bch_remainder(bits_of(in, false), kGf214), 7);
    case Code::MtkV310: {
      // s(8i + j) = bit j of byte i, s(0) the highest; parity bit k = r(51 - k) at byte
      // 520 + k / 8, bit k % 8; bits 4-7 of 526 and byte 527 kept.
      const Gf2 r = bch_remainder(bits_of(Bytes(in.begin(), in.begin() + 520), true), kGf213);
      Bytes out{0, 0, 0, 0, 0, 0, static_cast<u8>(in[526] & 0xF0), in[527]};
      for (int k = 0; k < 52; ++k) out[k / 8] |= static_cast<u8>(r[51 - k] << (k % 8));
      return out;
    }
    case Code::Mx51: {
      // Pairs swapped, complemented, most significant bit first; P0..P12 complemented; the
      // sequence P0..P12 FF written pair by pair swapped.
      Bytes msg(524);
      for (std::size_t i = 0; i < 524; ++i) msg[i] = static_cast<u8>(~in[i ^ 1]);
      Bytes p = msb_packed(bch_remainder(bits_of(msg, false), kGf213t8), 13);
      for (auto& b : p) b = static_cast<u8>(~b);
      p.push_back(0xFF);
      Bytes out(14);
      for (std::size_t i = 0; i < 14; ++i) out[i] = p[i ^ 1];
      return out;
    }
    case Code::Mbbs:
      return msb_packed(bch_remainder(bits_of(in, false), kMbbs), 8);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------

struct Example {
  const char* label;
  Code code;
  Bytes input;
  Bytes want;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.label; }

class BchWorkedExample : public ::testing::TestWithParam<Example> {};

TEST_P(BchWorkedExample, GivesThePublishedBytes) {
  const Example& e = GetParam();
  ASSERT_EQ(e.input.size(), input_bytes(e.code));
  EXPECT_EQ(codetest::to_hex(run(e.code, e.input)), codetest::to_hex(e.want));
}

Bytes zero_sector_with_ff_spare() {
  Bytes d(521, 0xFF);
  std::fill(d.begin(), d.begin() + 512, 0x00);
  return d;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BchWorkedExample,
    ::testing::Values(
        Example{"plexana_zero_sector", Code::Plexana, zero_sector_with_ff_spare(), hex("EE 94 23 4B A3 78 19")},
        Example{"plexana_erased", Code::Plexana, Bytes(521, 0xFF), hex("5A 5C A9 0D 3F 49 C0")},
        Example{"plexana_zero", Code::Plexana, Bytes(521, 0x00), hex("00 00 00 00 00 00 00")},
        // Bytes 520-527 after the call; the high nibble of 526 and byte 527 kept.
        Example{"v310_zero_message", Code::MtkV310, Bytes(528, 0x00), hex("00 00 00 00 00 00 00 00")},
        Example{"v310_zero_message_ff_field", Code::MtkV310, filled(528, 0x00, {{520, 0xFF}, {523, 0xFF}, {526, 0xFF}, {527, 0xFF}}),
                hex("00 00 00 00 00 00 F0 FF")},
        Example{"v310_erased", Code::MtkV310, Bytes(528, 0xFF), hex("26 20 98 1B 87 6E FC FF")},
        Example{"mx51_erased", Code::Mx51, Bytes(524, 0xFF), Bytes(14, 0xFF)},
        Example{"mx51_zero", Code::Mx51, Bytes(524, 0x00), hex("34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D")},
        Example{"mbbs_zero", Code::Mbbs, Bytes(512, 0x00), hex("00 00 00 00 00 00 00 00")},
        Example{"mbbs_ones", Code::Mbbs, Bytes(512, 0xFF), hex("E6 AB A8 AE 6F 98 90 00")}),
    [](const auto& info) { return std::string(info.param.label); });

class BchAgainstReference : public ::testing::TestWithParam<Code> {};

TEST_P(BchAgainstReference, RandomAndSingleBitMessages) {
  const Code c = GetParam();
  const std::size_t n = input_bytes(c);
  std::vector<Bytes> messages = codetest::test_messages(n, static_cast<u32>(c) + 11);
  if (c == Code::MtkV310)  // the message ends at byte 519: single bits there too
    for (int bit : {0, 7}) messages.push_back(filled(n, 0x00, {{519, static_cast<u8>(1u << bit)}}));
  for (const Bytes& d : messages) ASSERT_EQ(codetest::to_hex(run(c, d)), codetest::to_hex(reference(c, d)));
}

INSTANTIATE_TEST_SUITE_P(Codes, BchAgainstReference,
                         ::testing::Values(Code::Plexana, Code::MtkV310, Code::Mx51, Code::Mbbs),
                         [](const auto& info) { return std::string(name_of(info.param)); });

// ---------------------------------------------------------------------------------------------
// The in-place rule of the MTK V310 sector: the parity covers bytes 0-519 and fills bytes
// 520-525 and the low nibble of 526; the high nibble of 526 and byte 527 are neither
// covered nor written.

TEST(MtkV310Sector, KeepsTheBitsBeyondTheParityField) {
  for (u32 seed = 1; seed <= 30; ++seed) {
    const Bytes base = codetest::random_bytes(528, seed);
    Bytes a = base;
    Bch4Gf213::make_ecc_512_4bit_v31(a.data());
    for (u8 high : {u8{0x00}, u8{0x50}, u8{0xF0}}) {
      for (u8 last : {u8{0x00}, u8{0x3C}, u8{0xFF}}) {
        Bytes b = base;
        b[526] = static_cast<u8>((b[526] & 0x0F) | high);
        b[527] = last;
        Bch4Gf213::make_ecc_512_4bit_v31(b.data());
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + 526, b.begin())) << "seed " << seed;
        ASSERT_EQ(b[526] & 0x0F, a[526] & 0x0F);
        ASSERT_EQ(b[526] & 0xF0, high);
        ASSERT_EQ(b[527], last);
      }
    }
  }
}

// The division cores that other schemes pack their own way, for every way of reading the
// message (bit order, bytes of each pair exchanged, complemented), against the shift register
// on the message so read; lengths with a tail shorter than eight bytes.
TEST(BchDivisionCores, FourAndEightErrorCodesInEveryReading) {
  for (unsigned mode = 0; mode < 8; ++mode) {
    const bool lsb = (mode & 1) != 0, swap = (mode & 2) != 0, invert = (mode & 4) != 0;
    const BchCode::BitOrder order = lsb ? BchCode::BitOrder::LsbFirst : BchCode::BitOrder::MsbFirst;
    SCOPED_TRACE("lsb " + std::to_string(lsb) + " swap " + std::to_string(swap) + " invert " + std::to_string(invert));
    for (std::size_t len : {std::size_t{520}, std::size_t{522}, std::size_t{524}}) {
      for (const Bytes& d : codetest::test_messages(len, 31 + mode, 10)) {
        Bytes read(len);
        for (std::size_t i = 0; i < len; ++i) read[i] = static_cast<u8>(d[swap ? i ^ 1 : i] ^ (invert ? 0xFF : 0x00));
        const u64 r4 = Bch4Gf213::Remainder(d.data(), len, order, {swap, invert});
        const Gf2 want4 = bch_remainder(bits_of(read, lsb), kGf213);
        for (int i = 0; i < 52; ++i) ASSERT_EQ(static_cast<int>((r4 >> i) & 1), want4[i]) << "x^" << i;
        ASSERT_EQ(r4 >> 52, 0u);

        const auto r8 = Bch8Gf213::Remainder(d.data(), len, order, {swap, invert});
        const Gf2 want8 = bch_remainder(bits_of(read, lsb), kGf213t8);
        for (int i = 0; i < 104; ++i) ASSERT_EQ(static_cast<int>((r8[i / 64] >> (i % 64)) & 1), want8[i]) << "x^" << i;
      }
    }
  }
}

// The eight-error generator as the code keeps it (a text, x^0 first) is the published
// 13-byte form, x^103 in bit 7 of the first byte, without the leading x^104.
TEST(BchDivisionCores, EightErrorGeneratorTextMatchesItsByteForm) {
  const Gf2 g = codetest::poly_from_text(Bch8Gf213::kGeneratorText);
  ASSERT_EQ(g.size(), 105u);
  EXPECT_EQ(g[104], 1);
  EXPECT_EQ(codetest::to_hex(msb_packed(Gf2(g.begin(), g.begin() + 104), 13)),
            codetest::to_hex(hex("15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23")));
}

// A wider check field than the code's 56 bits carries zero bits after them.
TEST(BchCheckFields, PlexanaFieldBeyondSevenBytesIsZero) {
  const Bytes d = codetest::random_bytes(521, 5);
  Bytes wide(9, 0xEE);
  Bch4Gf214::CalculateECC(d.data(), wide.data(), 14, 4224, 4168, 4, 521, 9);
  EXPECT_EQ(Bytes(wide.begin(), wide.begin() + 7), reference(Code::Plexana, d));
  EXPECT_EQ(wide[7], 0);
  EXPECT_EQ(wide[8], 0);
}

}  // namespace
