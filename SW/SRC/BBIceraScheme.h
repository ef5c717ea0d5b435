// The ICERA header and bad-block bitmap schemes: what the two schemes share, each scheme's
// differences (its file, its class name in the debug lines, its sector code, the header's
// fifth block) given by its ICERA_RULE.
//
// Image layout (image blocks): 0 .. H - 1 the header copies; from H the boot-code copies,
// copy k from H + k x (boot code blocks); the boot reserve up to the file-system start; then
// up to five file-system partitions, each followed by its reserve up to the next one's
// start. Header blocks stay on their own block on every socket, the boot area skips bad
// blocks from H, each partition from its own start.
//
// Header page (page 0 of header block a, per socket; 32-bit fields little-endian as the
// target reads them; every other byte the image's page 0, spare area included):
//   0   checksum of bytes 4-59 (IceraCodes::CalculateChecksumI4)
//   16  device blocks
//   20  a, the header copy number
//   24 + 4k  k = 0..3: the socket's block of the first block of boot-code copy k
//   56  4-bit scheme only: the socket's block of image block H + 4 x (boot code blocks) - 1
// Bitmap page (page 1 of every header block, per socket): main area 0 but bit b % 8 of byte
// b / 8 set for each listed bad block b; spare area 0xFF. Both pages carry the sector check
// bytes of the scheme's code (IceraSectorCodes.h). On a 16-bit device the pages take the
// byte-order rule of generated pages, so that the target reads its fields, checksum and
// check bytes from little-endian bus words; the read-back undoes it the same way.
//
// The schemes read their bad blocks back from the bitmap pages (BBMARK_TABLE): a socket's
// blocks are the union of the bits of its H pages, which must all carry good check bytes.
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"
#include "IceraSectorCodes.h"

struct ICERA_RULE {
  const char* file;             // source file that the errors name
  const char* name;             // class name of the debug lines
  IceraCodes::ICERA_CODE_E code;
  bool last_boot_block;         // header byte 56 names the last block of boot-code copy 3
};

class BBIceraScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBIceraScheme() override;

  static constexpr u32 kPartitions = 5;

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 25 */ bool BBMDisturbBlankCheck() override;
  /* 27 */ int BB_QueryStyle() override;
  /* 28 */ int BB_InitialHandleBBMark() override;
  /* 32 */ int BB_TableQueryPage(int i, int& blk, int& page) override;
  /* 33 */ int BB_TableAnalyzeResult(int i, u16** data) override;
  /* 34 */ int BB_TableGetNumPages() override;
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override;

  // The first valid partition k with start <= blk < start + blocks, else -1.
  int FindFSPartition(u32 blk);

  s32 m_iLastTablePage = -1;          // last bitmap page read back with good check bytes
  u8* m_BadBlockInfo_p = nullptr;     // per block the sockets (bit s) the bitmaps mark it bad on
  u32 m_dwNumHeaderCpy = 4;
  u32 m_dwMaxBBallowedWithinHeaderArea = 0;
  u32 m_dwBootCodeBlocks = 1;
  u32 m_dwBootCodeCopies = 4;
  u32 m_dwImageFSStartBlock = 16;
  u32 m_dwFSPartStart[kPartitions] = {};
  u32 m_dwFSPartBlocks[kPartitions] = {};
  u32 m_dwFSPartBBMax[kPartitions] = {};
  u32 m_dwBootReserveBlocks = 0;
  u8* m_HeaderPage_p[MAX_SOCKET_NUM] = {};  // in m_pages
  u8* m_BitmapPage_p[MAX_SOCKET_NUM] = {};
  u8* m_WorkPage_p[MAX_SOCKET_NUM] = {};

 protected:
  virtual const ICERA_RULE& IceraRule() const = 0;

 private:
  enum PageKind : u32 { kHeaderPage = 0, kBitmapPage = 1, kWorkPage = 2, kPageKinds = 3 };

  bool PartitionValid(u32 k) { return m_dwFSPartStart[k] < NumBlocksProgGet() && m_dwFSPartBlocks[k] != 0; }
  bool HeaderBlockBad(int s, u32 blk) const;
  void PartitionsRead();
  void HeaderPageBuild(u32 a, const u8* image);
  void BitmapPageBuild(int s);
  [[noreturn]] void IceraRaise(u32 code, u16 line, const char* msg) const { Raise(code, line, IceraRule().file, msg); }

  BBPageImages m_pages;
};
