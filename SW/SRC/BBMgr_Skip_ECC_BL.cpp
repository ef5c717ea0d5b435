// Skip ECC BL (identifier 261).
#include "BBMgr_Skip_ECC_BL.h"

#include <cstdio>
#include <cstring>

#include "SmartMediaEcc256.h"

// Gives each socket its own page 0 of block 0: the image's main bytes with 32 one-byte physical
// block numbers laid over them and fresh codes in the spare area. Initialize checks the page
// layout and allocates, BadBlocksReadNotify fills the entries once the bad blocks are known, and
// PageDataGet assembles the page on request.
BB_SCHEME_REGISTER(BBMgr_Skip_ECC_BL, 261, "Skip ECC BL", "BBMgr_Skip_ECC_BL");

BBMgr_Skip_ECC_BL::~BBMgr_Skip_ECC_BL() {
  DtorTrace("BBMgr_Skip: dtor\n");
  for (u8*& table : m_BBTable_p) {
    if (table != nullptr) m_flashapi_p->MemFree(table);
    table = nullptr;
  }
}

void BBMgr_Skip_ECC_BL::Initialize() {
  // Page 0 of block 0 is each socket's own, which a stream does not carry.
  m_bVLIncompatible = true;
  BadBlockMgr::Initialize();
  m_dwTableEntries = m_dev_blocks - m_blk_bad_max;
  // Eight 256-byte pieces and their codes: the layout of 8-bit pages of 2048 main bytes.
  if (m_dev_word_size != 1 || m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < 4 * (kMainBytes / kPiece)) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "Skip ECC BL serves 8-bit devices of 2048 main bytes a page, not %u-bit of %u + %u",
                  static_cast<unsigned>(m_data_width), static_cast<unsigned>(m_mainarea_sz_bytes),
                  static_cast<unsigned>(m_spare_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  for (u8*& table : m_BBTable_p) {
    if (table == nullptr) table = static_cast<u8*>(m_flashapi_p->MemAlloc(kEntries + 1));
    if (table == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
    std::memset(table, 0xFF, kEntries + 1);
  }
  m_PageBuf.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
}

u32 BBMgr_Skip_ECC_BL::NumBlocksProgGet() { return SkipNumBlocks(); }

u32 BBMgr_Skip_ECC_BL::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Skip_ECC_BL::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (u32 i = 0; i < kEntries; ++i) {
    u32 phys[MAX_SOCKET_NUM];
    // Entry 0 stands for image block 1, hence i + 1. With block 1 bad on a socket, its entry 0
    // becomes 2. The entry keeps only the low byte, so block 300 is stored as 44.
    BBMgr_Skip::BlockNumTranslate(i + 1, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_BBTable_p[s][i] = static_cast<u8>(phys[s]);
  }
  return stop;
}

void BBMgr_Skip_ECC_BL::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk != 0 || page != 0) return;
  const u8* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_PageBuf.Fill(0, s, 0xFF);
    u8* out = m_PageBuf.Page(0, s);
    // Only main bytes are taken from the image; its spare bytes are dropped, and those the codes
    // do not cover read 0xFF.
    std::memcpy(out, image, kMainBytes);
    // Has to precede the codes, because bytes 9 to 40 lie in the first piece and its code must
    // cover the entries.
    std::memcpy(out + kEntriesAt, m_BBTable_p[s], kEntries);
    // Per piece the packing's bytes 1, 0 and 2 (LP0-LP7, LP8-LP15, column parities).
    for (u32 j = 0; j < kMainBytes / kPiece; ++j) {
      u8 code[3];
      SmartMediaEcc::Compute256(out + kPiece * j, code);
      // Piece 3 has its code at bytes 2060 to 2062, and byte 2063 keeps the 0xFF fill.
      u8* at = out + kMainBytes + 4 * j;
      at[0] = code[1];
      at[1] = code[0];
      at[2] = code[2];
    }
  }
  m_PageBuf.DataGet(0, mode, data);
}
