// The software ECCs of the FlashFX schemes' pages, both the line-column Hamming code of a
// block of bytes (LineColumnEcc.h) in their own packings:
//   DclEccGenerate  complemented, bits 0-5 CP0-CP5, bits 6-13 LP0-LP7, bits 14-21 LP8-LP15,
//                   the line parities of the higher index bits from bit 22 on, every bit
//                   above complemented as well (512 zero bytes give 0xFFFFFFFF);
//   NANDCalcSwEcc   bits 0-11 the odd parity word, bits 12-23 the even parity word of a
//                   512-byte block (bit k of the odd word: the parity of the bits whose bit
//                   index has bit k set), not complemented.
#pragma once

#include "nandtypes.h"

namespace FfxEcc {

u32 DclEccGenerate(const u8* data, u32 length);
u32 NANDCalcSwEcc(const u8* data, u32 length);

}  // namespace FfxEcc
