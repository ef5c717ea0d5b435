// The i.MX NAND controller's Reed-Solomon code over GF(2^9) (x^9 + x^4 + 1, alpha = x) with
// eight check symbols, which protects each 528-byte sector of the interleaved layout: the
// 512 data bytes and spare bytes 0-6 (sector bytes 0-518), check bytes at 519-527.
//
//   message   bytes 0-518 and a byte 519 taken as FF, all inverted, as one little-endian bit
//             stream (stream bit 8k + j = bit j of inverted byte k), cut into 462 symbols of
//             9 bits (symbol s = stream bits 9s .. 9s + 8, bit 9s lowest); symbol 0 is the
//             highest coefficient; the stream's last two bits are not used
//   generator (x - alpha) .. (x - alpha^8): g0..g7 = alpha^36, ^427, ^227, ^130, ^112, ^121,
//             ^209, ^400
//   check     X = r7 + r6 2^9 + r5 2^18 + ... + r0 2^63; check byte k = NOT (X >> 8k), k = 0..8
//
// An erased sector has check bytes FF. `BBMgr_GMPF_NFC_IMX35_BBT::ComputeNFC_ECC_IMX35`,
// `BBMgr_GMPF_NFC_IMX25_BBT::ComputeNFC_ECC_IMX25` and their `calc_spare` call these; the
// two-bit table page, the Linux-table and the U-Boot partition schemes protect their
// sectors with the same code.
#pragma once

#include "nandtypes.h"

namespace NfcReedSolomon {

// The nine check bytes of the sector at page + offset into check[0..8]; reads sector bytes
// 0-518 only and changes nothing.
void ComputeNFC_ECC_IMX35(const u8* page, u8* check, int offset);
// The same, and prints "ECC : " and the nine bytes on the debug channel.
void ComputeNFC_ECC_IMX25(const u8* page, u8* check, int offset);

// The packing: registers[0..2n-1] hold r0 .. r(2n-1); from the highest register down, 9 bits
// each from bit 0, into 9n/4 bytes inverted at sector bytes 519 on. The code calls it with
// n = 4 (nine bytes at 519-527).
void calc_spare(int n, const unsigned int* registers, u8* sector);

}  // namespace NfcReedSolomon
