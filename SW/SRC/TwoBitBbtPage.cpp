/*
 * Builds the table page in memory and recognises one read back from a device. Building runs in a
 * fixed order: Begin lays down an erased page with its pattern and proves the encoder, MarkBad
 * clears pairs, and Finish swaps bytes where needed and stores the check bytes. Read reverses the
 * swap and compares only the signature. All state lives in the caller's page buffer.
 */
#include "TwoBitBbtPage.h"

#include <cstdio>
#include <cstring>

#include "NfcReedSolomon.h"
#include "byteorder.h"

namespace BbtPage {

namespace {

constexpr u32 kSector1 = 528;

// Applying it twice restores the data, so building and reading share it; an odd last byte stays in
// place.
void SwapPairs(u8* p, u32 bytes) {
  for (u32 i = 0; i + 1 < bytes; i += 2) {
    const u8 a = p[i];
    p[i] = p[i + 1];
    p[i + 1] = a;
  }
}

}  // namespace

void CheckDevice(const Device& dev, const CodeCaller& caller) {
  if (dev.page_bytes < kMinPageBytes)
    caller.RaiseF(552, "Two-bit table page does not fit a page of %u bytes (2112 needed)", dev.page_bytes);
  if (dev.blocks > kMaxBlocks)
    caller.RaiseF(552, "Two-bit table page does not fit %u blocks (4096 at most)", dev.blocks);
}

void SelfCheck(const u8* expected, const u8* computed, const CodeCaller& caller) {
  for (u32 k = 0; k < kCheckBytes; ++k) {
    if (computed[k] == expected[k]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "BB-TABLE ECC Calculation Error! %X %X %X ", k, expected[k], computed[k]);
    caller.Post(line);
    caller.Raise(552, "Bbt0 Signature has wrong ECC value.");
  }
}

void Begin(u8* page, const Device& dev, bool mirror, const CodeCaller& caller) {
  CheckDevice(dev, caller);
  std::memset(page, 0xFF, dev.page_bytes);
  std::memcpy(page + kPatternAt, mirror ? kMirrorPattern : kMainPattern, 4);
  page[kVersionAt] = kVersion;
  std::memcpy(page + kSector0Check, mirror ? kMirrorSelfCheck : kMainSelfCheck, kCheckBytes);
  u8 computed[kCheckBytes];
  // This must run before any block is marked, because the reference values hold only while bytes
  // 0-511 are FF.
  NfcReedSolomon::ComputeNFC_ECC_IMX35(page, computed, 0);
  SelfCheck(page + kSector0Check, computed, caller);
}

void MarkBad(u8* page, u32 block) { TwoBitPairs::MarkBad(page, kLayout, block); }

void Finish(u8* page, const Device& dev) {
  // Swapping after the check bytes were stored would move them and change the data they cover.
  // Call Finish once per page, as a second call would swap a 16-bit page back.
  if (dev.word_bytes == 2) SwapPairs(page, dev.page_bytes);
  NfcReedSolomon::ComputeNFC_ECC_IMX35(page, page + kSector0Check, 0);
  NfcReedSolomon::ComputeNFC_ECC_IMX35(page, page + kSector1Check, static_cast<int>(kSector1));
}

void Build(u8* page, const Device& dev, const BadBlockMgr::BadBlkTable* list, u32 listed, bool mirror,
           const CodeCaller& caller) {
  Begin(page, dev, mirror, caller);
  for (u32 i = 0; i < listed; ++i) MarkBad(page, list[i].blk_num);
  Finish(page, dev);
}

void Flexmemcpy(u8* dst, const u16* src, u32 n, u8 width, const Device& dev, const CodeCaller& caller) {
  if (width == 0) width = static_cast<u8>(dev.word_bytes * 8);
  if (n == 0) n = dev.page_bytes / dev.word_bytes;
  if (width != 8 && width != 16) caller.Raise(553, "Flexmemcpy Error\n");
  for (u32 j = 0; j < n; ++j) {
    if (width == 16)
      put_be16(dst + 2 * j, src[j]);
    else
      dst[j] = static_cast<u8>(src[j] & 0xFF);
  }
}

bool Read(const u16* words, u8* bytes, const Device& dev, const CodeCaller& caller) {
  // The comparison ends at byte 517. On a 16-bit device, swapping back brings the check byte
  // stored at 519 to 518, so that byte varies with the table.
  static constexpr u8 kTable[6] = {0x42, 0x62, 0x74, 0x30, kVersion, 0xFF};
  CheckDevice(dev, caller);
  Flexmemcpy(bytes, words, 0, 0, dev, caller);
  // The word 0x6242 arrives here as 62 42 and becomes 42 62, the start of the pattern.
  if (dev.word_bytes == 2) SwapPairs(bytes, dev.page_bytes);
  return std::memcmp(bytes + kPatternAt, kTable, sizeof kTable) == 0;
}

}  // namespace BbtPage
