/*
 * Computes complemented line and column parities for a sector's 512 main bytes and its first three
 * spare bytes, and stores both codes in the same spare area. StoreSectorEcc needs those 515 bytes
 * final beforehand.
 */
#include "Imx31NfcHamming.h"

#include <bit>

#include "LineColumnEcc.h"

namespace Imx31Hamming {

namespace {

// LP2 and up from bit 0, then CP0..CP5, then LP0 and LP1, complemented within the width.
u32 Value(const u8* data, u32 bytes, u32 line_bits) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, bytes);
  const u32 lp = p.LineParities();
  const u32 width = line_bits + 6;
  // With 18 line bits, CP0 lands on bit 16 and LP0 on bit 22; with 4, on bits 2 and 8.
  const u32 v = (lp >> 2) | p.ColumnParities() << (line_bits - 2) | (lp & 3) << (line_bits + 4);
  return ~v & ((1u << width) - 1);
}

}  // namespace

u32 make_ecc_512byte(const u8* data) { return Value(data, 512, 18); }

u32 make_ecc_3byte(const u8* data) { return Value(data, 3, 4); }

void parity_code(u8 byte, u32 bits[9]) {
  for (int i = 0; i < 8; ++i) bits[i] = (byte >> i) & 1u;
  bits[8] = static_cast<u32>(std::popcount(byte) & 1);
}

void StoreSectorEcc(u8* sector) {
  const u32 data = make_ecc_512byte(sector);
  const u32 spare = make_ecc_3byte(sector + 512);
  sector[518] = static_cast<u8>(data);
  sector[519] = static_cast<u8>(data >> 8);
  sector[520] = static_cast<u8>(data >> 16);
  sector[521] = static_cast<u8>(spare);
  // Only two bits of the 10-bit code remain here, so the upper six are 0.
  sector[522] = static_cast<u8>(spare >> 8);
}

}  // namespace Imx31Hamming
