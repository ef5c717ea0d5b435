// MTK QRV/KB7/JN4 Style V310: an MTK image that describes itself. An IM header at image
// byte 0 points to a table of boot images, a table of code and file-system images and a
// control list of physical blocks (the order in which the target counts them). Per socket
// the scheme lays the boot and code images along that list, the file-system regions on
// their block tables with replacements from reserve groups, and a dummy "remark" block on
// the highest good block; it reads bad blocks back through its own page checks, in which a
// block carrying the remark value counts as good.
//
// Image (flat pages: main bytes, then spare bytes; tables read from main bytes only, pages'
// spare bytes skipped; 32-bit little-endian words, on a 16-bit device as the host lays
// image words out):
//   IM header (12 words)   W0 pageSize | blockSize / 1024 << 16, W2 ioWidth | FeatureSet << 8,
//                          W3 FDMVer 0x500 | ECCVer 3 << 16, W4 IMEXVer 1, W8 boot table,
//                          W9 image table, W10 control list, W11 boot entries | images << 16
//   table entry (4 words)  start, count, attributes, max (window in blocks, 0 = none)
//                          0x04 file-system image (from the first one on), 0x80 B-Image,
//                          0x10 U-Image, 0x01 / 0x40 mapping table, 0x40 rotated, 0x20 the
//                          table from page 1
//   control list           size, then size physical blocks
//   file-system image      regions (MtkRegionTable.h) at F: L leading blocks, T = M / block
//                          main bytes (rounded up) table blocks, then DataBlknum data blocks
//
// Placement, per socket (index x: a position in the control list):
//   image block 0          the highest good block (the dummy remark block)
//   boot entry 0           good blocks from physical 0; then x = 1 + the list position of
//                          its last block
//   boot entry i > 0       the list's next good positions; the window (max) moves x on
//   code image 0           its nominal positions, bad ones replaced from behind its span
//   code image u > 0       the list's next good positions; 0x40 rotates the image by one
//   file-system data j     block-table entry j, or its group's first good reserve entry
//                          (the slot k / GroupNum goes into the socket's mapping table)
//   file-system table t    group 0's good entries from the table's top
// A socket fails ("Not enough blocks on SKT %d \n") where a walk runs out of its list or
// table, or an entry's bad blocks or mapped span pass its window.
//
// Pages (BBMgr_MTK_QRV_V310.cpp): the boot-layout, code-area, FOTA list and space pages,
// the code mapping tables and the file-system mapping tables are rebuilt per socket with
// four-error BCH parity on every 528-byte sector (Bch4Gf213Ecc.h); every page reaches the
// device in the interleaved sector layout (InterleavedSectors.h); image block 0 becomes the
// remark page (text from byte 0, the remark value as the mark word at byte 512).
#pragma once

#include "BBMgr_Qualcomm.h"
#include "BBPageImages.h"
#include "MtkRegionTable.h"

