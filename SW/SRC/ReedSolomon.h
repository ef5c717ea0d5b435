// Reed-Solomon division with eight check symbols over GF(2^m), m <= 15: the remainder of
// M(x) x^8 by a monic generator of degree 8, fed one message symbol at a time from the
// highest coefficient. A table holds, for every symbol f, the products f g0 .. f g7 side by
// side, so each step is a shift and one table entry: r_i <- r_(i-1) + f g_i, f = r7 + symbol.
// Each code (the i.MX controller's code over GF(2^9), RS-10 over GF(2^10)) is a field, a
// generator, a way of cutting its message into symbols and a packing of r0..r7.
#pragma once

#include <array>
#include <vector>

#include "nandtypes.h"

namespace ReedSolomon {

class Remainder8 {
 public:
  // r_i in bits 128 - 8m + m i .. 128 - 8m + m i + m - 1: r7 at the top, so that a step
  // needs no masks (the bits below r0 stay 0).
  using Register = unsigned __int128;

  // generator[i] is the coefficient of x^i (i = 0..7; x^8 has 1); field.Multiply(a, b) is the
  // product of two elements. The object holds 2^m x 16 bytes: keep it in static storage.
  template <class Field>
  Remainder8(unsigned m, const std::array<u32, 8>& generator, const Field& field)
      : m_(m), base_(128 - 8 * m), mask_((1u << m) - 1) {
    table_.resize(std::size_t{1} << m);
    for (u32 f = 0; f <= mask_; ++f) {
      Register t = 0;
      for (unsigned i = 0; i < 8; ++i) t |= Register{field.Multiply(f, generator[i])} << (base_ + m * i);
      table_[f] = t;
    }
  }

  void Step(Register& r, u32 symbol) const {
    const u32 f = static_cast<u32>(r >> (128 - m_)) ^ symbol;
    r = (r << m_) ^ table_[f];
  }

  u32 Symbol(Register r, unsigned i) const { return static_cast<u32>(r >> (base_ + m_ * i)) & mask_; }

 private:
  unsigned m_;
  unsigned base_;
  u32 mask_;
  std::vector<Register> table_;
};

}  // namespace ReedSolomon
