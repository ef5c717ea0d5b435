// The generic BCH pieces: generators from minimal polynomials, and the table-driven
// remainder against a bit-serial shift register written here, on the codes that the
// schemes use (their published generators and check values).
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "BchCode.h"
#include "ecc_bytes.h"

namespace {

using BchCode::BitOrder;
using BchCode::Gf2Poly;
using ecctest::Bytes;
using ecctest::random_bytes;

// Reads two digits at every third position, so the bytes must be separated by exactly one
// character: "EE 94" gives 0xEE and 0x94.
Bytes hex(const std::string& s) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < s.size(); i += 3) b.push_back(static_cast<u8>(std::stoul(s.substr(i, 2), nullptr, 16)));
  return b;
}

// r(x) = m(x) x^d mod g(x) one message bit at a time: feedback = message bit XOR r(d-1),
// shift up, add g's low coefficients on feedback. Entry i = coefficient of x^i.
std::vector<u8> serial_remainder(const Gf2Poly& g, const Bytes& msg, BitOrder order) {
  const std::size_t d = g.size() - 1;
  std::vector<u8> r(d, 0);
  for (u8 byte : msg) {
    for (int q = 0; q < 8; ++q) {
      const int bit = order == BitOrder::LsbFirst ? (byte >> q) & 1 : (byte >> (7 - q)) & 1;
      const u8 feedback = static_cast<u8>(bit ^ r[d - 1]);
      // Runs from the top down because r[i] needs the old r[i - 1]. Going upwards would carry one
      // value through the whole register in a single step.
      for (std::size_t i = d - 1; i > 0; --i) r[i] = static_cast<u8>(r[i - 1] ^ (feedback & g[i]));
      r[0] = static_cast<u8>(feedback & g[0]);
    }
  }
  return r;
}

// W cannot be deduced from the nested Value type, so callers have to spell it out, as in
// coefficients<1>.
template <unsigned W>
std::vector<u8> coefficients(const typename BchCode::Remainder<W>::Value& v, unsigned d) {
  std::vector<u8> c(d);
  for (unsigned i = 0; i < d; ++i) c[i] = BchCode::Remainder<W>::Coefficient(v, i);
  return c;
}

// Coefficient x^(d-1) in bit 7 of byte 0, then downwards (the usual MSB-first packing).
std::vector<u8> msb_packed(const std::vector<u8>& r, std::size_t bytes) {
  // The buffer needs at least d bits, and bits beyond d stay 0. With d = 52 and 7 bytes, r[51]
  // lands in bit 7 of byte 0, r[0] in bit 4 of byte 6, and the low four bits of byte 6 are
  // padding.
  std::vector<u8> out(bytes, 0);
  const std::size_t d = r.size();
  for (std::size_t n = 0; n < d; ++n) out[n / 8] |= static_cast<u8>(r[d - 1 - n] << (7 - n % 8));
  return out;
}

// 64 bits reach degree 63 at most. Longer generators are therefore built by multiplication, by
// Generator or from text.
Gf2Poly gen_from_bits(u64 bits) { return BchCode::Gf2PolyFromBits(bits); }

// ---------------------------------------------------------------------------------------------

struct GeneratorCase {
  const char* name;
  unsigned m;
  u32 primitive;
  unsigned t;
  u64 bits;
};

void PrintTo(const GeneratorCase& c, std::ostream* os) { *os << c.name; }

class PublishedGenerator : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(PublishedGenerator, IsTheProductOfMinimalPolynomials) {
  const GeneratorCase& c = GetParam();
  const BchCode::GaloisField gf(c.m, c.primitive);
  EXPECT_EQ(BchCode::Generator(gf, c.t), gen_from_bits(c.bits));
}

