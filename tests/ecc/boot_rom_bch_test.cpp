// The boot-ROM BCH code: the generator checked from its roots, and CalBootRomEcc against a
// plain bit-serial long division written here from the code's definition.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "BchCode.h"
#include "Monahans_BCH.h"
#include "ecc_bytes.h"
#include "rtos.h"

namespace {

using ecctest::Bytes;
using ecctest::random_bytes;
using Parity = std::array<u8, 30>;

constexpr int kData = 2080;
constexpr int kCodeBits = 16880;  // 2,080 x 8 message bits + 240 parity bits

Parity encode(const Bytes& d) {
  Parity p{};
  CalBootRomEcc(d.data(), p.data());
  return p;
}

const BCH& bch() {
  static const BCH b;
  return b;
}

// GF(2^15) by shift and add, independent of the code's tables.
u32 gf_mul(u32 a, u32 b) {
  u32 r = 0;
  for (int i = 0; i < 15; ++i) {
    if ((b >> i) & 1) r ^= a;
    a <<= 1;
    if (a & 0x8000) a ^= 0x8003;
  }
  return r;
}

u32 gf_pow_alpha(u32 e) {
  u32 r = 1;
  for (u32 i = 0; i < e; ++i) r = gf_mul(r, 2);
  return r;
}

// The codeword's parity by long division, one coefficient at a time: c(x) = m(x) x^240 with
// bit k of byte j at x^(16879 - 8j - k); r(x) = c(x) mod g(x); byte j of the parity holds
// x^(8j + 7 - k) in bit k.
Parity reference_parity(const Bytes& d) {
  const auto& g = bch().generator();
  std::vector<u8> c(kCodeBits, 0);
  for (int j = 0; j < kData; ++j)
    for (int k = 0; k < 8; ++k) c[kCodeBits - 1 - 8 * j - k] = (d[j] >> k) & 1;
  for (int i = kCodeBits - 1; i >= 240; --i)
    if (c[i])
      for (int n = 0; n <= 240; ++n) c[i - 240 + n] ^= static_cast<u8>(g[n]);
  Parity p{};
  for (int j = 0; j < 30; ++j)
    for (int k = 0; k < 8; ++k) p[j] |= static_cast<u8>(c[8 * j + 7 - k] << k);
  return p;
}

Parity hex(const std::string& s) {
  Parity p{};
  for (int i = 0; i < 30; ++i) p[i] = static_cast<u8>(std::stoul(s.substr(3 * i, 2), nullptr, 16));
  return p;
}

// ---------------------------------------------------------------------------------------------

TEST(BootRomBchGenerator, HasDegree240AndTheRootsAlpha1ToAlpha32) {
  const auto& g = bch().generator();
  int ones = 0;
  for (int c : g) {
    ASSERT_TRUE(c == 0 || c == 1);
    ones += c;
  }
  EXPECT_EQ(g[0], 1);
  EXPECT_EQ(g[240], 1);
  EXPECT_EQ(ones, 139);
  // Binary, degree 240 and vanishing at alpha^1..alpha^32 (16 cosets of 15 conjugates)
  // makes it the product of their minimal polynomials.
  for (u32 r = 1; r <= 32; ++r) {
    const u32 a = gf_pow_alpha(r);
    u32 v = 0, x = 1;
    for (int i = 0; i <= 240; ++i) {
      if (g[i]) v ^= x;
      x = gf_mul(x, a);
    }
    EXPECT_EQ(v, 0u) << "alpha^" << r;
  }
  EXPECT_EQ(rtos::debug_output().find("BCH constructor error!"), std::string::npos);
}

TEST(BootRomBchGenerator, EqualsTheGenericProductOfMinimalPolynomials) {
  const BchCode::GaloisField gf(15, 0x8003);
  const BchCode::Gf2Poly generic = BchCode::Generator(gf, 16);
  ASSERT_EQ(generic.size(), 241u);
  for (int i = 0; i <= 240; ++i) EXPECT_EQ(generic[i], bch().generator()[i]) << "x^" << i;
}

TEST(BootRomBchTables, FieldAndRootTables) {
  const auto& e = BCH::exp2IntConversionTable;
  EXPECT_EQ(e[0], 1);
  EXPECT_EQ(e[14], 16384);
  EXPECT_EQ(e[15], 3);
  EXPECT_EQ(e[16], 6);
  EXPECT_EQ(e[32767], 0);
  for (u32 i : {0u, 1u, 100u, 12345u, 32766u}) EXPECT_EQ(static_cast<u32>(e[i]), gf_pow_alpha(i)) << i;

  EXPECT_EQ(BCH::root[0], 1);
  EXPECT_EQ(BCH::root[14], 16384);
  EXPECT_EQ(BCH::root[15], 3);
  EXPECT_EQ(BCH::root[225], 31);
  std::vector<bool> seen(32767, false);
  for (int r : BCH::root) {
    EXPECT_FALSE(seen[r]) << r;
    seen[r] = true;
  }
}

TEST(BootRomBchTables, ExponentFormArithmetic) {
  const BCH& b = bch();
  EXPECT_EQ(b.multiply(32000, 1000), (32000 + 1000) % 32767);
  EXPECT_EQ(b.multiply(32767, 5), 32767);
  EXPECT_EQ(b.multiply(5, 32767), 32767);
  EXPECT_EQ(b.add(7, 7), 32767);      // x + x = 0
  EXPECT_EQ(b.add(7, 32767), 7);      // x + 0 = x
  EXPECT_EQ(b.add(0, 1), 15);         // 1 + alpha = alpha^15
  // (x + alpha)(x + alpha^2) = x^2 + alpha^16 x + alpha^3, as alpha + alpha^2 = alpha (1 + alpha).
  const int p[2] = {1, 0}, q[2] = {2, 0};
  int out[3];
  b.polyMult(p, 1, q, 1, out);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[1], 16);
  EXPECT_EQ(out[0], 3);
}

