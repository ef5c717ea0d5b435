// The FlashFX volume that the FlashFX block-map schemes lay out on every socket's device:
// a user block area (UBA) from block 0 that takes the image's data blocks one to one, a
// reserved block area (RBA) of R blocks at the top whose good blocks replace the UBA's bad
// blocks, and two adjacent good RBA blocks carrying the two copies of the block-map page
// (BMP) in their page 0. The engine programs D + 2 image blocks (D data blocks, then BMP
// copy 0 and copy 1 as image blocks D and D + 1) and reads D.
//
// Block-map page, as a byte string (multi-byte fields little-endian; on a 16-bit device the
// rule of BadBlockMgr::GeneratedPageOrder exchanges the bytes of every pair):
//   0-7    signature DB C0 95 77 7A 5C F7 2C
//   8-11   u32 UBA blocks, bit 31 odd parity         16-19  the same
//   12-13  u16 erase-block code, bit 15 parity       20-21  the same
//   14-15  copy flag: 00 00 copy 0, FF FF copy 1
//   22-23  u16 page size: 512 for main areas up to 512 bytes, else 2048
//   24-25  FF FF        26-27, 28-29  u16 reserve count, bit 15 parity        30-31  FF FF
//   32 ..  map table, (main bytes - 32) / 4 u32 entries; entry k describes block
//          device blocks - 1 - k: 0xFFFFFFFF free, 0x7FFFFFFE bad, 0x7FFFFFFF a BMP block,
//          otherwise the replaced UBA block with its scheme's marking
//   spare  0xFF (schemes add their codes)
// Each scheme gives the three numbered fields as data (FFX_BMP_FIELDS). A parity bit makes
// the value's count of one bits odd.
//
// Two walks fill the map table and choose each socket's BMP pair and replacements:
//   - the top-down walk (FfxRbaWalk): bad RBA blocks marked, the pair on the first two
//     adjacent free entries, UBA bad blocks replaced by the highest free RBA blocks in list
//     order, never below the RBA;
//   - the run walk (FfxRunWalk): the bad blocks at the very top are given up with their
//     neighbours, the pair sits right below them, and the UBA bad blocks take the next
//     blocks down, passing over listed ones; a bad block below `fs_start` only counts.
// Every block a walk assigns that lies outside the device, outside the table, or on an image
// block the job programs fails its socket with a line instead.
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"

// The numbered fields of a BMP page.
struct FFX_BMP_FIELDS {
  u32 uba_blocks;  // bytes 8-11, parity bit 31 inserted by the builder
  u16 erase_code;  // bytes 12-13, its parity already in bit 15
  u16 reserve;     // bytes 26-27, parity bit 15 inserted by the builder
};

// Map table values.
enum FFX_MAP_E : u32 {
  FFX_MAP_FREE = 0xFFFFFFFFu,
  FFX_MAP_BAD = 0x7FFFFFFEu,
  FFX_MAP_BMP = 0x7FFFFFFFu,
  FFX_MAP_REPLACES = 0x80000000u,  // OR the replaced block (the top-down walk and 142)
};

// How a scheme's run walk marks a replacement and which of its bad blocks only count.
struct FFX_RUN_WALK {
  u32 fs_start;     // bad blocks below it get no replacement (0: every UBA bad block does)
  bool fs_relative;  // entry = (b - fs_start) with odd parity at bit 31, else 0x80000000 | b
};

class BBFfxVolume : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  using BadBlockMgr::BlockNumTranslate;

  static constexpr u32 kHeadBytes = 32;
  static constexpr u32 kMinReserve = 3;  // the pair and one block to replace with

  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 4 */ u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
  /* 5 */ u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 12 */ void NewImageDataNotify() override;
  // Slot 42: every socket's map and BMP copies; true when a socket report answered that the
  // job cannot go on.
  virtual bool BMPBufferGenerate();

  // The parity rule: type 1 makes the count of one bits odd, any other type even; a position
  // outside the value raises 553 "parity bit location invalid".
  void InsertParityBit(u32& value, int type, int position) const;
  void InsertParityBit(u16& value, int type, int position) const;

  // Entries of the map table: (main bytes - 32) / 4.
  u32 MapEntries() const { return (m_mainarea_sz_bytes - kHeadBytes) / 4; }

  u32 m_dwRBAStartNo = 0;
  u32 m_dwRBABlkAmount = 0;
  u32 m_dwUBAStartNo = 0;
  u32 m_dwDataBlocks = 0;
  u32 m_dwPageBytes = 0;
  u8* m_BlankPage_p = nullptr;  // one page of 0xFF (general heap)
  u32 m_dwLastBlock = 0;
  u32 m_dwBMPPhyBlock[MAX_SOCKET_NUM] = {};  // lower block of each socket's pair

  ~BBFfxVolume() override;

  /* 19 */ bool HasSpecialBBmark() override;
  /* 20 */ u16* GetSpecialBBmark() override;

 protected:
  // The 16-bit devices' special-mark table (codes 3, 0, 3, 0, 0, 0, end: the low byte of
  // spare words 0 and 2 erased means good), for the schemes that hand one to the engine.
  void SpecialMarkSetUp();

  // The volume's set-up: areas of R blocks, their checks (file names the errors), the pages,
  // D and the BMP blocks in the program selection. R must be at least 3 and fit the map
  // table (552 otherwise).
  void VolumeSetUp(u32 reserve, const char* file);
  // The "Max user data size" line.
  void UserSizePost();

  // The scheme's fields of the BMP page.
  virtual FFX_BMP_FIELDS BmpFields() const;
  // The scheme's walk over socket s: fills table (MapEntries() entries), sets each listed
  // block's replacement and m_dwBMPPhyBlock[s]; answers true when a socket report answered
  // that the job cannot go on. The checks of the list's size have run before.
  virtual bool MapWalk(int s, u32* table) = 0;
  // The scheme's codes in both copies of socket s's BMP page (byte strings, before the byte
  // order rule).
  virtual void BmpCodes(int s) { (void)s; }
  // The image block whose home is block blk on socket s, or BB_NO_BLOCK: the data block of
  // that number below D.
  virtual u32 HomeOf(int s, u32 blk) const;

  // The top-down walk: answers the upper block of the pair. Fails socket s (with its line)
  // when no two adjacent RBA blocks are free; the replacements end at the reserve's end.
  bool FfxRbaWalk(int s, u32* table, bool from_top, u32& upper);
  // The run walk with its variant; sets m_dwBMPPhyBlock[s].
  bool FfxRunWalk(int s, u32* table, const FFX_RUN_WALK& walk);

  // Fails socket s, unless it is out of the job already, for a block the walk assigns
  // outside the device, the map table or onto an image block the job programs; answers
  // whether the placement holds. stop receives the host's answer.
  bool PlacementCheck(int s, s64 blk, u32 entry, u32 for_block, bool& stop);

  BBPageImages m_bmp_pages;  // kinds 0 and 1: the two copies
  u16* m_SpecialBBmark_p = nullptr;
  const char* m_file = nullptr;
};
