// The interleaved sector layout: a page stored as sectors of 528 bytes, each 512 main bytes
// followed by the 16 spare bytes that belong to them, as controllers and boot ROMs that read
// 528-byte sectors expect. Images and page buffers hold pages in plain order (main bytes,
// then spare bytes); these are the conversions.
//
//   plain main byte d    at interleaved 528 (d / 512) + d % 512
//   plain spare byte s   at interleaved 528 (s / 16) + 512 + s % 16
//
// A page of M main and S spare bytes has (M + S) / 528 whole sectors. The layout serves main
// areas of whole 512-byte sectors with at least 16 spare bytes per sector; with fewer the
// sectors would take spare bytes from beyond the page (2048 + 32 would ask for spare bytes
// 32-47), so such pages are refused with 552. Schemes call CheckPage at set-up.
//
// Used by the schemes that generate or patch whole pages of 528-byte sectors (the three-area
// skip, the MTK V310 page generation, the i.MX skip and table schemes, the mixed-style and
// U-Boot partition schemes).
#pragma once

#include "CodeCaller.h"
#include "nandtypes.h"

namespace Interleave {

constexpr u32 kSectorBytes = 528;
constexpr u32 kSectorMain = 512;
constexpr u32 kSectorSpare = 16;
// The only page the in-place form serves: 2048 + 64 bytes.
constexpr u32 kInPlacePage = 2112;

// 552 unless main_bytes is a positive multiple of 512 with at least 16 spare bytes per 512.
void CheckPage(u32 main_bytes, u32 spare_bytes, const CodeCaller& caller);

// Interleaved positions of a plain page's main byte d and spare byte s.
constexpr u32 MainBytePos(u32 d) { return kSectorBytes * (d / kSectorMain) + d % kSectorMain; }
constexpr u32 SpareBytePos(u32 s) { return kSectorBytes * (s / kSectorSpare) + kSectorMain + s % kSectorSpare; }

// Plain to interleaved into a separate buffer: writes the (M + S) / 528 sectors, 528 bytes
// each, and nothing else.
void PlainToInterleaved(const u8* plain, u8* out, u32 main_bytes, u32 spare_bytes, const CodeCaller& caller);

// Plain to interleaved in place; only a buffer of 2,112 bytes (2048 + 64), else 552.
void PlainToInterleavedInPlace(u8* page, u32 page_bytes, const CodeCaller& caller);

// Interleaved to plain, the inverse of PlainToInterleaved: fills main bytes 0 .. 512 N - 1 and
// spare bytes 0 .. 16 N - 1 of the plain page (N sectors) and nothing else.
void InterleavedToPlain(const u8* in, u8* plain, u32 main_bytes, u32 spare_bytes, const CodeCaller& caller);

}  // namespace Interleave
