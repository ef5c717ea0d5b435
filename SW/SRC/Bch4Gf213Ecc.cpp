/*
 * Computes the 52 parity bits of a 520-byte message with BchCode's table division; the sector
 * routine then reverses and packs them behind the message.
 */
#include "Bch4Gf213Ecc.h"

namespace Bch4Gf213 {

namespace {

constexpr std::size_t kMessage = 520;

BchCode::Gf2Poly Generator() { return BchCode::Gf2PolyFromBits(0x14523043AB86ABull); }

}  // namespace

u64 Remainder(const u8* message, std::size_t len, BchCode::BitOrder order, BchCode::Input input) {
  return BchCode::Division<1, Generator>(order, input).Compute(message, len)[0];
}

void make_ecc_512_4bit_v31(u8* sector) {
  // Parity bit k holds r(51 - k): the 52 coefficients in reverse order.
  const u64 field = BchCode::ReverseBits64(Remainder(sector, kMessage, BchCode::BitOrder::LsbFirst)) >> 12;
  for (int i = 0; i < 6; ++i) sector[kMessage + i] = static_cast<u8>(field >> (8 * i));
  // Parity bits 48 to 51 fill the low nibble, and the mask keeps the stored high nibble.
  sector[526] = static_cast<u8>((sector[526] & 0xF0) | ((field >> 48) & 0x0F));
}

}  // namespace Bch4Gf213
