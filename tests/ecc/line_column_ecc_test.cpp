// The line-column Hamming code: its parities against a byte-by-byte reader of the code's
// definition, the framework's two packings on the worked examples, and the single-bit
// property on which every reader of the code relies.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <bit>
#include <random>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "BadBlockMgr_Ecc.h"
#include "LineColumnEcc.h"
#include "ecc_bytes.h"

namespace {

using ecctest::Bytes;
using ecctest::random_bytes;

// The parities straight from their definition, one data bit at a time.
struct Reference {
  u32 lp = 0;  // bit n = LP(n)
  u32 cp = 0;  // bit n = CP(n)
  u32 even = 0;
  u32 odd = 0;
};

Reference reference(const Bytes& d) {
  unsigned index_bits = 0;
  while ((std::size_t{1} << index_bits) < d.size()) ++index_bits;
  // Column groups of CP0..CP5: the bit positions each covers.
  static const std::array<std::array<int, 4>, 6> columns = {
      {{0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}}};
  Reference r;
  for (std::size_t i = 0; i < d.size(); ++i) {
    for (int j = 0; j < 8; ++j) {
      if (!((d[i] >> j) & 1)) continue;
      for (unsigned k = 0; k < index_bits; ++k) r.lp ^= 1u << (2 * k + ((i >> k) & 1));
      for (int c = 0; c < 6; ++c)
        for (int pos : columns[c])
          if (pos == j) r.cp ^= 1u << c;
      const std::size_t t = 8 * i + j;
      for (unsigned n = 0; n < 3 + index_bits; ++n) {
        if ((t >> n) & 1)
          r.odd ^= 1u << n;
        else
          r.even ^= 1u << n;
      }
    }
  }
  return r;
}

std::array<u8, 3> eccgen3(const Bytes& d, bool invert) {
  BadBlockMgr::EccGen3(d.data(), invert);
  return {BadBlockMgr::ecc_gen[0], BadBlockMgr::ecc_gen[1], BadBlockMgr::ecc_gen[2]};
}

std::array<u8, 3> ecc512(const Bytes& d) {
  BadBlockMgr::make_ecc_512(d.data());
  return {BadBlockMgr::ecc_gen[0], BadBlockMgr::ecc_gen[1], BadBlockMgr::ecc_gen[2]};
}

u32 bits24(const std::array<u8, 3>& e) { return e[0] | e[1] << 8 | e[2] << 16; }

// ---------------------------------------------------------------------------------------------
// The parities of any block length, against the definition.

class ParitiesMatchDefinition : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ParitiesMatchDefinition, OnRandomData) {
  const std::size_t n = GetParam();
  for (u32 seed = 1; seed <= 8; ++seed) {
    const Bytes d = random_bytes(n, seed * 7919 + static_cast<u32>(n));
    const Reference want = reference(d);
    const LineColumnEcc::Parities got = LineColumnEcc::Compute(d.data(), d.size());
    SCOPED_TRACE("bytes " + std::to_string(n) + " seed " + std::to_string(seed));
    EXPECT_EQ(got.LineParities(), want.lp);
    EXPECT_EQ(got.ColumnParities(), want.cp);
    EXPECT_EQ(got.EvenWord(), want.even);
    EXPECT_EQ(got.OddWord(), want.odd);
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(got.CP(k), ((want.cp >> k) & 1) != 0);
  }
}

// Powers of two that the schemes use, and lengths with a partial last 64-byte group.
INSTANTIATE_TEST_SUITE_P(Lengths, ParitiesMatchDefinition,
                         ::testing::Values(1, 3, 4, 8, 63, 64, 100, 128, 256, 512, 513, 1000, 2048),
                         [](const auto& info) { return "bytes" + std::to_string(info.param); });

