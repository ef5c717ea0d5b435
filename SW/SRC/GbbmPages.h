// The GBBM control-block formats: the PCB page, the block-map sectors, the XSR partition
// table, the EPIA page and the spare layouts of generated pages, and what a large page
// made of sectors needs: a sector's ECC and a field patched after the byte-order rule.
//
// Every structure is written as a byte string in structure order with little-endian
// fields, into a page buffer preset to 0xFF (main bytes from 0, spare bytes from the main
// area's size on). The byte-order rule of generated pages (BadBlockMgr::GeneratedPageOrder)
// is applied to the whole finished page afterwards, so that a 16-bit device holds the same
// words whatever byte order the host uses; a byte at structure offset j then stands at
// j ^ 1 of the buffer. Functions that work on a page after the rule take `swapped`.
#pragma once

#include "BadBlockMgr.h"
#include "nandtypes.h"

namespace Gbbm {

constexpr u32 kSectorBytes = 512;  // a generated structure's main bytes
constexpr u32 kChunkBytes = 16;    // a sector's part of a large page's spare area

// ---- PCB page ----
// 0-7 the signature (no terminator), 8-9 u16 1, 10-11 u16 link (low 16 bits of a block),
// 12-19 00.
inline constexpr char kUnlockedPcbSignature[] = "ULOCKPCH";
inline constexpr char kLockedPcbSignature[] = "LOCKPCHD";
constexpr u32 kPcbLinkAt = 10;
void PcbPageBuild(u8* page, const char* signature, u32 link);

// ---- Block-map sectors ----
// A sector: FE FC 01 00, then 4-byte entries: u16 bad block, u16 its replacement minus the
// reserve's first block (low 16 bits each); the rest FF. No count: the entries end at FF.
constexpr u32 kMapEntriesPerSector = (kSectorBytes - 4) / 4;  // 127
inline constexpr u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};

// The map of one area of a socket: the listed bad blocks b with lo <= b < hi among the
// first `scan` entries of the list (all of them when scan is 0), in list order, 127 to a
// sector, in `sectors` sectors at main bytes 0, 512, ... (each with its header, also when
// it holds no entry). Entries beyond the sectors are not written: the caller fails a
// socket whose maps do not reach the device whole. Answers the area's entries.
u32 MapSectorsBuild(u8* page, u32 sectors, const BadBlockMgr::BadBlkTable* list, u32 listed, u32 scan, u32 lo, u32 hi,
                    u32 reserve_start);

// ---- XSR partition table ----
// 0-7 "XSRPARTI", 8-11 u32 version 0x00011000, 12-15 u32 count, then per entry four u32:
// ID, Attribute, Start, Length. With 31 entries it fills 512 bytes.
constexpr u32 kXsrEntriesMax = 31;
constexpr u32 kXsrVersion = 0x00011000;
// entries: count records of {ID, Attribute, Start, Length}; count at most kXsrEntriesMax.
void XsrTableBuild(u8* page, const u32 (*entries)[4], u32 count);

// The partition-info keys of partitions 1 to 31 as read, and the table's records built
// from them.
struct XSR_PARTITIONS {
  u32 values[4][kXsrEntriesMax];   // ID, Attribute, Start, Length of partition n at n - 1
  u32 entries[kXsrEntriesMax][4];  // the table's records {ID, Attribute, Start, Length}
  u32 count;                       // records of the table
};

// ---- EPIA page ----
// 0-3 u32 "EPIAID", 4-7 u32 "EPIASize", 8-259 and 260-511 the two text fields.
constexpr u32 kEpiaTextBytes = 252;
// A text field: the text up to and including its terminator, at most kEpiaTextBytes bytes
// (a longer text is cut); the bytes after it keep their value (FF).
void EpiaTextSet(u8* field, const char* text);
void EpiaPageBuild(u8* page, u32 id, u32 size, const u8* text1, const u8* text2);

// ---- Spare layouts of generated pages ----
// Page kinds of the family (the kind selects the spare values).
enum GBBM_KIND_E : u32 {
  GBBM_UNLOCKED_PCB = 0,
  GBBM_XSR_TABLE = 1,  // a page without spare values
  GBBM_LOCKED_PCB = 2,
  GBBM_UNLOCKED_MAP = 3,
  GBBM_LOCKED_MAP = 4,
  GBBM_SECOND_UNLOCKED_PCB = 5,
  GBBM_EPIA_PAGE = 6,
};

enum GBBM_SPARE_E : u8 {
  GBBM_SPARE_A = 0,  // 8-bit, 512-byte main area: page number, FE FF FF, the main area's code
  GBBM_SPARE_B = 1,  // all FF
  GBBM_SPARE_C = 2,  // FF FF FF FF FF FE FF FF
  GBBM_SPARE_D = 3,  // FE at spare bytes 5 and 21
};
// Spare bytes a layout writes.
u32 SpareExtent(GBBM_SPARE_E layout);

// Layout A by kind: kinds 0, 2 and 3 begin with a three-byte page number (page_number),
// then FE FF FF, the EccGen3 code of main bytes 0-511 (not inverted) and 00 00; kind 1 has
// no spare values; the others begin FE FF FF, then the code and 00 00 FF.
void SpareABuild(u8* page, u32 main_bytes, u32 kind, u32 page_number);
// Layouts B, C and D (no kind dependence).
void SpareFixedBuild(u8* page, u32 main_bytes, GBBM_SPARE_E layout);

// ---- Sector codes ----
// The codes that the GBBM schemes keep over a 512-byte sector in its 16-byte spare chunk,
// from chunk byte 8 on; each is the line-column code of the sector's bytes in structure
// order.
enum GBBM_CODE_E : u8 {
  GBBM_CODE_ECC3 = 0,  // bytes 8-10: the EccGen3 packing, all 24 bits inverted
  GBBM_CODE_PIA4 = 1,  // bytes 8-11: the same three bytes, then F0 when the sector's bits
                       // have even parity and A0 when odd (bits 4 and 6 the inverted parity)
  GBBM_CODE_ADI3 = 2,  // bytes 8-10: V inverted, bits 0-7 first; V holds from bit 0 LP(k)
                       // to LP17, CP0 to CP5, LP0 to LP(k - 1), k = 4 on 8-bit devices and
                       // 6 on 16-bit devices
};
// Code bytes of a code.
u32 SectorCodeBytes(GBBM_CODE_E code);
// The code of the 512 bytes at data into out (SectorCodeBytes bytes); wide: a 16-bit device.
void SectorCode(const u8* data, GBBM_CODE_E code, bool wide, u8* out);

// ---- Sectors of large pages, after the byte-order rule ----
// The code of a sector's 512 bytes into its spare chunk from byte 8 on, both read in
// structure order: the code protects the bytes the device holds, and is stored like every
// other field of the page.
void SectorCodePlace(const u8* sector, u8* chunk, bool swapped, GBBM_CODE_E code, bool wide);
// A little-endian u16 at even structure offset `at` of a buffer after the rule.
void PutLe16AfterOrder(u8* buf, u32 at, u16 value, bool swapped);

}  // namespace Gbbm
