// The fixed-region management-page schemes (Tarnovile2 and its revision): one engine, each
// scheme's region plan given as a TARNOVILE_PLAN.
//
// Region plan (image blocks -> physical blocks, per socket; "skip from S" is the skip rule
// from S, "at most X" caps a result at X; D device blocks, N language groups, L run length):
//   0                          skip from 0
//   1-64                       skip from 1, at most 64
//   65 (revision only)         S0, the first good block at or after 65
//   7 pairs from pair_image    pair k on Pk, Pk + 1: P0 the first 2-run at or after 65 (or
//                              S0 + 1), Pk+1 at or after Pk + 2
//   `runs` runs of L           run r on Tr .. Tr + L - 1: T0 the first L-run at or after
//                              P6 + 2, Tr+1 at or after Tr + L
//   .. tail_block              all on tail_block (192, revision 128)
//   tail_block + 1 .. + 256    skip from tail_block + 1, at most tail_block + 256
//   the next 64                skip from their first, at most their last
//   .. G0 - 1                  skip from their first, at most G0 - 1
//   N groups of 398 from G0    G0 = D - end_region - 398 N; in a group at G by offset c:
//                              0, 1 on Q1, Q1 + 1 (first 2-run at or after G); 2, 3 on Q2,
//                              Q2 + 1 (at or after Q1 + 2); 4-67 skip from Q2 + 2, at most
//                              G + 67; 68-397 skip from G + 68, at most G + 397
//   D - end_region .. D - 1    skip from D - end_region, at most D - 1 (first scheme only)
// A block that receives several image blocks (the tail block, a capped region's last block)
// is programmed with the first of them only; a socket on which a later one carries data
// fails, as does one whose receiving block is bad or whose runs do not fit.
//
// Management page (page 0 of image blocks 0 and 65, per socket; every other byte 0xFF):
// "Tarnovile2" at byte 0; slot a a flash address (block x pages per block x main bytes)
// as a big-endian word at byte 10 + 4a (a < 100), 128 + 4 (a - 100) (a < 200), 256 + 4 (a -
// 200) (the socket's bad blocks, from slot 200); bytes 124-127 and 252-255 the check words of
// bytes 0-127 and 128-255 (line-column Hamming code, LP0.. at bits 0 up, CP0-CP5 at bits
// 16-21, big-endian). The scheme's own pages and the image's flash addresses are the
// target's big-endian bytes: on a 16-bit device with the job's byte swap, whose hardware
// exchanges every pair, the scheme exchanges them first.
//
// Address rewriting: the language groups' blocks at offsets 0, 1 and 68, and each run's first
// block, hold flash addresses in their main areas; each socket's copy of them (in the host work space) points
// at the socket's blocks, with the check word of every rewritten address at the same offset
// of the copy of the block after it (offsets 2, 3, 69, the run's second block).
#pragma once

#include "BBMgr_Skip.h"

struct TARNOVILE_PLAN {
  const char* file;        // source file that the errors name
  bool single_s0;          // image block 65 on S0, the pairs from S0 + 1
  u32 pair_image;          // first image block of the pairs
  u32 run_length;          // L
  u32 runs;
  u32 tail_block;          // the block of the region-B tail
  u32 end_region;          // blocks of the last region after the language groups (0: none)
  u32 fixed_groups;        // N, or 0: read from "Tarnovile2 - language cnt" (4 or 5)
};

class BBTarnovileScheme : public BBMgr_Skip {
 public:
  BBTarnovileScheme(BB_SCHEME_CTOR_PARAMS);
  ~BBTarnovileScheme() override;