TEST(LineColumnParities, AllZeroAndAllOnesHaveNoParity) {
  for (std::size_t n : {256u, 512u}) {
    for (u8 fill : {u8{0x00}, u8{0xFF}}) {
      const Bytes d(n, fill);
      const LineColumnEcc::Parities p = LineColumnEcc::Compute(d.data(), d.size());
      EXPECT_EQ(p.LineParities(), 0u);
      EXPECT_EQ(p.ColumnParities(), 0u);
      EXPECT_EQ(p.EvenWord(), 0u);
      EXPECT_EQ(p.OddWord(), 0u);
      EXPECT_EQ(p.index_bits, n == 256 ? 8u : 9u);
    }
  }
}

// Later packings are shuffles of these parities; a few of their published values pin the
// bit numbering (a 24-bit check word: LP in bits 0.., CP0..CP5 in bits 16..21; the 256-byte
// SmartMedia form: LP8..LP15, LP0..LP7, CP0..CP5 above two 1 bits, all inverted).
TEST(LineColumnParities, PublishedShortAndSmartMediaValues) {
  auto check_word = [](const Bytes& d) {
    const auto p = LineColumnEcc::Compute(d.data(), d.size());
    return p.LineParities() | p.ColumnParities() << 16;
  };
  EXPECT_EQ(check_word({0x00, 0x00, 0x00, 0x01}), 0x0015000Au);
  EXPECT_EQ(check_word({0x12, 0x34, 0x56, 0x78}), 0x001A0006u);

  auto smart_media = [](const Bytes& d) {
    const auto p = LineColumnEcc::Compute(d.data(), d.size());
    const u32 lp = p.LineParities();
    return std::array<u8, 3>{static_cast<u8>(~(lp >> 8)), static_cast<u8>(~lp),
                             static_cast<u8>(~(p.ColumnParities() << 2))};
  };
  Bytes first(256, 0x00), last(256, 0x00);
  first[0] = 0x01;
  last[255] = 0x80;
  EXPECT_EQ(smart_media(first), (std::array<u8, 3>{0xAA, 0xAA, 0xAB}));
  EXPECT_EQ(smart_media(last), (std::array<u8, 3>{0x55, 0x55, 0x57}));
}

// ---------------------------------------------------------------------------------------------
// The framework's packings on the worked examples.

