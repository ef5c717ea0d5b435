// The two-bit bad-block table page in its i.MX NAND-controller form, as Linux-style drivers
// and U-Boot find it: two bits per device block (block b in byte b / 4, bits 2 (b % 4) and
// 2 (b % 4) + 1; 11 good, 00 bad, nothing else written), found by the pattern "Bbt0" (main
// copy) or "1tbB" (mirror) and the version 01, in a 2048 + 64 page of four 528-byte sectors
// (the interleaved layout) with the controller's Reed-Solomon check bytes:
//
//   page bytes   content
//   0-511        table bytes 0-511 (blocks 0-2047)
//   512-515      pattern; 516 version 01; 517-518 FF FF
//   519-527      check bytes of sector 0
//   528-1039     table bytes 512-1023 (blocks 2048-4095)
//   1040-1046    FF
//   1047-1055    check bytes of sector 1
//   1056-        FF (sectors 2 and 3, and the rest of a larger page: erased codewords)
//
// On a 16-bit device the page is swapped in byte pairs before the check bytes are computed
// over it, and the check bytes are stored as computed. The form holds at most 4,096 blocks
// and needs a page of at least 2,112 bytes: sector 1's check bytes lie at 1047-1055, and
// table bytes from 1024 on would run into sector 1's spare bytes. Builder and reader refuse
// other devices with 552; schemes call CheckDevice at set-up.
//
// The i.MX NFC table schemes build their pages with Build (or with Begin, MarkBad and Finish
// when they log each step) and read them back with Read and ForEachBad; their `Flexmemcpy`
// member is Flexmemcpy here.
#pragma once

#include "BadBlockMgr.h"
#include "CodeCaller.h"
#include "TwoBitPairs.h"
#include "nandtypes.h"

namespace BbtPage {

// What the form needs of the device, from the scheme's members.
struct Device {
  u32 page_bytes;  // m_page_sz_bytes: main and spare bytes
  u32 main_bytes;  // m_mainarea_sz_bytes
  u32 word_bytes;  // m_dev_word_size: 1 or 2
  u32 blocks;      // m_dev_blocks
};

constexpr u32 kMinPageBytes = 2112;
constexpr u32 kMaxBlocks = 4096;
constexpr u32 kPatternAt = 512;
constexpr u32 kVersionAt = 516;
constexpr u8 kVersion = 0x01;
constexpr u32 kCheckBytes = 9;
constexpr u32 kSector0Check = 519;
constexpr u32 kSector1Check = 1047;
inline constexpr u8 kMainPattern[4] = {0x42, 0x62, 0x74, 0x30};    // "Bbt0"
inline constexpr u8 kMirrorPattern[4] = {0x31, 0x74, 0x62, 0x42};  // "1tbB"
// Sector 0's check bytes while bytes 0-511 are FF: the encoder's self-check.
inline constexpr u8 kMainSelfCheck[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
inline constexpr u8 kMirrorSelfCheck[9] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

// 552 with a message saying what does not fit, for a page under 2,112 bytes or a device of
// more than 4,096 blocks.
void CheckDevice(const Device& dev, const CodeCaller& caller);

// Where the table bytes stand: the data bytes of the sectors, so block b's pair is in page
// byte b / 4, and 16 more from block 2048 on (the second half skips sector 0's spare bytes).
constexpr TwoBitLayout kLayout = TwoBitPairs::Sectors();
constexpr u32 TableBytePos(u32 block) { return TwoBitPairs::PairByteAt(kLayout, block); }

// Building, step by step. Begin fills the page (page_bytes) with FF, writes the pattern
// (mirror: "1tbB"), the version and FF FF, and runs the self-check: the nine reference
// values at 519-527 must equal sector 0's computed check bytes; at the first difference it
// posts "BB-TABLE ECC Calculation Error! %X %X %X " (index, expected, computed) and raises
// 552 "Bbt0 Signature has wrong ECC value.". MarkBad clears a block's pair (repeats do no
// harm). Finish swaps the page in pairs on a 16-bit device and stores the check bytes of
// sectors 0 and 1.
void Begin(u8* page, const Device& dev, bool mirror, const CodeCaller& caller);
void MarkBad(u8* page, u32 block);
void Finish(u8* page, const Device& dev);

// One socket's page from its bad-block list.
void Build(u8* page, const Device& dev, const BadBlockMgr::BadBlkTable* list, u32 listed, bool mirror,
           const CodeCaller& caller);

// The self-check's comparison of the nine reference values with the computed ones.
void SelfCheck(const u8* expected, const u8* computed, const CodeCaller& caller);

// Copies n bus words as the engine read them (one 16-bit element per word) into bytes:
// width 16 each word most significant byte first, width 8 the low byte of each element (the
// byte an 8-bit bus carried). Width 0 is the device's width, n 0 main plus spare words; any
// other width raises 553 "Flexmemcpy Error\n".
void Flexmemcpy(u8* dst, const u16* src, u32 n, u8 width, const Device& dev, const CodeCaller& caller);

// Reading one socket's table page: the engine's words (main and spare) into bytes
// (page_bytes), swapped back in pairs on a 16-bit device; answers whether they carry the
// main table: bytes 512-517 are 42 62 74 30 01 FF. The mirror pattern, byte 518 and the
// check bytes are not taken into account, and nothing is corrected.
bool Read(const u16* words, u8* bytes, const Device& dev, const CodeCaller& caller);

// Calls on_bad(block) for every device block whose pair reads 00 in the page's table bytes
// (01, 10 and 11 read as good), in ascending order.
template <class OnBad>
void ForEachBad(const u8* bytes, const Device& dev, OnBad&& on_bad) {
  const u32 end = dev.blocks < 4 * dev.main_bytes ? dev.blocks : 4 * dev.main_bytes;
  TwoBitPairs::ForEachBad(bytes, kLayout, end, TwoBitRule::bad_if_00, on_bad);
}

}  // namespace BbtPage
