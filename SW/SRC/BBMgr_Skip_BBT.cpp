// Skip BBT (identifier 247).
#include "BBMgr_Skip_BBT.h"

#include <cstdio>
#include <cstring>

#include "byteorder.h"

// Builds one table of 16-bit physical block numbers per socket and serves it as the pages of block
// 0 in place of the image's. Initialize checks the sizes and erases the tables,
// BadBlocksReadNotify fills them once the bad blocks are known, and PageDataGet cuts the requested
// page out of them.
BB_SCHEME_REGISTER(BBMgr_Skip_BBT, 247, "Skip BBT", "BBMgr_Skip_BBT");

BBMgr_Skip_BBT::~BBMgr_Skip_BBT() {
  DtorTrace("BBMgr_Skip: dtor\n");
  for (u16*& table : m_BBTable_p) {
    if (table != nullptr) m_flashapi_p->MemFree(table);
    table = nullptr;
  }
}

void BBMgr_Skip_BBT::Initialize() {
  // Block 0's pages are each socket's own, which a stream does not carry.
  m_bVLIncompatible = true;
  BadBlockMgr::Initialize();
  m_dwTableEntries = m_dev_blocks - m_blk_bad_max;
  // Entries and the end block are 16-bit values; the table must fit block 0.
  char msg[160];
  if (m_dev_blocks > 0xFFFF) {
    std::snprintf(msg, sizeof msg, "Block table entries hold 16-bit block numbers: a device of %u blocks does not fit",
                  static_cast<unsigned>(m_dev_blocks));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  const u32 per_page = m_mainarea_sz_bytes / 2;
  // The zero test comes first because it guards the division. With 2048 main bytes a page holds
  // 1024 entries, so 1004 entries give 0 and need one page; a table that would fill the block to
  // its last entry is refused.
  if (per_page == 0 || m_dwTableEntries / per_page >= m_pages_per_blk) {
    std::snprintf(msg, sizeof msg, "Block table of %u entries does not fit block 0 (%u pages of %u main bytes)",
                  static_cast<unsigned>(m_dwTableEntries), static_cast<unsigned>(m_pages_per_blk),
                  static_cast<unsigned>(m_mainarea_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }

  // Preset to the device size, so if the lookup leaves it unchanged the loop below disables no
  // block.
  u32 end = m_dev_blocks;
  m_flashapi_p->SFValueGet("Special partition end block", &end);
  m_wSpecialEnd = static_cast<u16>(end);
  for (u32 b = m_wSpecialEnd; b < m_dev_blocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  // Comes after the loop so that an end block of 0 cannot leave the table's own block out of
  // programming.
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, 0, true);
  m_flashapi_p->BlockEnableCommit();

  const u32 bytes = 2 * m_dwTableEntries + 2;
  for (u16*& table : m_BBTable_p) {
    if (table == nullptr) table = static_cast<u16*>(m_flashapi_p->MemAlloc(bytes));
    if (table == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
    std::memset(table, 0xFF, bytes);
  }
  m_PageBuf.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
}

u32 BBMgr_Skip_BBT::NumBlocksProgGet() { return SkipNumBlocks(); }

u32 BBMgr_Skip_BBT::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Skip_BBT::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (u32 i = 0; i < m_dwTableEntries; ++i) {
    u32 phys[MAX_SOCKET_NUM];
    // Needs the lists the framework call above has settled. With block 2 bad on a socket, its
    // entry 2 becomes 3. The 16-bit cast keeps device block numbers whole because Initialize
    // refuses devices above 0xFFFF blocks.
    BBMgr_Skip::BlockNumTranslate(i, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_BBTable_p[s][i] = static_cast<u16>(phys[s]);
  }
  return stop;
}

void BBMgr_Skip_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk != 0) return;
  const u32 per_page = m_mainarea_sz_bytes / 2;
  // Index of the page's first entry: at 1024 entries a page, page 2 starts at entry 2048. A page
  // that starts at or beyond the written entries stays 0xFF.
  const u64 first = static_cast<u64>(page) * per_page;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_PageBuf.Fill(0, s, 0xFF);
    u8* out = m_PageBuf.Page(0, s);
    // The socket's last h entries stay 0xFFFF.
    const u32 listed = m_bad_blk_listed[s];
    // 1004 entries with 3 listed bad blocks leave 1001 to write; the test keeps the unsigned
    // subtraction from wrapping when the list is as long as the table or longer.
    const u32 written = listed < m_dwTableEntries ? m_dwTableEntries - listed : 0;
    for (u32 k = 0; k < per_page && first + k < written; ++k) {
      const u16 v = m_BBTable_p[s][first + k];
      // 8-bit devices: high byte first; 16-bit devices: one bus word, whatever byte order
      // the host keeps image words in.
      if (m_dev_word_size == 1) {
        put_be16(out + 2 * k, v);
      } else {
        put_le16(out + 2 * k, v);
      }
    }
    if (m_dev_word_size == 2) GeneratedPageOrder(out, m_mainarea_sz_bytes);
  }
  m_PageBuf.DataGet(0, mode, data);
}