// With t minimal polynomials of degree m the generator has degree m x t: 52 for the GF(2^13) cases
// and 56 for GF(2^14). The first and third cases differ only in the primitive polynomial, which is
// enough to change the generator.
INSTANTIATE_TEST_SUITE_P(
    Codes, PublishedGenerator,
    ::testing::Values(GeneratorCase{"gf13_t4", 13, 0x201B, 4, 0x14523043AB86ABull},
                      GeneratorCase{"gf14_t4", 14, 0x5803, 4, 0x1B98B3A06375B75ull},
                      GeneratorCase{"gf13_2e91_t4", 13, 0x2E91, 4, 0x1381A10BDA2D8Full}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BchGenerator, EightErrorsOverGf213) {
  const std::string text =
      "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";
  Gf2Poly want;
  // Coefficients are stored lowest power first, so the leftmost character is x^0. The 105
  // characters give degree 104 = 8 x 13.
  for (char ch : text) want.push_back(ch == '1');
  const BchCode::GaloisField gf(13, 0x201B);
  EXPECT_EQ(BchCode::Generator(gf, 8), want);
}

TEST(BchGenerator, MinimalPolynomialsAndFactorXPlusOne) {
  const BchCode::GaloisField gf(13, 0x201B);
  // The minimal polynomial of alpha is the primitive polynomial itself. Even powers need no check
  // of their own, as squaring keeps a root within the same coset.
  EXPECT_EQ(BchCode::MinimalPolynomial(gf, 1), gen_from_bits(0x201B));
  EXPECT_EQ(BchCode::MinimalPolynomial(gf, 3), gen_from_bits(0x26B1));
  EXPECT_EQ(BchCode::MinimalPolynomial(gf, 5), gen_from_bits(0x2993));
  EXPECT_EQ(BchCode::MinimalPolynomial(gf, 7), gen_from_bits(0x274F));
  // The extended four-error code: (x + 1) times the four-error generator.
  EXPECT_EQ(BchCode::Gf2PolyMultiply(gen_from_bits(0x3), BchCode::Generator(gf, 4)), gen_from_bits(0x3CF650C4FC8BFDull));
  // The coset of 1 is 1, 2, 4 and so on up to 4096. Doubling once more gives 8192, which is 1
  // modulo 8191, so it closes after 13 members.
  EXPECT_EQ(BchCode::CyclotomicCoset(gf, 1).size(), 13u);
}

// ---------------------------------------------------------------------------------------------
// The table-driven division against the shift register, for every register width.

template <unsigned W>
void expect_matches_serial(const Gf2Poly& g, BitOrder order, u32 seed) {
  static_assert(W >= 1);
  const BchCode::Remainder<W> division(g, order);
  ASSERT_EQ(division.Degree(), g.size() - 1);
  std::mt19937 rng(seed);
  // Covers the empty message, lengths on both sides of 8 bytes, and sector-sized and larger
  // messages, so that both block-wise and leftover bytes would be exercised.
  for (std::size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 512u, 521u, 528u, 2080u}) {
    const Bytes msg = random_bytes(len, static_cast<u32>(rng()));
    const auto want = serial_remainder(g, msg, order);
    EXPECT_EQ(coefficients<W>(division.Compute(msg.data(), msg.size()), division.Degree()), want) << "len " << len;
    // The same message fed in two pieces.
    typename BchCode::Remainder<W>::Register reg;
    // The cut lies in 0 to len - 1, so the first piece may be empty. An empty message is handled
    // apart because rng() % 0 is undefined.
    const std::size_t cut = len == 0 ? 0 : rng() % len;
    division.Update(reg, msg.data(), cut);
    division.Update(reg, msg.data() + cut, len - cut);
    EXPECT_EQ(coefficients<W>(division.Finish(reg), division.Degree()), want) << "len " << len << " cut " << cut;
  }
}

TEST(BchRemainder, MatchesShiftRegisterForEveryWidthAndBitOrder) {
  const BchCode::GaloisField gf13(13, 0x201B), gf15(15, 0x8003);
  const Gf2Poly g52 = BchCode::Generator(gf13, 4);
  const Gf2Poly g53 = gen_from_bits(0x3CF650C4FC8BFDull);
  // The division needs no particular code, so x^11 + 1 is multiplied in merely to raise the degree
  // from 53 to 64.
  const Gf2Poly g64 = BchCode::Gf2PolyMultiply(g53, gen_from_bits(0x801));  // degree 64
  const Gf2Poly g104 = BchCode::Generator(gf13, 8);
  const Gf2Poly g240 = BchCode::Generator(gf15, 16);
  for (BitOrder order : {BitOrder::LsbFirst, BitOrder::MsbFirst}) {
    SCOPED_TRACE(order == BitOrder::LsbFirst ? "lsb first" : "msb first");
    expect_matches_serial<1>(g52, order, 1);
    expect_matches_serial<1>(g53, order, 2);
    expect_matches_serial<1>(g64, order, 3);
    expect_matches_serial<2>(g104, order, 4);
    // The same degree-104 generator runs at two widths: the result must not depend on how much of
    // the register is left unused.
    expect_matches_serial<4>(g104, order, 5);
    expect_matches_serial<4>(g240, order, 6);
  }
}