class BBMgr_MTK_QRV_V310 : public BBMgr_Qualcomm {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK_QRV_V310, BBMgr_Qualcomm);

  struct tImage {
    u32 start;
    u32 count;
    u32 attr;
    u32 max;
  };
  struct tRemap {
    u32 start_page;
    u32 end_page;
    u32 last_page;
  };
  struct tCtrlInfo {
    u32 size;
    u32* phyBlkIdx;
  };

  static constexpr u32 ATTR_MAP_TABLE = 0x01;
  static constexpr u32 ATTR_FS_IMAGE = 0x04;
  static constexpr u32 ATTR_U_IMAGE = 0x10;
  static constexpr u32 ATTR_TABLE_PAGE1 = 0x20;
  static constexpr u32 ATTR_ROTATED = 0x40;
  static constexpr u32 ATTR_B_IMAGE = 0x80;

  static constexpr u32 kIMHeaderWords = 12;
  static constexpr u32 kEntryBytes = 16;
  static constexpr u32 kFotaEntries = 20;
  static constexpr u32 kSpaceSumAt = 268;

  // Good-block mark and remark value (the remark value: "MTK: Rmark pattern BI"), the mark
  // word's byte for each, and the remark text's default.
  static constexpr u16 GOOD_BI[2] = {0xFFFF, 0x1234};
  static constexpr u32 BI_OFFSET[2] = {512, 512};
  static constexpr const char* REMARK_PATTERN = "REMARKED BLOCK";

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 10 */ void NewDevicesNotify() override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 27 */ int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  /* 29 */ int BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) override;
  /* 30 */ int BB_MarkAnalyzePageResult(int j, int blk, u16* result) override;
  /* 31 */ int BB_MarkGetNumPages(int) override { return 2; }
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override;

  void InitCodeData();
  void InitFSData();
  // Reads size bytes of the image at byte offset into buffer: main bytes only (the spare
  // bytes of every page skipped) or contiguous; on a 16-bit device with swap16 as the host
  // lays image words out, so that 32-bit words read little-endian.
  void GetImageData(u64 offset, u8* buffer, u32 size, bool mainOnly, bool swap16);
  void GetImageWords(u64 offset, u32* words, u32 n, bool mainOnly);
  void GetEntries(u64 offset, tImage* table, u32 n);
  u64 MainOffset(u64 offset, u64 main) const;
  bool MakeLastGoodBlockTable(int s);
  bool MakeBootRemapTable(int s);
  bool MakeCodeRemapTable(int s);
  bool MakeFSRemapTable(int s);
  bool BadBlockOverNum(int s, const tImage& entry);
  void EnableBlocks(u32 from, u32 to);
  void DisableBlocks(u32 from, u32 to);

  void MakeBRLYTPage(int s, u8* page) const;
  void MakeCBRPage(int s, u8* page) const;
  void MakeListPage(int s, u8* page) const;
  void MakeSpacePage(int s, u8* page) const;
  int MakeMappingTablePage(int s, u32 u, u32 pg, u8* page) const;
  void ConvertFormat(unsigned char* dst, const unsigned char* src);

  u32 m_IMHeader[kIMHeaderWords] = {};
  tImage* m_BootTable = nullptr;
  tImage* m_ImageTable = nullptr;
  u32 m_bootCnt = 0;
  u32 m_codeImageCnt = 0;
  u32 m_fsImageCnt = 0;
  tImage* m_FirstFSImage_p = nullptr;
  s32 m_UImageIdx = -1;
  tCtrlInfo m_ctrlInfo = {0, nullptr};
  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};
  u32* m_dwRemapIdxMap[MAX_SOCKET_NUM] = {};
  u8* m_BlockTaken[MAX_SOCKET_NUM] = {};
  tRemap* m_BootRemap[MAX_SOCKET_NUM] = {};
  tRemap* m_CodeRemap[MAX_SOCKET_NUM] = {};
  u32 m_BootImg2StartPage[MAX_SOCKET_NUM] = {};
  u32 m_BootAreaEndPage[MAX_SOCKET_NUM] = {};
  u32 m_BootAreaLastBlk[MAX_SOCKET_NUM] = {};
  u32 m_CodeAreaStartBlk[MAX_SOCKET_NUM] = {};
  u32 m_CodeImg0LastBlk[MAX_SOCKET_NUM] = {};
  // File-system regions, numbered over all file-system images in order.
  u32* m_FSRegionCnt = nullptr;                  // per file-system image
  u32 m_FSRegionTotal = 0;
  u32* m_FSRegionStart = nullptr;                // per region: its first image block F
  MtkRegionTable::Header* m_FSRegionHdr = nullptr;  // per region
  u32** m_FSBlockTable = nullptr;                // per region: PhysicalBlkNum entries
  u8** m_FSTableImage_p = nullptr;               // per region: the image's mapping-table pages
  u8** m_FSTablePage_p[MAX_SOCKET_NUM] = {};     // per socket, per region: its copy
  u32* m_FSTableBytes[MAX_SOCKET_NUM] = {};      // per socket, per image block
  u8* m_ScratchPage_p = nullptr;
  u8* m_BIMismatch_p[2] = {};
  bool m_bNoRemark = false;
  char* m_RmarkPattern_p = nullptr;
  u16 m_GoodBI[2] = {GOOD_BI[0], GOOD_BI[1]};  // this job's values of GOOD_BI
  bool m_failStop = false;                      // a failure report answered that the job ends

 private:
  u32 BlockBytes() const { return m_pages_per_blk * m_page_sz_bytes; }
  u32 BlockMainBytes() const { return m_pages_per_blk * m_mainarea_sz_bytes; }
  u32 TableBlocks(u32 r) const;
  u32 TablePages(u32 r) const;
  const tImage& CodeImage(u32 u) const { return m_ImageTable[u]; }
  void* Alloc(u32 bytes, u8 fill, u16 line);
  void Free(void* p);
  void EntriesCheck();
  void RemarkCheck();
  void RegionWalk(u32 d, bool read);
  bool Fail(int s);
  u32 ListedTaken(int s, u32 from, u32 count) const;
  void TablePut16(u8* copy, u32 pos, u32 value) const;
  void PairsExchange(u8* buf, u32 len) const;
  void GeneratedFinish(u8* page);
  void DummyPageBuild();

  BBPageImages m_PageBuf_p;  // kind 0: per socket the generated page; kind 1: the common
                             // converted page (socket 0); kind 2: the remark pages
  enum : u32 { kGenerated = 0, kCommon = 1, kRemark = 2 };
};
