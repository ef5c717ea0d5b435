// Binary BCH codes: GF(2^m) arithmetic, generator polynomials from minimal polynomials, and
// a table-driven division that computes the parity r(x) = m(x) x^d mod g(x) eight message
// bytes per step. Each code in the system (the boot-ROM code over GF(2^15), the four- and
// eight-error codes over GF(2^13), the four-error code over GF(2^14)) is a generator, a bit
// order of its message and a packing of r(x); the packings stay with their callers.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "nandtypes.h"
#include "rtos.h"

namespace BchCode {

// A polynomial over GF(2): entry i is the coefficient (0 or 1) of x^i; the last entry is 1.
using Gf2Poly = std::vector<u8>;

// From a mask with bit i the coefficient of x^i (up to x^63).
Gf2Poly Gf2PolyFromBits(u64 bits);
Gf2Poly Gf2PolyMultiply(const Gf2Poly& a, const Gf2Poly& b);

// GF(2^m), 2 <= m <= 16, from a primitive polynomial given with its x^m term (x^15 + x + 1
// is 0x8003). Elements in polynomial form: bit i is the coefficient of alpha^i, alpha = x.
class GaloisField {
 public:
  GaloisField(unsigned m, u32 primitive);

  unsigned Bits() const { return m_; }
  // 2^m - 1: the number of nonzero elements and the period of alpha.
  u32 Order() const { return order_; }
  u32 Exp(u32 e) const { return exp_[e % order_]; }
  // The exponent of a nonzero element.
  u32 Log(u32 v) const { return log_[v]; }
  u32 Multiply(u32 a, u32 b) const { return a == 0 || b == 0 ? 0 : Exp(log_[a] + log_[b]); }

 private:
  unsigned m_;
  u32 order_;
  std::vector<u16> exp_;
  std::vector<u16> log_;
};

// The cyclotomic coset {s, 2s, 4s, ...} modulo 2^m - 1, in this order.
std::vector<u32> CyclotomicCoset(const GaloisField& gf, u32 s);

// The minimal polynomial of alpha^s: the product of (x + alpha^r) over the coset of s.
Gf2Poly MinimalPolynomial(const GaloisField& gf, u32 s);

// The generator of the narrow-sense binary BCH code that corrects t errors: the product of
// the distinct minimal polynomials of alpha^1, alpha^3, ..., alpha^(2t - 1).
Gf2Poly Generator(const GaloisField& gf, unsigned t);

// How message bytes become coefficients: the first byte holds the highest ones, taken from
// bit 0 (LsbFirst) or from bit 7 (MsbFirst) of each byte.
enum class BitOrder { LsbFirst, MsbFirst };

// How a controller reads the stored bytes before dividing: with the two bytes of every pair
// exchanged (1, 0, 3, 2, ...; pairs counted from the start of each piece fed to Update, whose
// length is then even), and with every bit complemented.
struct Input {
  bool swap_pairs = false;
  bool invert = false;
};

// r(x) = m(x) x^d mod g(x) for a generator of degree d <= 64 W. Internally a reflected
// division register of 64 W bits divides by g(x) x^(64 W - d), which gives the same
// remainder shifted up; eight tables of 256 entries take eight message bytes per step.
// The object holds 16 KB of tables per word: keep it in static storage.
template <unsigned W>
class Remainder {
  static_assert(W >= 1 && W <= 4, "generators up to degree 256");

 public:
  // A remainder: bit i % 64 of word i / 64 is the coefficient of x^i.
  using Value = std::array<u64, W>;
  // The division register between calls of Update; a new one is empty.
  struct Register {
    std::array<u64, W> w{};
  };

  Remainder(const Gf2Poly& generator, BitOrder order, Input input = {});

  unsigned Degree() const { return degree_; }

  // Feeds len message bytes; a message may be fed in pieces.
  void Update(Register& reg, const u8* data, std::size_t len) const;
  Value Finish(const Register& reg) const;
  Value Compute(const u8* data, std::size_t len) const {
    Register reg;
    Update(reg, data, len);
    return Finish(reg);
  }

  static bool Coefficient(const Value& v, unsigned i) { return (v[i / 64] >> (i % 64)) & 1; }

