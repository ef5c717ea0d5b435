// Samsung Windows CE style: a bad-block forwarding table (BBFI). Every bad block of a socket
// keeps its place in the image's numbering and is forwarded to a good block taken downward
// from the top of the device; the table, one 16-bit slot per device block, lies in the
// highest good block, whose page 0 receives the image's first page. The rest of the image is
// written shifted by one page: device page p of block b holds image page p + 1, its last
// page the first page of image block b + 1.
//
// Image blocks 0 .. T are programmed, T = m_dev_blocks - m_blk_bad_max - 1; image block T
// is the table block. The physical blocks above T are the reserve.
//
// Table pages (pages 1 .. m_pages_per_blk - 1 of the table block), as the target reads them:
// slots of 16 bits, low byte first, m_mainarea_sz_bytes / 2 of them in each page's main area
// (also on 8-bit devices), counted on from page to page:
//   slot 0      the socket's count of bad blocks met while building
//   slot 1 + b  0xFFFF for a good device block b, else the block that replaces it
// Each page's spare area is the image's first page's with bytes 8-10 the make_ecc_512 code of
// the page's first 512 main bytes, computed once all its slots (slot 0 too) are written.
// Bytes not written stay 0xFF. On a 16-bit device the page then takes the byte-order rule of
// generated pages (the image's spare bytes keep the order the host gave them).
#pragma once

#include "BBPageImages.h"
#include "BadBlockMgr.h"

class BBMgr_SamMS : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_SamMS, BadBlockMgr);

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;
  /* 7 */ void PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
  /* 11 */ bool BadBlocksReadNotify() override;

  struct SKT_INFO {
    u32 BBFIBlock;  // the physical block that holds the table
    u32 BadCount;   // bad blocks counted while building, written into slot 0
    u32 FirstRepl;  // first replacement candidate, BBFIBlock - 1
  };

  // Slot n of socket s's table: the page that holds it and its byte there.
  u8* GetPointerToBlockInBBFI(int s, u32 n);
  u32 SlotGet(int s, u32 n);

  SKT_INFO m_SktInfo[MAX_SOCKET_NUM] = {};
  u8* m_Page0_p = nullptr;       // the image's first page, main and spare bytes
  u8* m_NextPage_p = nullptr;    // the first page of the block after a request, read on demand
  u8* m_ImageSpare_p = nullptr;  // the spare bytes of the image's first page
  u32 m_dwBBFISize = 0;          // table bytes: (m_pages_per_blk - 1) x m_page_sz_bytes
  u32 m_dwSpareBytes = 0;

  static constexpr u32 kEccAt = 8;  // spare bytes 8-10
  static constexpr u32 kCodedBytes = 512;

 private:
  u32 TableBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
  u32 SlotsPerPage() const { return m_mainarea_sz_bytes / 2; }
  bool Listed(int s, u32 b) const;
  bool TableBuild(int s);
  // The socket's failure; true when the host answered that the job does not go on.
  bool TableFail(int s);
  // Image page 0 of block blk + 1 for the last page of block blk.
  u8* NextBlockPage(u32 blk, ImagePageInfo& info);

  BBPageImages m_table;  // kind k: table page k of every socket
};