// ---------------------------------------------------------------------------------------------
// Check values that the schemes' codes publish, through the generic division.

TEST(BchRemainder, FourErrorsOverGf214) {
  static const BchCode::Remainder<1> division(gen_from_bits(0x1B98B3A06375B75ull), BitOrder::MsbFirst);
  auto code = [&](const Bytes& msg) { return msb_packed(coefficients<1>(division.Compute(msg.data(), msg.size()), 56), 7); };
  Bytes zero_sector(512, 0x00);
  zero_sector.insert(zero_sector.end(), 9, 0xFF);
  // Leading zero bytes leave a zero register unchanged, so this value depends only on the nine FF
  // bytes at the end.
  EXPECT_EQ(code(zero_sector), hex("EE 94 23 4B A3 78 19"));
  EXPECT_EQ(code(Bytes(521, 0xFF)), hex("5A 5C A9 0D 3F 49 C0"));
  // An all-zero message gives zero parity, which shows that the division neither presets its
  // register nor inverts the result.
  EXPECT_EQ(code(Bytes(521, 0x00)), Bytes(7, 0x00));
}

TEST(BchRemainder, FourErrorsOverGf213LsbFirst) {
  // Parity bit k = r(51 - k) at byte k / 8, bit k % 8.
  static const BchCode::Remainder<1> division(gen_from_bits(0x14523043AB86ABull), BitOrder::LsbFirst);
  const Bytes erased(520, 0xFF);
  const auto r = coefficients<1>(division.Compute(erased.data(), erased.size()), 52);
  Bytes out(7, 0);
  // Parity goes out highest coefficient first but fills each byte from bit 0: r[51] is bit 0 of
  // byte 0 and r[0] is bit 3 of byte 6. The upper half of byte 6 stays 0, as in 0x0C.
  for (unsigned k = 0; k < 52; ++k) out[k / 8] |= static_cast<u8>(r[51 - k] << (k % 8));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), hex("26 20 98 1B 87 6E"));
  EXPECT_EQ(out[6], 0x0C);
}

TEST(BchRemainder, OtherFourErrorCodes) {
  static const BchCode::Remainder<1> mbbs(gen_from_bits(0x1381A10BDA2D8Full), BitOrder::MsbFirst);
  const Bytes ones(512, 0xFF);
  EXPECT_EQ(msb_packed(coefficients<1>(mbbs.Compute(ones.data(), ones.size()), 52), 8),
            hex("E6 AB A8 AE 6F 98 90 00"));

  static const BchCode::Remainder<1> extended(gen_from_bits(0x3CF650C4FC8BFDull), BitOrder::MsbFirst);
  const Bytes abc{0x61, 0x62, 0x63};
  // 53 coefficients fill six bytes and the top five bits of the seventh, so the low three bits of
  // the last byte are 0.
  EXPECT_EQ(msb_packed(coefficients<1>(extended.Compute(ones.data(), ones.size()), 53), 7), hex("D7 EC 33 C6 69 53 80"));
  EXPECT_EQ(msb_packed(coefficients<1>(extended.Compute(abc.data(), abc.size()), 53), 7), hex("86 94 10 26 25 40 C0"));
}

TEST(BchRemainder, EightErrorsOverGf213) {
  // A sector of 524 zero bytes is, complemented, a message of 524 bytes FF; its check bytes
  // P0..P12 (x^103 first) come out complemented and pair-swapped as 34 C6 10 DA ... FF 1D.
  const BchCode::GaloisField gf(13, 0x201B);
  static const BchCode::Remainder<2> division(BchCode::Generator(gf, 8), BitOrder::MsbFirst);
  const Bytes msg(524, 0xFF);
  Bytes p = msb_packed(coefficients<2>(division.Compute(msg.data(), msg.size()), 104), 13);
  for (auto& b : p) b = static_cast<u8>(~b);
  // Bytes trade places in pairs, and P12, which has no partner, is paired with a filler FF. P0 is
  // 0x39 before the complement and 0xC6 after it, and so appears second in the expected bytes.
  const Bytes out{p[1], p[0], p[3], p[2], p[5], p[4], p[7], p[6], p[9], p[8], p[11], p[10], 0xFF, p[12]};
  EXPECT_EQ(out, hex("34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D"));
}

}  // namespace