  static constexpr u32 kGroupBlocks = 398;
  static constexpr u32 kMaxGroups = 6;
  static constexpr u32 kRegionBlocks = 10;  // S0, P0-P6, two runs

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  using BBMgr_Skip::BlockNumTranslate;
  /* 2 */ u32 NumBlocksProgGet() override { return m_dev_blocks; }
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 10 */ void NewDevicesNotify() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  void Store_Address_Into_Managment_Block(int s, u32 slot, u32 block);
  void Store_ECC_Into_Managment_Block(int s, u32 half, u32 value);
  // The check word of n bytes: LP0.. at bits 0 up, CP0-CP5 at bits 16-21.
  static u32 tools_calculate_ecc(const u8* data, u32 n);
  u32 Search_Valid_Block(int s, u32 blk) const;                // first good block at or after blk
  u32 Assign_Dynamic_Region(int s, u32 from, u32 k) const;     // first k-run at or after from

  u8* m_MgmtPage_p[MAX_SOCKET_NUM] = {};
  u32 m_dwRegionBBlock[MAX_SOCKET_NUM][kRegionBlocks] = {};  // S0, P0-P6, T0 (T1), T1 (T2)
  u32 m_dwLangPair[MAX_SOCKET_NUM][kMaxGroups][2] = {};      // Q1, Q2 of each group
  u32 m_dwLanguageCnt = 0;
  u8* m_WorkSpace_p = nullptr;
  u32 m_dwMainBytes, m_dwSpareBytes, m_dwPageBytes;

 protected:
  virtual const TARNOVILE_PLAN& Plan() const = 0;

 private:
  // The plan's boundaries on this device.
  u32 GroupsStart() const { return m_dev_blocks - Plan().end_region - kGroupBlocks * m_dwLanguageCnt; }
  u32 RunsImage() const { return Plan().pair_image + 14; }
  u32 TailFirst() const { return RunsImage() + Plan().run_length * Plan().runs; }
  u32 RegionC() const { return Plan().tail_block + 1; }
  u32 RegionD() const { return Plan().tail_block + 257; }
  u32 RegionE() const { return Plan().tail_block + 321; }
  u64 BlockBytes() const { return static_cast<u64>(m_pages_per_blk) * m_dwPageBytes; }
  // Addresses are rewritten in the pages' main areas only: the spare areas carry the
  // device's bad-block marks and codes, which a rewritten word would overwrite.
  bool InMainArea(u32 at) const { return at % m_dwPageBytes + 4 <= m_dwMainBytes; }
  u32 FlashAddress(u32 block) const { return block * m_pages_per_blk * m_dwMainBytes; }

  u32 Walk(int s, u32 pos, u32 start) const;
  u32 Place(int s, u32 blk) const;
  // The first image block of the region that blk lies in when that region caps its
  // results (stacks its surplus on its last block), else BB_NO_BLOCK; last receives the
  // region's last image block and cap its last physical block.
  u32 CappedRegion(u32 blk, u32& last, u32& cap) const;
  bool LeftOut(int s, u32 blk) const;
  bool Listed(int s, u32 blk) const;

  // Work-space slots of one block each: run r's first two blocks at 10 r (image) and
  // 10 r + 2 + 2 s (socket s), then group g's at 10 runs + 30 g: offsets 0, 1, 2, 3, 68, 69
  // of the image at + 0..5, socket s's at + 6 (s + 1) + 0..5.
  u32 Slots() const { return 10 * Plan().runs + 30 * m_dwLanguageCnt; }
  u8* Slot(u32 slot) const { return m_WorkSpace_p + slot * BlockBytes(); }
  // The copy of image block blk for socket s (s < 0: the image's), or null.
  u8* Copy(u32 blk, int s) const;
  void TargetOrder(u8* buf, u64 len);
  void GroupsRewrite();
  void RunsRewrite();
  void AddressRewrite(int s, u8* copy, u8* checks, u32 at, u32 value);
  bool SocketRulesRun();
  bool TailDataCheck();
  void PageBuild(int s);
  [[noreturn]] void PlanRaise(u32 code, u16 line, const char* msg) const { Raise(code, line, Plan().file, msg); }
};
