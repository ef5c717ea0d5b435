#include "MbbsBch4Ecc.h"

#include "BchCode.h"

namespace MbbsBch4 {

namespace {

BchCode::Gf2Poly Generator() { return BchCode::Gf2PolyFromBits(0x1381A10BDA2D8Full); }

}  // namespace

void BCH_4bits_m13(const u8* data, u8* ecc, int len, int ecclen) {
  // x^51 at bit 63: the check bytes are the value's bytes from the most significant.
  const u64 top =
      BchCode::Division<1, Generator>(BchCode::BitOrder::MsbFirst).Compute(data, static_cast<std::size_t>(len))[0] << 12;
  for (int i = 0; i < ecclen; ++i) ecc[i] = i < 8 ? static_cast<u8>(top >> (56 - 8 * i)) : 0;
}

}  // namespace MbbsBch4
