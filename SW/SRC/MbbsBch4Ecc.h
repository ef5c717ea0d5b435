// The MBBS BCH-4 code of the multi-scheme partitions' table page: a binary BCH code over
// GF(2^13) with field polynomial x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1 (0x2E91), four
// errors, 52 check bits per 512-byte sector. Not the four-error code over x^13 + x^4 + x^3 +
// x + 1 of the MTK and i.MX51 pages.
//
//   message  the bytes in order, each from bit 7 down; the first bit the highest coefficient
//   check    r(x) = m(x) x^52 mod g(x), g = 0x1381A10BDA2D8F (bit i: x^i)
//   ecc      x^51 in bit 7 of byte 0, downwards: bytes 0-5 full, bits 7-4 of byte 6 hold
//            x^3..x^0, bits 3-0 of byte 6 and all of byte 7 are 0; nothing inverted
//
// `BBMgr_MBBS_MPF_BCH4::BCH_4bits_m13` calls this.
#pragma once

#include "nandtypes.h"

namespace MbbsBch4 {

// The check of len data bytes into ecclen bytes: the 52 check bits from the highest,
// followed by zero bits (the scheme calls it with len 512 and ecclen 8).
void BCH_4bits_m13(const u8* data, u8* ecc, int len, int ecclen);

}  // namespace MbbsBch4