 private:
  using Words = std::array<u64, W>;

  static void ShiftRight(Words& v, unsigned s);
  static u64 Load(const u8* p);
  // The eight-byte steps, specialised for each way of reading the words.
  template <bool kMsbFirst, bool kSwapPairs>
  void Words8(Words& r, const u8* data, std::size_t words, u64 invert) const;

  unsigned degree_;
  BitOrder order_;
  Input input_;
  // Entry [k][v]: the register after byte v followed by k zero bytes, from an empty one;
  // word 0 apart (16 KB, it feeds the next step's indices and should stay in the L1 cache),
  // words 1 to W - 1 beside it.
  std::array<std::array<u64, 256>, 8> low_;
  std::array<std::array<std::array<u64, W - 1>, 256>, 8> high_;
};

u64 ReverseBits64(u64 x);
u64 ReverseBitsInBytes(u64 x);

namespace detail {
template <unsigned W, Gf2Poly (*Generator)(), unsigned K>
const Remainder<W>& DivisionFor() {
  static const Remainder<W> division(Generator(), (K & 1) != 0 ? BitOrder::MsbFirst : BitOrder::LsbFirst,
                                     Input{(K & 2) != 0, (K & 4) != 0});
  return division;
}
}  // namespace detail

// The division by one code's generator for each of the eight ways of reading a message,
// each built on its first use and kept for the program's life.
template <unsigned W, Gf2Poly (*Generator)()>
const Remainder<W>& Division(BitOrder order, Input input = {}) {
  using Made = const Remainder<W>& (*)();
  static constexpr Made kMade[8] = {
      detail::DivisionFor<W, Generator, 0>, detail::DivisionFor<W, Generator, 1>, detail::DivisionFor<W, Generator, 2>,
      detail::DivisionFor<W, Generator, 3>, detail::DivisionFor<W, Generator, 4>, detail::DivisionFor<W, Generator, 5>,
      detail::DivisionFor<W, Generator, 6>, detail::DivisionFor<W, Generator, 7>};
  return kMade[(order == BitOrder::MsbFirst ? 1u : 0u) | (input.swap_pairs ? 2u : 0u) | (input.invert ? 4u : 0u)]();
}

template <unsigned W>
void Remainder<W>::ShiftRight(Words& v, unsigned s) {
  const unsigned words = s / 64, bits = s % 64;
  for (unsigned i = 0; i < W; ++i) {
    const unsigned from = i + words;
    u64 x = from < W ? v[from] >> bits : 0;
    if (bits != 0 && from + 1 < W) x |= v[from + 1] << (64 - bits);
    v[i] = x;
  }
}

template <unsigned W>
u64 Remainder<W>::Load(const u8* p) {
  // Bit b of the word is bit b % 8 of byte b / 8, whatever the host's byte order.
  u64 x = 0;
  for (unsigned i = 0; i < 8; ++i) x |= static_cast<u64>(p[i]) << (8 * i);
  return x;
}

template <unsigned W>
Remainder<W>::Remainder(const Gf2Poly& generator, BitOrder order, Input input) : order_(order), input_(input) {
  degree_ = generator.empty() ? 0 : static_cast<unsigned>(generator.size() - 1);
  // The register's bit i stands for x^(63 W - i): the feedback word holds the generator's
  // low coefficients reversed, x^0 at bit d - 1.
  if (degree_ < 1 || degree_ > 64 * W)
    rtos::fault("BchCode: a generator of degree %u does not fit a %u-bit register\n", degree_, 64 * W);
  Words poly{};
  for (unsigned j = 0; j < degree_; ++j)
    if (generator[j] & 1) poly[(degree_ - 1 - j) / 64] |= u64{1} << ((degree_ - 1 - j) % 64);
  std::vector<Words> table(8 * 256);
  for (unsigned v = 0; v < 256; ++v) {
    Words r{};
    r[0] = v;
    for (int bit = 0; bit < 8; ++bit) {
      const bool feedback = r[0] & 1;
      ShiftRight(r, 1);
      if (feedback)
        for (unsigned i = 0; i < W; ++i) r[i] ^= poly[i];
    }
    table[v] = r;
  }
  for (unsigned k = 1; k < 8; ++k) {
    for (unsigned v = 0; v < 256; ++v) {
      Words r = table[256 * (k - 1) + v];
      const unsigned low = static_cast<unsigned>(r[0] & 0xFF);
      ShiftRight(r, 8);
      for (unsigned i = 0; i < W; ++i) r[i] ^= table[low][i];
      table[256 * k + v] = r;
    }
  }
  for (unsigned k = 0; k < 8; ++k) {
    for (unsigned v = 0; v < 256; ++v) {
      low_[k][v] = table[256 * k + v][0];
      for (unsigned i = 1; i < W; ++i) high_[k][v][i - 1] = table[256 * k + v][i];
    }
  }
}

template <unsigned W>
template <bool kMsbFirst, bool kSwapPairs>
void Remainder<W>::Words8(Words& r, const u8* data, std::size_t words, u64 invert) const {
  for (; words > 0; --words, data += 8) {
    u64 x = Load(data) ^ invert;
    if constexpr (kSwapPairs) x = (x & 0x00FF00FF00FF00FFull) << 8 | ((x >> 8) & 0x00FF00FF00FF00FFull);
    if constexpr (kMsbFirst) x = ReverseBitsInBytes(x);
    x ^= r[0];
    for (unsigned i = 0; i + 1 < W; ++i) r[i] = r[i + 1];
    r[W - 1] = 0;
    const unsigned i7 = x & 0xFF, i6 = (x >> 8) & 0xFF, i5 = (x >> 16) & 0xFF, i4 = (x >> 24) & 0xFF;
    const unsigned i3 = (x >> 32) & 0xFF, i2 = (x >> 40) & 0xFF, i1 = (x >> 48) & 0xFF, i0 = x >> 56;
    // A tree, not a chain, on the critical path.
    r[0] ^= ((low_[7][i7] ^ low_[6][i6]) ^ (low_[5][i5] ^ low_[4][i4])) ^
            ((low_[3][i3] ^ low_[2][i2]) ^ (low_[1][i1] ^ low_[0][i0]));
    for (unsigned i = 1; i < W; ++i)
      r[i] ^= ((high_[7][i7][i - 1] ^ high_[6][i6][i - 1]) ^ (high_[5][i5][i - 1] ^ high_[4][i4][i - 1])) ^
              ((high_[3][i3][i - 1] ^ high_[2][i2][i - 1]) ^ (high_[1][i1][i - 1] ^ high_[0][i0][i - 1]));
  }
}

template <unsigned W>
void Remainder<W>::Update(Register& reg, const u8* data, std::size_t len) const {
  Words r = reg.w;
  const bool msb_first = order_ == BitOrder::MsbFirst;
  const u64 invert = input_.invert ? ~u64{0} : 0;
  const std::size_t words = len / 8;
  if (msb_first)
    input_.swap_pairs ? Words8<true, true>(r, data, words, invert) : Words8<true, false>(r, data, words, invert);
  else
    input_.swap_pairs ? Words8<false, true>(r, data, words, invert) : Words8<false, false>(r, data, words, invert);
  // The last bytes one at a time; pairs are counted from the start of the piece.
  for (std::size_t at = 8 * words; at < len; ++at) {
    u64 b = (input_.swap_pairs ? data[at ^ 1] : data[at]) ^ (invert & 0xFF);
    if (msb_first) b = ReverseBitsInBytes(b);
    const unsigned idx = static_cast<unsigned>((r[0] ^ b) & 0xFF);
    ShiftRight(r, 8);
    r[0] ^= low_[0][idx];
    for (unsigned i = 1; i < W; ++i) r[i] ^= high_[0][idx][i - 1];
  }
  reg.w = r;
}

template <unsigned W>
typename Remainder<W>::Value Remainder<W>::Finish(const Register& reg) const {
  // Register bit i holds the coefficient of x^(d - 1 - i): reverse all 64 W bits, then drop
  // the 64 W - d empty low places.
  Value v{};
  for (unsigned i = 0; i < W; ++i) v[i] = ReverseBits64(reg.w[W - 1 - i]);
  ShiftRight(v, 64 * W - degree_);
  return v;
}

}  // namespace BchCode
