// Datalight FlashFX Pro 3.3 (identifier 206): the image one to one, but for the top max
// blocks of the device ("BB: max allowed", by default 24 in 1024), a reserve whose image
// blocks are not programmed. Each bad block below the reserve gets the highest free block
// of the device as its replacement; the image's second-last block H carries the dBBM5.00
// replacement table and lands on the second-highest good block.
//
// Table (fields little-endian; D device blocks, R = max + 2 entries):
//   0-7   "dBBM5.00"            8-11  "Serial Number"        12-15 12
//   16-17 pages per block       18    log2 of the main bytes 19    0
//   20-21 R                     22-23 0                      24-27 D - R
//   28-31 R                     32-35 1                      36-38 the highest good block
//   39-43 0                     44-47 CRC-32 of the table, computed with these bytes 0
//   48 + 4(m - 1), m = 1 .. R: entry of block D - m: FFFFFFFF free; the bad block it
//   replaces (top 4 bits clear); its own number for a bad block of the reserve; the two
//   table blocks' own numbers with bit 28 set.
// The table fills the main areas of pages 0 on of H; on a 16-bit device its bytes follow the
// byte-order rule of generated pages.
#pragma once

#include "BadBlockMgr.h"

class BBMgrDatalight_v33 : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgrDatalight_v33, BadBlockMgr);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override { return m_img_blocks; }
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;
  /* 12 */ void NewImageDataNotify() override {}
  // Builds every passing socket's table; false once they are built.
  /* 42 */ virtual bool BMPBufferGenerate();

  u32 m_dwHeaderSize = 0;                      // table bytes: R x 4 + 48
  u8* m_HeaderBuf_p[MAX_SOCKET_NUM] = {};      // the table, then a page of FF (general heap)
  u8* m_PageBuf_p[MAX_SOCKET_NUM] = {};        // one output page (general heap)
  u32 m_ReservedAreaBlocks = 0;                // R = max + 2
  u32 m_dwSerialNumber = 0;
  u32 m_HeaderPhyBlock[MAX_SOCKET_NUM] = {};      // the table's block: the highest good block below the next
  u32 m_HeaderPhyBlockNext[MAX_SOCKET_NUM] = {};  // the highest good block of the device

 protected:
  virtual const char* FileName() const;
  // The image block of the table, H = m_img_blocks - 2.
  u32 HeaderImageBlock() const { return m_img_blocks - 2; }
  // Table pages of H: 0 to m_dwHeaderSize / main bytes.
  bool TablePage(u32 blk, u32 page) const {
    return blk == HeaderImageBlock() && page <= m_dwHeaderSize / m_mainarea_sz_bytes;
  }

 private:
  bool m_bServed[MAX_SOCKET_NUM] = {};  // replacements and table blocks found at the last power-up
  // Socket s's table blocks and replacements; false with the socket failed.
  bool SocketPlan(int s, bool& stop);
};
