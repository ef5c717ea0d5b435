/*
 * Divides the message by a fixed degree-56 generator and stores the remainder highest byte first.
 */
#include "Bch4Gf214Ecc.h"

#include "BchCode.h"

namespace Bch4Gf214 {

namespace {

constexpr int kParityBytes = 7;

BchCode::Gf2Poly Generator() { return BchCode::Gf2PolyFromBits(0x1B98B3A06375B75ull); }

}  // namespace

void CalculateECC(const u8* data, u8* ecc, int m, int n, int k, int t, int length, int eccBytes) {
  const u64 r =
      BchCode::Division<1, Generator>(BchCode::BitOrder::MsbFirst).Compute(data, static_cast<std::size_t>(length))[0];
  // Byte 0 takes r >> 48 and byte 6 r >> 0; from byte 7 on the shift would be negative, so zero is
  // written.
  for (int i = 0; i < eccBytes; ++i) ecc[i] = i < kParityBytes ? static_cast<u8>(r >> (48 - 8 * i)) : 0;
}

}  // namespace Bch4Gf214
