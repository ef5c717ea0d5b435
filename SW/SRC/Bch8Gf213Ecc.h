// The eight-error BCH code over GF(2^13) (field polynomial x^13 + x^4 + x^3 + x + 1), 104
// check bits, in the i.MX51 controller's conventions over a 524-byte sector (512 data bytes
// and 12 spare bytes):
//
//   message  the bytes in swapped pairs (1, 0, 3, 2, ..., 523, 522), each complemented, each
//            from bit 7 down; the first bit the coefficient of x^4191
//   check    r(x) = m(x) x^104 mod g(x); P0 = x^103..x^96 (x^103 in bit 7), ..., P12 =
//            x^7..x^0, every check byte complemented
//   ecc      P1 P0 P3 P2 P5 P4 P7 P6 P9 P8 P11 P10 FF P12 (the sequence P0..P12 FF in pairs)
//
// An erased sector carries 14 bytes FF. g(x) is the product of the minimal polynomials of a,
// a^3, ..., a^15, kept as the 105-character text below. `BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE`
// calls this; the schemes of skip and list-and-status pages in partitions compute the same
// code in their own byte and bit orders through `Remainder`.
#pragma once

#include <cstddef>

#include "BchCode.h"
#include "nandtypes.h"

namespace Bch8Gf213 {

// Character i is the coefficient of x^i.
inline constexpr const char* kGeneratorText =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";

// Reads 524 bytes, writes 14.
void ECC_Skip_MX51_14BYTE(const u8* data, u8* ecc);

// r(x) of len message bytes read as given: bit i % 64 of word i / 64 is the coefficient of
// x^i (i < 104).
BchCode::Remainder<2>::Value Remainder(const u8* message, std::size_t len, BchCode::BitOrder order,
                                       BchCode::Input input = {});

}  // namespace Bch8Gf213
