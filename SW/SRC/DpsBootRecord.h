// The DPS boot record that i.MX boot ROMs read from the first page of the boot area, and the
// host work space in which the i.MX boot-area skip schemes keep a patched copy of the boot
// area's first pages per socket.
//
// Record (32-bit fields little-endian; a record offset o up to 512 is page offset o, a larger
// one lies `shift` bytes further, past the first sector's spare or code bytes: 16 for
// 528-byte sectors, 26 for 538-byte sectors):
//
//   record offset   content
//   0               signature 0x400DB1B1 (bytes B1 B1 0D 40)
//   40, 56, 60      boot settings (written by the i.MX51 scheme only)
//   52              the socket's physical block of the first image block after the image area
//   68              the socket's number of listed bad blocks
//   96 + 48 j       entry j, j = 0 .. 15: tag at + 4 (255: a free entry), block at + 8 (in the
//                   image an image block, on the device the socket's physical block)
//
// Work space: slice 0 holds the image's first bytes of the boot area unchanged, slice s + 1
// socket s's patched copy; five slices in all.
#pragma once

#include "BBMgr_Skip.h"
#include "BadBlockMgr.h"
#include "nandtypes.h"

namespace DpsRecord {

constexpr u32 kSignature = 0x400DB1B1u;
constexpr u32 kEntries = 16;
constexpr u32 kFreeTag = 255;
constexpr u32 kSettingsAt = 40;
constexpr u32 kFirstBlockAt = 52;
constexpr u32 kSettingsA = 56;
constexpr u32 kSettingsB = 60;
constexpr u32 kBadCountAt = 68;
constexpr u32 kShift528 = 16;
constexpr u32 kShift538 = 26;

// The page offset of a record offset.
constexpr u32 PageOffset(u32 record_offset, u32 shift) { return record_offset > 512 ? record_offset + shift : record_offset; }
constexpr u32 EntryTagAt(u32 j) { return 96 + 48 * j + 4; }
constexpr u32 EntryBlockAt(u32 j) { return 96 + 48 * j + 8; }

// Bytes of a page from the record offset on that a record needs: entry 15's block field.
constexpr u32 RecordPageBytes(u32 shift) { return PageOffset(EntryBlockAt(kEntries - 1), shift) + 4; }

u32 Get(const u8* page, u32 record_offset, u32 shift);
void Put(u8* page, u32 record_offset, u32 shift, u32 value);
bool SignatureOk(const u8* page);

}  // namespace DpsRecord

// Tag and block of one record entry, as the image holds them.
struct DPS_ENTRY {
  u32 tag;
  u32 block;
};

// The i.MX boot-area skip schemes' common part, on the skip scheme: image blocks 0 to
// D - X - 5 (D device blocks, X allowed bad blocks) skip-mapped from block 0, the next X
// image blocks a reserve never programmed, the last four (the boot area) on each socket's
// four highest good blocks, the last image block on the highest; the boot area's first
// pages served from the socket's patched copy in the host work space. A scheme gives its
// differences as a layout and writes its own codes over the copies.
struct DPS_BOOT_LAYOUT {
  const char* file;   // the scheme's source file, which its errors name
  u32 slice_bytes;    // bytes of the boot area's first pages kept per socket
  u32 shift;          // record offsets above 512 lie this much further in the page
};

class BBDpsBootSkip : public BBMgr_Skip {
 public:
  BBDpsBootSkip(BB_SCHEME_CTOR_PARAMS);
  ~BBDpsBootSkip() override;

  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  using BBMgr_Skip::BlockNumTranslate;
  /* 2 */ u32 NumBlocksProgGet() override { return m_dev_blocks; }
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  /* 10 */ void NewDevicesNotify() override;

  // Members shared by the schemes (their definitions' names).
  u32 m_dwMainBytes = 0;
  u32 m_dwSpareBytes = 0;
  u32 m_dwPageBytes = 0;
  u32 m_dwBlockBytes = 0;
  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};
  u32 m_dwTransBuf[MAX_SOCKET_NUM] = {};
  DPS_ENTRY m_DPSEntries[DpsRecord::kEntries] = {};
  u8* m_WorkSpace_p = nullptr;

 protected:
  virtual const DPS_BOOT_LAYOUT& DpsLayout() const = 0;

  // The first image block after the image area, D - X - 4: the reserve's first block.
  u32 FirstAfterImage() const { return m_dev_blocks - m_blk_bad_max - 4; }
  u32 BootFirst() const { return m_dev_blocks - 4; }
  // Whether the scheme's set-up can hold an image area, a reserve and a boot area: 553 when
  // the device has fewer than X + 5 blocks.
  void DpsAreasCheck() const;
  // The per-socket maps in host memory; 553 "Out of memory" without it.
  void DpsMapsAlloc();
  // Takes the work space (545 when smaller than five slices), refuses an image that ends
  // before the boot area (ImageReachCheck) and loads the boot area's first bytes into slice
  // 0 (552 "ImageBufGet Failed" on a short read). Answers whether they begin with the
  // record's signature.
  bool DpsLoad();
  // Reads the record's entries; a tagged entry whose image block is not below the device's
  // blocks is refused with 553: it names no block the scheme could put in its place.
  void DpsEntriesRead();
  // Socket s's map: the image area and reserve by the skip rule, the boot area on the four
  // highest good blocks, every other entry BB_NO_BLOCK.
  void DpsMapBuild(int s);
  // Socket s's copy of slice 0 and its record fields: offset 52 the block of the reserve's
  // first image block, 68 the listed count, each tagged entry its image block's block.
  u8* DpsRecordPatch(int s);
  u8* DpsCopy(int s) const;
  // Page data of the boot area's first `pages` pages from the sockets' copies; false for
  // any other page.
  bool DpsBootPage(u32 blk, u32 page, u32 pages, DATA_MODE_E& mode, u8** data) const;
};
