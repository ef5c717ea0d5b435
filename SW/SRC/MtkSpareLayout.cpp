#include "MtkSpareLayout.h"

#include "LineColumnEcc.h"
#include "byteorder.h"

namespace MtkSpare {

namespace {

// Sectors of the main area, or 0 when the layouts do not serve the page.
u32 Sectors(u32 main_bytes, u32 spare_bytes) {
  if (main_bytes == 2048 && spare_bytes == 64) return 4;
  if (main_bytes == 512 && spare_bytes == 16) return 1;
  return 0;
}

}  // namespace

void GetECCVal(const u8* sector, u8* ecc) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(sector, 512);
  put_le16(ecc, static_cast<u16>(p.EvenWord()));
  put_le16(ecc + 2, static_cast<u16>(p.OddWord()));
}

void make_ecc_256_ECC2(u8* ecc, const u8* data) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, 256);
  const u32 v = ~(p.EvenWord() << 12 | p.OddWord()) & 0x7FF7FF;
  ecc[0] = static_cast<u8>(v >> 16);
  ecc[1] = static_cast<u8>(v >> 8);
  ecc[2] = static_cast<u8>(v);
}

void make_ecc_8_ECC2(u8* ecc, const u8* data) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, 8);
  ecc[0] = static_cast<u8>(~(p.EvenWord() | p.bit_parity << 6) & 0x7F);
  ecc[1] = static_cast<u8>((~p.OddWord() & 0x3F) | 0x40);
}

void StoreSpareChecksum(u8* spare, u32 spare_bytes) {
  u32 sum = 0;
  for (u32 i = 0; i + 2 < spare_bytes; i += 2) sum += get_le16(spare + i);
  put_le16(spare + spare_bytes - 2, static_cast<u16>(sum));
}

void CheckPage(u32 main_bytes, u32 spare_bytes, const CodeCaller& caller) {
  if (Sectors(main_bytes, spare_bytes) == 0)
    caller.RaiseF(552, "MTK spare layout does not fit a page of %u + %u bytes (512 + 16 or 2048 + 64 only)",
                  main_bytes, spare_bytes);
}

void SetSpareAreaValues(const u8* main, u8* spare, bool marker, int value, u32 main_bytes, u32 spare_bytes,
                        const CodeCaller& caller) {
  CheckPage(main_bytes, spare_bytes, caller);
  const bool large = main_bytes == 2048;
  if (marker) {
    GetECCVal(main, spare + (large ? 8 : 0));
    if (large) GetECCVal(main + 512, spare + 24);
    put_le32(spare + (large ? 4 : 12), static_cast<u32>(value));
    return;
  }
  if (large) {
    for (u32 i = 0; i < 4; ++i) GetECCVal(main + 512 * i, spare + 44 + 4 * i);
  } else {
    GetECCVal(main, spare + 8);
  }
  StoreSpareChecksum(spare, spare_bytes);
}

void SetSpareAreaValues_Ver2(const u8* main, u8* spare, bool marker, u32 main_bytes, u32 spare_bytes,
                             const CodeCaller& caller) {
  CheckPage(main_bytes, spare_bytes, caller);
  const u32 sectors = marker && main_bytes == 2048 ? 2 : Sectors(main_bytes, spare_bytes);
  for (u32 i = 0; i < sectors; ++i) {
    u8* s = spare + 16 * i;
    make_ecc_256_ECC2(s + 8, main + 512 * i);
    make_ecc_256_ECC2(s + 11, main + 512 * i + 256);
    if (marker) make_ecc_8_ECC2(s + 14, s);
  }
}

}  // namespace MtkSpare
