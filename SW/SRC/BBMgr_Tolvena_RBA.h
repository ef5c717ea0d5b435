// The reserved-area remap table scheme with read-back ("Tolvena RBA style"): image blocks
// are programmed 1:1 below a reserve of R = "Tol: Number of Reserved blocks" blocks at the
// device's top; a socket's bad blocks, in the list's order, are replaced by N - 1, N - 2, ...
// (N = "Tol: Next Block of Reserved Area", the device's end), a bad replacement by its own
// replacement in turn. Page 0 of block 0 gets the header's device fields and a later page of
// block 0 the socket's (bad block, replacement) list, each with a check block (Hamming code
// and CRC) in its spare area. The list is also read back from the devices to learn their
// bad blocks, and the scheme limits the bit errors that verification allows.
//
// Table page (the header's fields and the list, u32 in the "Tol: Data Swap Mode" order: 2
// little-endian, 1 little-endian with the 16-bit halves exchanged, others big-endian): byte
// 68 manufacturer + 256 x device ID (low bytes), 72 block size, 76 device size, 104 the
// allowed bad blocks, 108 the list's offset in block 0, 132 main bytes, from 176 entry i:
// bad block x 65536 + replacement. Main areas of 512 bytes: the list at page 30 byte 0;
// 2,048 bytes: page 63 byte 1024; other sizes get no header and no list.
#pragma once

#include <array>

#include "BadBlockMgr.h"

class BBMgrTolvenaRBA : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgrTolvenaRBA, BadBlockMgr);
  BBMgrTolvenaRBA(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override { BlockNumTranslate(blk, phys, 0); }
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 27 */ int BB_QueryStyle() override { return BBMARK_TABLE; }
  /* 28 */ int BB_InitialHandleBBMark() override;
  /* 32 */ int BB_TableQueryPage(int i, int& blk, int& page) override;
  /* 33 */ int BB_TableAnalyzeResult(int i, u16** data) override;
  /* 34 */ int BB_TableGetNumPages() override { return ListPage() != 0 ? 1 : 0; }
  /* 35 */ bool BB_GetBadBlockInfo(u8* table) override;
  /* 39 */ u32 ErrorBitsAllowedPerSector(int blk) override;
  /* 40 */ u32 TotallyErrorBitsAllowedInBlock(int blk) override { return static_cast<u32>(m_iMaxErrorBits); }

  /* 42 */ virtual void BlockNumTranslate(u32 block, u32* phys, u32);

  // ECC word E x 65536 + O (the even and odd parity words of the line-column code over the
  // 512 bytes) and the low byte of their CRC-16 (reflected polynomial 0x8408 from 0xFFFF, no
  // final XOR).
  static void GenerateECCandCRC_512(const u8* data, u32* ecc, u8* crc);
  static const std::array<u16, 256> crctbl;

  // The read-back takes 64 list entries.
  static constexpr u32 kReadBackEntries = 64;
  static constexpr u32 kListAt = 176;  // first list entry of the table page
  static constexpr u32 kCheckBytes = 16;

  u32 m_dwReservedBlocks = 0;
  u32 m_dwNextReservedBlock = 0;
  u32 m_dwDataSwapMode = 2;
  u8* m_TablePage_p[MAX_SOCKET_NUM] = {};
  u32* m_ReplaceBlock_p[MAX_SOCKET_NUM] = {};
  u32 m_dwManufactoryID = 255;
  u32 m_dwDeviceID = 255;
  u32 m_dwTableOffset = 0;
  int m_iTableRead[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
  u8* m_BadBlockInfo_p = nullptr;
  u8* m_PageBuf_p[MAX_SOCKET_NUM] = {};
  int m_iMaxErrorBits = -1;
  u32 m_dwNoErrStartBlock = 0;
  u32 m_dwNoErrNumBlocks = 0;

 private:
  // The list's page of block 0 (0: none on this main-area size) and its main byte.
  u32 ListPage() const;
  u32 ListByte() const { return m_mainarea_sz_bytes == 2048 ? 1024 : 0; }
  void FieldPut(u8* at, u32 value) const;
  u32 FieldGet(const u8* at) const;
  // The structure's byte j in the page buffer (the byte-order rule exchanges each pair).
  u32 At(u32 j) const { return m_bSwaps ? j ^ 1u : j; }
  void CheckBlockPut(u8* page, u32 piece, u32 at) const;
  // Where block's chain of replacements ends on socket s.
  u32 ChainEnd(int s, u32 block) const;
  // The entries of the socket's replacements this power-up: 0 on a failed socket.
  u32 m_dwReplaced[MAX_SOCKET_NUM] = {};
  bool m_bSwaps = false;
};