struct Example {
  const char* name;
  Bytes data;
  std::array<u8, 3> eccgen3;
  std::array<u8, 3> eccgen3_inverted;
  std::array<u8, 3> make_ecc_512;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

Bytes with_prefix(std::initializer_list<u8> head) {
  Bytes d(512, 0x00);
  std::copy(head.begin(), head.end(), d.begin());
  return d;
}

class WorkedExample : public ::testing::TestWithParam<Example> {};

TEST_P(WorkedExample, BothPackings) {
  const Example& e = GetParam();
  EXPECT_EQ(eccgen3(e.data, false), e.eccgen3);
  EXPECT_EQ(eccgen3(e.data, true), e.eccgen3_inverted);
  EXPECT_EQ(ecc512(e.data), e.make_ecc_512);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, WorkedExample,
    ::testing::Values(Example{"zeros", Bytes(512, 0x00), {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
                      Example{"erased", Bytes(512, 0xFF), {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
                      Example{"abc", with_prefix({0x61, 0x62, 0x63}), {0x03, 0x00, 0x3C}, {0xFC, 0xFF, 0xC3},
                              {0x03, 0x00, 0x3C}},
                      Example{"bit0_of_byte1", with_prefix({0x00, 0x01}), {0x56, 0x55, 0x55}, {0xA9, 0xAA, 0xAA},
                              {0x59, 0x55, 0x55}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameworkPackings, PackingsDifferOnlyInTheFirstFourLineParities) {
  for (u32 seed = 1; seed <= 50; ++seed) {
    const Bytes d = random_bytes(512, seed);
    const auto a = eccgen3(d, false);
    const auto b = ecc512(d);
    const auto inv = eccgen3(d, true);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], b[2]);
    EXPECT_EQ(a[0] & 0xF0, b[0] & 0xF0);
    // bit 0 = LP1, bit 1 = LP0, bit 2 = LP3, bit 3 = LP2 in the make_ecc_512 byte 0.
    EXPECT_EQ((b[0] >> 1) & 1, a[0] & 1);
    EXPECT_EQ(b[0] & 1, (a[0] >> 1) & 1);
    EXPECT_EQ((b[0] >> 3) & 1, (a[0] >> 2) & 1);
    EXPECT_EQ((b[0] >> 2) & 1, (a[0] >> 3) & 1);
    EXPECT_EQ(bits24(inv), bits24(a) ^ 0xFFFFFFu);
  }
}

TEST(FrameworkPackings, InputIsNotChanged) {
  Bytes d = random_bytes(512, 99);
  const Bytes copy = d;
  ecc512(d);
  eccgen3(d, true);
  EXPECT_EQ(d, copy);
}

// ---------------------------------------------------------------------------------------------
// One flipped data bit (byte i, bit j) flips LP(2k + bit k of i) for every k and
// CP(2n + bit n of j) for n = 0, 1, 2, and nothing else.

u32 eccgen3_flip_mask(unsigned i, unsigned j) {
  u32 m = 0;
  for (unsigned k = 0; k < 9; ++k) m |= 1u << (2 * k + ((i >> k) & 1));
  for (unsigned n = 0; n < 3; ++n) m |= 1u << (18 + 2 * n + ((j >> n) & 1));
  return m;
}

u32 make_ecc_512_mask(u32 eccgen3_mask) {
  return (eccgen3_mask & ~0x0Fu) | (eccgen3_mask & 0x05) << 1 | (eccgen3_mask & 0x0A) >> 1;
}

TEST(SingleBitFlip, EveryBitOf512BytesFlipsItsTwelveParities) {
  for (u32 seed : {1u, 2u, 3u}) {
    Bytes d = random_bytes(512, seed);
    const u32 base = bits24(eccgen3(d, false));
    const u32 base_inv = bits24(eccgen3(d, true));
    const u32 base_512 = bits24(ecc512(d));
    for (unsigned i = 0; i < 512; ++i) {
      for (unsigned j = 0; j < 8; ++j) {
        d[i] ^= static_cast<u8>(1u << j);
        const u32 want = eccgen3_flip_mask(i, j);
        const u32 diff = bits24(eccgen3(d, false)) ^ base;
        ASSERT_EQ(diff, want) << "byte " << i << " bit " << j << " seed " << seed;
        ASSERT_EQ(std::popcount(diff), 12);
        ASSERT_EQ(bits24(eccgen3(d, true)) ^ base_inv, want) << "byte " << i << " bit " << j;
        ASSERT_EQ(bits24(ecc512(d)) ^ base_512, make_ecc_512_mask(want)) << "byte " << i << " bit " << j;
        d[i] ^= static_cast<u8>(1u << j);
      }
    }
  }
}

TEST(SingleBitFlip, EveryBitOf256BytesFlipsItsParitiesAndOneBitOfEachWord) {
  Bytes d = random_bytes(256, 77);
  const auto base = LineColumnEcc::Compute(d.data(), d.size());
  for (unsigned i = 0; i < 256; ++i) {
    for (unsigned j = 0; j < 8; ++j) {
      d[i] ^= static_cast<u8>(1u << j);
      const auto p = LineColumnEcc::Compute(d.data(), d.size());
      u32 lp = 0, cp = 0;
      for (unsigned k = 0; k < 8; ++k) lp |= 1u << (2 * k + ((i >> k) & 1));
      for (unsigned n = 0; n < 3; ++n) cp |= 1u << (2 * n + ((j >> n) & 1));
      ASSERT_EQ(p.LineParities() ^ base.LineParities(), lp) << "byte " << i << " bit " << j;
      ASSERT_EQ(p.ColumnParities() ^ base.ColumnParities(), cp) << "byte " << i << " bit " << j;
      // Bit index t = 8i + j: the odd word flips where t has a 1, the even word where a 0.
      const u32 t = 8 * i + j;
      ASSERT_EQ(p.OddWord() ^ base.OddWord(), t);
      ASSERT_EQ(p.EvenWord() ^ base.EvenWord(), ~t & 0x7FFu);
      d[i] ^= static_cast<u8>(1u << j);
    }
  }
}

TEST(SingleBitFlip, TwoFlippedBitsNeverLookLikeOne) {
  // A reader accepts a difference as a single-bit error only when each pair differs in
  // exactly one bit; two flips in different bytes or positions always break a pair.
  Bytes d = random_bytes(512, 5);
  const u32 base = bits24(eccgen3(d, false));
  std::mt19937 rng(11);
  for (int n = 0; n < 2000; ++n) {
    const unsigned a = rng() % 4096, b = rng() % 4096;
    if (a == b) continue;
    d[a / 8] ^= static_cast<u8>(1u << (a % 8));
    d[b / 8] ^= static_cast<u8>(1u << (b % 8));
    const u32 diff = bits24(eccgen3(d, false)) ^ base;
    bool single = true;
    for (unsigned pair = 0; pair < 12; ++pair) single = single && ((diff >> (2 * pair)) & 3) != 0 && ((diff >> (2 * pair)) & 3) != 3;
    EXPECT_FALSE(single) << a << " " << b;
    d[a / 8] ^= static_cast<u8>(1u << (a % 8));
    d[b / 8] ^= static_cast<u8>(1u << (b % 8));
  }
}

// ---------------------------------------------------------------------------------------------
// The even/odd parity words of every power-of-two block size. Bit n of the odd word is the
// parity of the data bits whose index t = 8 x byte + bit has bit n set, bit n of the even
// word of those whose t has bit n clear; each word has log2(8 N) significant bits.

class EvenOddWords : public ::testing::TestWithParam<unsigned> {};

TEST_P(EvenOddWords, EveryPowerOfTwoAgainstTheDefinition) {
  const std::size_t n = std::size_t{1} << GetParam();
  const unsigned bits = 3 + GetParam();
  const Bytes d = random_bytes(n, 31 + GetParam());
  const Reference want = reference(d);
  const auto got = LineColumnEcc::Compute(d.data(), d.size());
  EXPECT_EQ(got.EvenWord(), want.even);
  EXPECT_EQ(got.OddWord(), want.odd);
  EXPECT_EQ(got.EvenWord() >> bits, 0u);
  EXPECT_EQ(got.OddWord() >> bits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EvenOddWords, ::testing::Range(0u, 17u),
                         [](const auto& info) { return "bytes2e" + std::to_string(info.param); });

// Large blocks with a few set bits, where the definition is quick to follow bit by bit.
TEST(EvenOddWordsLarge, SparseBlocksUpTo16MiB) {
  std::mt19937 rng(3);
  for (unsigned p : {18u, 20u, 24u}) {
    const std::size_t n = std::size_t{1} << p;
    Bytes d(n, 0);
    std::vector<std::size_t> set;
    for (int k = 0; k < 9; ++k) {
      const std::size_t t = rng() % (8 * n);
      if (std::find(set.begin(), set.end(), t) != set.end()) continue;
      set.push_back(t);
      d[t / 8] = static_cast<u8>(d[t / 8] | 1u << (t % 8));
    }
    u32 even = 0, odd = 0;
    for (unsigned b = 0; b < 3 + p; ++b) {
      for (std::size_t t : set) {
        if ((t >> b) & 1) odd ^= 1u << b;
        else even ^= 1u << b;
      }
    }
    const auto got = LineColumnEcc::Compute(d.data(), d.size());
    EXPECT_EQ(got.EvenWord(), even) << "2^" << p << " bytes";
    EXPECT_EQ(got.OddWord(), odd) << "2^" << p << " bytes";
  }
}

}  // namespace
