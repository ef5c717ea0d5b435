// The four-error BCH code over GF(2^14) (field polynomial x^14 + x^12 + x^11 + x + 1) with
// which the Plexana UBI scheme protects the sectors of its erase-counter header pages: 521
// message bytes (a 512-byte sector and 9 spare bytes taken as FF) and 56 parity bits.
//
//   message  data byte 0 bit 7 the highest coefficient, then down to byte length-1 bit 0
//   parity   r(x) = x^56 d(x) mod g(x), g = 0x1B98B3A06375B75 (bit i: x^i)
//   ecc      byte 0 = r55..r48 (r55 in bit 7), ..., byte 6 = r7..r0; nothing inverted
//
// `BBMgr_PLEXANAUBI::CalculateECC` calls this.
#pragma once

#include "nandtypes.h"

namespace Bch4Gf214 {

// Reads length bytes at data and writes eccBytes bytes at ecc: the 56 parity bits from the
// highest, followed by zero bits when eccBytes is above 7. The field and the generator are
// fixed: m = 14 and t = 4 name them, n - k = 56 is the parity and k = 8 x length the
// message; the scheme calls it with m 14, n 4224, k 4168, t 4, length 521, eccBytes 7.
void CalculateECC(const u8* data, u8* ecc, int m, int n, int k, int t, int length, int eccBytes);

}  // namespace Bch4Gf214
