#include "MbbsBch4Ecc.h"

#include "BchCode.h"

namespace MbbsBch4 {

namespace {

constexpr u64 kGenerator = 0x1381A10BDA2D8Full;

}  // namespace

void BCH_4bits_m13(const u8* data, u8* ecc, int len, int ecclen) {
  static const BchCode::Remainder<1> division(BchCode::Gf2PolyFromBits(kGenerator), BchCode::BitOrder::MsbFirst);
  // x^51 at bit 63: the check bytes are the value's bytes from the most significant.
  const u64 top = division.Compute(data, static_cast<std::size_t>(len))[0] << 12;
  for (int i = 0; i < ecclen; ++i) ecc[i] = i < 8 ? static_cast<u8>(top >> (56 - 8 * i)) : 0;
}

}  // namespace MbbsBch4
