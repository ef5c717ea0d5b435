// The framework's 512-byte line-column Hamming code in its two packings (three bytes each,
// bit 0 the least significant):
//
//   EccGen3 packing         byte 0: LP7 LP6 LP5 LP4 LP3 LP2 LP1 LP0   (bit 7 .. bit 0)
//                           byte 1: LP15 .. LP8
//                           byte 2: CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16
//   make_ecc_512 packing    byte 0: LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1, bytes 1 and 2 as above
//
// `BadBlockMgr::EccGen3` and `BadBlockMgr::make_ecc_512` store their result in the
// class-wide `BadBlockMgr::ecc_gen`; these are the same codes into a caller's three bytes.
#pragma once

#include "nandtypes.h"

namespace BadBlockMgrEcc {

// The code of the 512 bytes at data in the EccGen3 packing, all 24 bits complemented when
// invert is set (erased data then gives FF FF FF).
void EccGen3(const u8* data, bool invert, u8 ecc[3]);

// The code of the 512 bytes at data in the make_ecc_512 packing, never complemented.
void make_ecc_512(const u8* data, u8 ecc[3]);

}  // namespace BadBlockMgrEcc
