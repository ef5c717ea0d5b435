// The codes of the ICERA header and bitmap pages: the header checksum and the two sector
// check codes, each over a page in the target's byte order (the structure order of
// generated pages).
//
// Sectors: the page (main area, then spare area) is cut into n = page bytes / 528 chunks,
// chunk j from page byte 528 j; its check bytes lie at spare byte 16 j + 8. A page of
// 512 n main and 16 n spare bytes is the only shape both codes fit.
//   16-bit code: 2 bytes, little-endian; chunk j covers 528 bytes, its own check bytes
//                (inside the last chunk) counted as 0.
//   4-bit code:  8 bytes, the 52-bit register least significant byte first; chunk j covers
//                528 bytes, the last one 520, so that it ends before its own check bytes.
// Chunks are coded in order: a later chunk covers the check bytes of the earlier ones.
#pragma once

#include "nandtypes.h"

namespace IceraCodes {

enum ICERA_CODE_E : u32 {
  ICERA_CODE_16BIT = 0,
  ICERA_CODE_4BIT = 1,
};

constexpr u32 kChunkBytes = 528;

// The checksum of length bytes (a multiple of 4): per group g0 g1 g2 g3 the 24-bit value
// g1 << 16 | g0 << 8 | g2 is added (g3 does not count), the sum folded while it has bits
// above bit 15 into (sum & 0xFFFF) | (sum >> 16), and complemented.
u32 CalculateChecksumI4(const u8* data, u32 length);

// The 16-bit code of a 528-byte chunk: bits 0-3 parities of the XOR x of all bytes (x bits
// {0,1,5,6,7}, {1,3,4,7}, {0,1,2,4,6}, {0,2,3,5}); bits 4 up the XOR of the indexes of the
// bytes with an odd number of one bits.
u16 mphalnand_ECCCalculate(const u8* data, u32 length);

// The 4-bit code: the four-error BCH code over GF(2^13) with x^13 + x^10 + x^8 + x^7 + x^5 +
// x^3 + x^2 + x + 1, each byte taken from bit 0, as the 52-bit reflected division register
// (bit 0 the highest coefficient of the remainder).
u64 CalculateParity(const u8* data, u32 length);

// Chunks of a page of page_bytes with main_bytes of main area, as the codes cut it.
inline u32 ChunkCount(u32 page_bytes) { return page_bytes / kChunkBytes; }

// Writes every chunk's check bytes into the page (structure order).
void SectorCodesPlace(ICERA_CODE_E code, u8* page, u32 main_bytes, u32 page_bytes);

// Checks every chunk's check bytes in order; the page is left as it was. Answers the
// first chunk whose bytes differ, or -1; stored and computed receive that chunk's values.
int SectorCodesCheck(ICERA_CODE_E code, u8* page, u32 main_bytes, u32 page_bytes, u64& stored, u64& computed);

}  // namespace IceraCodes
