/*
 * Builds generator polynomials, either from a bit mask or from the roots of a BCH code, and
 * supplies the bit reversals that the division templates use. For the second way, Generator walks
 * the odd exponents, CyclotomicCoset lists the conjugates of each, and MinimalPolynomial
 * multiplies their linear factors using GaloisField's tables.
 */
#include "BchCode.h"

namespace BchCode {

u64 ReverseBitsInBytes(u64 x) {
  // Neighbouring bits, then pairs, then nibbles change places: 0x01 becomes 0x02, 0x08 and 0x80.
  x = (x >> 1 & 0x5555555555555555ull) | (x & 0x5555555555555555ull) << 1;
  x = (x >> 2 & 0x3333333333333333ull) | (x & 0x3333333333333333ull) << 2;
  x = (x >> 4 & 0x0F0F0F0F0F0F0F0Full) | (x & 0x0F0F0F0F0F0F0F0Full) << 4;
  return x;
}

u64 ReverseBits64(u64 x) { return __builtin_bswap64(ReverseBitsInBytes(x)); }

Gf2Poly Gf2PolyFromBits(u64 bits) {
  Gf2Poly p;
  // Stopping above the highest set bit keeps the last entry 1; a zero mask gives an empty
  // polynomial.
  for (unsigned i = 0; i < 64 && (bits >> i) != 0; ++i) p.push_back(static_cast<u8>((bits >> i) & 1));
  return p;
}

Gf2Poly Gf2PolyMultiply(const Gf2Poly& a, const Gf2Poly& b) {
  if (a.empty() || b.empty()) return {};
  Gf2Poly p(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] & 1)
      for (std::size_t j = 0; j < b.size(); ++j) p[i + j] ^= b[j] & 1;
  return p;
}

GaloisField::GaloisField(unsigned m, u32 primitive) : m_(m), order_((1u << m) - 1) {
  if (m < 2 || m > 16 || (primitive >> m) != 1)
    rtos::fault("GaloisField: %#x is no polynomial of degree %u\n", primitive, m);
  exp_.resize(order_);
  log_.assign(order_ + 1, 0);
  u32 v = 1;
  for (u32 e = 0; e < order_; ++e) {
    if (e != 0 && v == 1) rtos::fault("GaloisField: %#x is not primitive\n", primitive);
    exp_[e] = static_cast<u16>(v);
    log_[v] = static_cast<u16>(e);
    v <<= 1;
    // Reduces the x^m term away: with m = 4 and 0x13, 8 doubles to 16 and becomes 3.
    if (v >> m) v ^= primitive;
  }
}

std::vector<u32> CyclotomicCoset(const GaloisField& gf, u32 s) {
  std::vector<u32> coset;
  u32 r = s % gf.Order();
  // The order is odd, so doubling returns to the start: modulo 15, 3 gives 3, 6, 12, 9.
  do {
    coset.push_back(r);
    r = static_cast<u32>(2ull * r % gf.Order());
  } while (r != coset.front());
  return coset;
}

Gf2Poly MinimalPolynomial(const GaloisField& gf, u32 s) {
  // Coefficients in GF(2^m) while multiplying out; they all end in GF(2).
  std::vector<u32> p{1};
  for (u32 r : CyclotomicCoset(gf, s)) {
    const u32 root = gf.Exp(r);
    std::vector<u32> q(p.size() + 1, 0);
    for (std::size_t i = 0; i < p.size(); ++i) {
      q[i + 1] ^= p[i];
      q[i] ^= gf.Multiply(root, p[i]);
    }
    p.swap(q);
  }
  Gf2Poly out(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] > 1) rtos::fault("MinimalPolynomial: coefficient outside GF(2)\n");
    out[i] = static_cast<u8>(p[i]);
  }
  return out;
}

Gf2Poly Generator(const GaloisField& gf, unsigned t) {
  std::vector<bool> covered(gf.Order(), false);
  Gf2Poly g{1};
  for (u32 s = 1; s < 2 * t; s += 2) {
    // A repeated factor would only raise the degree: in GF(16), 9 lies in the coset of 3 and is
    // skipped.
    if (covered[s % gf.Order()]) continue;
    for (u32 r : CyclotomicCoset(gf, s)) covered[r] = true;
    g = Gf2PolyMultiply(g, MinimalPolynomial(gf, s));
  }
  return g;
}

}  // namespace BchCode
