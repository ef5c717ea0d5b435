// The i.MX31 NAND controller's Hamming values in a 528-byte sector (512 data bytes, then 16
// spare bytes, the interleaved sector layout): the line-column code of the data and a short
// one of the first three spare bytes, every bit complemented within its width.
//
//   24-bit data value   bits 0-15 LP2..LP17, bits 16-21 CP0..CP5, bit 22 LP0, bit 23 LP1
//   10-bit spare value  bits 0-1 LP2 LP3, bits 2-7 CP0..CP5, bit 8 LP0, bit 9 LP1
//                       (three bytes have two index bits: LP0 covers bytes 0 and 2)
//   sector bytes 518-520  data value, least significant byte first
//   sector bytes 521-522  spare value over bytes 512-514, least significant byte first
//
// `make_ecc_512byte`, `make_ecc_3byte` and `parity_code` are members of `BBMgr_Skip_MX31`;
// the i.MX NFC Hamming table scheme protects its table page with the same values.
#pragma once

#include "nandtypes.h"

namespace Imx31Hamming {

// The 24-bit data value of 512 bytes (bits 24-31 zero).
u32 make_ecc_512byte(const u8* data);
// The 10-bit spare value of 3 bytes (bits 10-31 zero).
u32 make_ecc_3byte(const u8* data);
// The eight bits of byte, bit 0 first, into bits[0..7] and its parity into bits[8].
void parity_code(u8 byte, u32 bits[9]);

// Both values of a 528-byte sector, stored at its bytes 518-522; nothing else changes.
void StoreSectorEcc(u8* sector);

}  // namespace Imx31Hamming
