// The four-error BCH code over GF(2^13) (field polynomial x^13 + x^4 + x^3 + x + 1) of the
// MTK V310 pages, in place on a 528-byte sector of the interleaved sector layout:
//
//   message  bytes 0-519 (the data and spare bytes 0-7), each from bit 0 to bit 7; byte 0
//            bit 0 the highest coefficient
//   parity   R(x) = M(x) x^52 mod g(x), g = 0x14523043AB86AB (bit i: x^i), the product of
//            the minimal polynomials of alpha, alpha^3, alpha^5 and alpha^7
//   field    parity bit k (k = 0..51) = r(51 - k) in byte 520 + k / 8, bit k % 8: bytes
//            520-525 and bits 0-3 of byte 526; bits 4-7 of byte 526 and byte 527 are kept
//
// `BBMgr_MTK_QRV_V310::make_ecc_512_4bit_v31` calls it; the i.MX51 2K-page skip scheme uses
// the same code with a packing of its own through `Remainder`.
#pragma once

#include <cstddef>

#include "BchCode.h"
#include "nandtypes.h"

namespace Bch4Gf213 {

// Computes the parity of the sector's bytes 0-519 into its parity field.
void make_ecc_512_4bit_v31(u8* sector);

// R(x) of len message bytes read as given (the first byte's first bit the highest
// coefficient): bit k is the coefficient of x^k, bits 52-63 are 0.
u64 Remainder(const u8* message, std::size_t len, BchCode::BitOrder order, BchCode::Input input = {});

}  // namespace Bch4Gf213
