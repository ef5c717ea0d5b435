// The Monahans controller's six-byte ECC of a 512-byte sector: the sector as 256 sixteen-bit
// words, the even-numbered and the odd-numbered bits of the words as two 256-byte streams,
// the line-column Hamming code of each stream, and the two 22-bit results interleaved bit by
// bit (even stream first) into 6 bytes, from bit 0 of byte 0 upward:
//
//   each stream's 22 parities, in order: CP0 CP2 CP4 LP0 LP2 .. LP14 CP1 CP3 CP5 LP1 .. LP15
//   result bit 2i: even stream's parity i; bit 2i + 1: odd stream's parity i; bits 44-47 zero
//
// Nothing is inverted. Called by `BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE` and by the
// members of the same name in the Monahans relocation-table schemes.
#pragma once

#include "nandtypes.h"

namespace MonahansEcc {

// Reads 512 bytes at data, writes 6 bytes at ecc. type is the device's bytes per bus word:
// 1 takes word k as data[2k] + 256 data[2k+1], 2 (16-bit devices) as 256 data[2k] +
// data[2k+1]; callers pass no other value (any other counts as 1).
void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 type);

}  // namespace MonahansEcc
