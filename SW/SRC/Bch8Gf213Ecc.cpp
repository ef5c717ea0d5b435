#include "Bch8Gf213Ecc.h"

namespace Bch8Gf213 {

namespace {

constexpr std::size_t kSector = 524;

BchCode::Gf2Poly Generator() {
  BchCode::Gf2Poly g;
  for (const char* c = kGeneratorText; *c != '\0'; ++c) g.push_back(*c == '1' ? 1 : 0);
  return g;
}

}  // namespace

BchCode::Remainder<2>::Value Remainder(const u8* message, std::size_t len, BchCode::BitOrder order,
                                       BchCode::Input input) {
  return BchCode::Division<2, Generator>(order, input).Compute(message, len);
}

void ECC_Skip_MX51_14BYTE(const u8* data, u8* ecc) {
  // The message as the controller reads it: pairs swapped, complemented, bit 7 first.
  const BchCode::Remainder<2>::Value r = Remainder(data, kSector, BchCode::BitOrder::MsbFirst, {true, true});
  // P_j holds x^(103 - 8j) .. x^(96 - 8j).
  u8 p[13];
  for (int j = 0; j < 13; ++j) {
    const unsigned low = 96 - 8 * j;
    const u64 bits = low >= 64 ? r[1] >> (low - 64) : (r[0] >> low | (low == 0 ? 0 : r[1] << (64 - low)));
    p[j] = static_cast<u8>(~bits);
  }
  for (int j = 0; j < 12; j += 2) {
    ecc[j] = p[j + 1];
    ecc[j + 1] = p[j];
  }
  ecc[12] = 0xFF;
  ecc[13] = p[12];
}

}  // namespace Bch8Gf213
