#include "Bch4Gf213Ecc.h"

namespace Bch4Gf213 {

namespace {

constexpr u64 kGenerator = 0x14523043AB86ABull;
constexpr std::size_t kMessage = 520;

}  // namespace

u64 Remainder(const u8* message, std::size_t len, BchCode::BitOrder order) {
  static const BchCode::Remainder<1> lsb_first(BchCode::Gf2PolyFromBits(kGenerator), BchCode::BitOrder::LsbFirst);
  static const BchCode::Remainder<1> msb_first(BchCode::Gf2PolyFromBits(kGenerator), BchCode::BitOrder::MsbFirst);
  return (order == BchCode::BitOrder::LsbFirst ? lsb_first : msb_first).Compute(message, len)[0];
}

void make_ecc_512_4bit_v31(u8* sector) {
  // Parity bit k holds r(51 - k): the 52 coefficients in reverse order.
  const u64 field = BchCode::ReverseBits64(Remainder(sector, kMessage, BchCode::BitOrder::LsbFirst)) >> 12;
  for (int i = 0; i < 6; ++i) sector[kMessage + i] = static_cast<u8>(field >> (8 * i));
  sector[526] = static_cast<u8>((sector[526] & 0xF0) | ((field >> 48) & 0x0F));
}

}  // namespace Bch4Gf213
