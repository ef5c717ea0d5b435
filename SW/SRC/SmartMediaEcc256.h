// The SmartMedia packing of the line-column Hamming code of 256 bytes, three bytes, every
// parity complemented (bit 7 first):
//
//   byte 0: LP15 LP14 LP13 LP12 LP11 LP10 LP9 LP8
//   byte 1: LP7  LP6  LP5  LP4  LP3  LP2  LP1 LP0
//   byte 2: CP5  CP4  CP3  CP2  CP1  CP0  1   1
//
// Zero and erased data give FF FF FF. `Compute256` and `ECC_Monahans_2_3BByte` are the free
// functions of the Monahans relocation-table scheme with Atmel ECC; the block-0 table scheme
// packs its table page with `Compute256` too.
#pragma once

#include "nandtypes.h"

namespace SmartMediaEcc {

// Reads 256 bytes, writes 3.
void Compute256(const u8* data, u8* ecc);

// The six-byte form of a 512-byte sector: each 256-byte half with its bytes swapped in pairs
// (1, 0, 3, 2, ...), bytes 0-255 into ecc 0-2 and bytes 256-511 into ecc 3-5. The sector is
// not changed.
void ECC_Monahans_2_3BByte(const u8* sector, u8* ecc);

}  // namespace SmartMediaEcc