TEST(BootRomBchRemainder, FindRemainderGF2MatchesLongDivision) {
  const auto& g = bch().generator();
  const Bytes d = random_bytes(kData, 3);
  std::vector<int> msg(kCodeBits, 0);
  for (int j = 0; j < kData; ++j)
    for (int k = 0; k < 8; ++k) msg[kCodeBits - 1 - 8 * j - k] = (d[j] >> k) & 1;
  std::vector<int> rem(240);
  BCH::findRemainderGF2(msg.data(), kCodeBits - 1, g.data(), 240, rem.data());
  const Parity want = reference_parity(d);
  for (int i = 0; i < 240; ++i) EXPECT_EQ(rem[i], (want[i / 8] >> (7 - i % 8)) & 1) << "x^" << i;
}

// ---------------------------------------------------------------------------------------------

TEST(CalBootRomEcc, WorkedExamples) {
  EXPECT_EQ(encode(Bytes(kData, 0x00)), Parity{});
  Bytes abc(kData, 0x00);
  abc[0] = 0x61;
  abc[1] = 0x62;
  abc[2] = 0x63;
  EXPECT_EQ(encode(abc), hex("09 DB 07 89 4A 62 8D 34 47 F6 C2 4D CA 7B C3 3D ED C0 16 F7 30 46 FC 31 4F 67 7F 02 41 9B"));
}

TEST(CalBootRomEcc, MatchesBitSerialDivisionOnRandomData) {
  for (u32 seed = 1; seed <= 12; ++seed) {
    const Bytes d = random_bytes(kData, seed);
    EXPECT_EQ(encode(d), reference_parity(d)) << "seed " << seed;
  }
}

TEST(CalBootRomEcc, SingleMessageBitsAtBothEnds) {
  // Bit 7 of the last byte is x^240: its parity is x^240 mod g(x). Bit 0 of byte 0 is the
  // highest coefficient, x^16879.
  for (auto [byte, bit] : {std::pair{kData - 1, 7}, std::pair{kData - 1, 0}, std::pair{0, 0}, std::pair{0, 7},
                           std::pair{1039, 3}}) {
    Bytes d(kData, 0x00);
    d[byte] = static_cast<u8>(1u << bit);
    EXPECT_EQ(encode(d), reference_parity(d)) << "byte " << byte << " bit " << bit;
  }
  // x^240 mod g(x) = g(x) - x^240: the generator's low coefficients.
  Bytes d(kData, 0x00);
  d[kData - 1] = 0x80;
  const Parity p = encode(d);
  for (int i = 0; i < 240; ++i) EXPECT_EQ((p[i / 8] >> (7 - i % 8)) & 1, bch().generator()[i]) << "x^" << i;
}

TEST(CalBootRomEcc, IsLinearAndKeepsNoState) {
  const Bytes a = random_bytes(kData, 21), b = random_bytes(kData, 22);
  Bytes sum(kData);
  for (int i = 0; i < kData; ++i) sum[i] = a[i] ^ b[i];
  const Parity pa = encode(a), pb = encode(b), ps = encode(sum);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(ps[i], pa[i] ^ pb[i]);
  EXPECT_EQ(encode(a), pa);
  const Bytes erased(kData, 0xFF);
  EXPECT_EQ(encode(erased), reference_parity(erased));
}

}  // namespace
