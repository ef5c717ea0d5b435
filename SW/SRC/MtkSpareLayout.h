// The MTK flash driver's spare-area bytes: three line-column Hamming packings, the spare
// checksum, and the two layouts (version 1 and version 2) in which the file-transfer and
// FDM 4.5 schemes place them on pages of 512 + 16 and 2048 + 64 bytes. Positions are bytes
// of the page buffer that the scheme hands to the engine.
//
//   GetECCVal          512 bytes -> 4: even word, odd word, each little-endian (bits 12-15 0)
//   make_ecc_256_ECC2  256 bytes -> 3: V = even word << 12 | odd word; NOT V AND 7FF7FF,
//                      big-endian (bits 11 and 23 stored as 0)
//   make_ecc_8_ECC2    8 bytes -> 2: byte 0 bits 0-6 NOT (CP0 CP2 CP4 LP0 LP2 LP4 P), P the
//                      parity of all 64 bits, bit 7 0; byte 1 bits 0-5 NOT (CP1 CP3 CP5 LP1
//                      LP3 LP5), bit 6 1, bit 7 0
//   checksum           16-bit sum of the spare area's little-endian words but the last,
//                      stored little-endian in the last two spare bytes
//
// `BBMgr_MTK::GetECCVal`, `BBMgr_MTK::SetSpareAreaValues`, `BBMgr_MTK_FDM45::GetECCVal`,
// `BBMgr_MTK_FDM45::SetSpareAreaValues`, `SetSpareAreaValues_Ver2`, `make_ecc_256_ECC2` and
// `make_ecc_8_ECC2` call these; the QRV/KB7/JN4 schemes use the three codes and the checksum
// in layouts of their own.
#pragma once

#include "CodeCaller.h"
#include "nandtypes.h"

namespace MtkSpare {

void GetECCVal(const u8* sector, u8* ecc);
void make_ecc_256_ECC2(u8* ecc, const u8* data);
void make_ecc_8_ECC2(u8* ecc, const u8* data);

// The checksum of a spare area of spare_bytes (even) bytes, stored in its last two bytes.
void StoreSpareChecksum(u8* spare, u32 spare_bytes);

// The layouts serve main + spare areas of 512 + 16 and 2048 + 64 bytes only, whatever the
// bus width; any other geometry raises 552 (the writers would leave main sectors beyond the
// first uncovered, or write past a shorter spare area). Schemes call this at set-up.
void CheckPage(u32 main_bytes, u32 spare_bytes, const CodeCaller& caller);

// Layout version 1 into spare for the page whose main area is main: ECC and checksum on an
// ordinary page; on a marker page (a file-system region marker) ECC and value, a
// little-endian 32-bit word, instead of the checksum. Spare bytes the layout does not name
// keep what the caller put there.
//
//                 2048 + 64                                      512 + 16
//   ordinary      ECC of sector i at 44 + 4i, checksum at 62     ECC at 8, checksum at 14
//   marker        ECC of sectors 0, 1 at 8, 24; value at 4       ECC at 0, value at 12
void SetSpareAreaValues(const u8* main, u8* spare, bool marker, int value, u32 main_bytes, u32 spare_bytes,
                        const CodeCaller& caller);

// Layout version 2: per 512-byte sector i, make_ecc_256_ECC2 of its halves at spare 16i + 8
// and 16i + 11; a marker page covers sectors 0 and 1 only (sector 0 on a 512-byte page) and
// adds make_ecc_8_ECC2 of the sector's first eight spare bytes at 16i + 14.
void SetSpareAreaValues_Ver2(const u8* main, u8* spare, bool marker, u32 main_bytes, u32 spare_bytes,
                             const CodeCaller& caller);

}  // namespace MtkSpare
