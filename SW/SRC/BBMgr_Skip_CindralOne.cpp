// Skip CindralOne (identifier 39).
#include "BBMgr_Skip_CindralOne.h"

#include <cstdio>
#include <cstring>

#include "BBPartitions.h"
#include "byteorder.h"

// Puts a per-socket list of bad blocks, framed by two magics and covered by a CRC, in place of one
// page of image block 0. Initialize prepares the buffers; BadBlocksReadNotify then runs MapBlocks,
// which copies each socket's list, applies the early-block rule and has ListPageBuild compose the
// page. PageDataGet hands out these finished pages, so it depends on that power-up step having
// run. The CRC table is static and shared by all objects of the class.
BB_SCHEME_REGISTER(BBMgr_Skip_CindralOne, 39, "Skip CindralOne", "BBMgr_Skip_CindralOne");

u32 BBMgr_Skip_CindralOne::crctab[256];

namespace {

constexpr u32 kCountAt = 4;
constexpr u32 kListAt = 8;

}  // namespace

BBMgr_Skip_CindralOne::~BBMgr_Skip_CindralOne() {
  DtorTrace("BBMgr_Skip_CindralOne: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BBHostFree(*this, m_BadBlkHigh_p[s]);
    BBHostFree(*this, m_BadBlkLow_p[s]);
    BBHostFree(*this, m_BadBlkList_p[s]);
    m_ListPage_p[s] = nullptr;  // goes back with m_list_pages
  }
}

// Entry i is i placed in the top byte and shifted out through eight steps: crctab[0] is 0 and
// crctab[1] is 0x04C11DB7. A repeated call writes the same values.
void BBMgr_Skip_CindralOne::crc32_init() {
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i << 24;
    for (int k = 0; k < 8; ++k) c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
    crctab[i] = c;
  }
}

// crctab must be filled first. The first four bytes preload the register, so the loop starts at
// byte 4; exactly four bytes come back as their own big-endian value, and a shorter buffer gives
// 0.
u32 BBMgr_Skip_CindralOne::calc_crc(const u8* buffer, u32 length) {
  if (length < 4) return 0;
  u32 reg = ~get_be32(buffer);
  for (u32 i = 4; i < length; ++i) reg = ((reg << 8) | buffer[i]) ^ crctab[reg >> 24];
  return ~reg;
}

void BBMgr_Skip_CindralOne::Initialize() {
  m_dwHeadMagic = 0xCEFAADBAu;
  m_dwTailMagic = 0xAFDEFECAu;
  // The list page is page 15 of a block, and the longest list with both magics must fit
  // its main area.
  const u64 list_end = kListAt + 4 * static_cast<u64>(m_blk_bad_max) + 4;
  // A maximum of 80 bad blocks needs 8 + 320 + 4 = 332 main bytes. ListPageBuild writes without a
  // bounds check of its own and relies on this one.
  if (m_pages_per_blk <= kListPage || list_end > m_mainarea_sz_bytes) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "A list page of %u bad blocks does not fit page 15 of %u pages of %u main bytes",
                  static_cast<unsigned>(m_blk_bad_max), static_cast<unsigned>(m_pages_per_blk),
                  static_cast<unsigned>(m_mainarea_sz_bytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  // The pages are the scheme's own, per socket.
  m_bVLIncompatible = true;
  m_list_pages.Allocate(*this, 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_dwListCount[s] = 0;
    // Buffers are allocated only while their pointer is null, so a repeated Initialize reuses
    // them; the count, the list and the page are reset each time.
    if (m_BadBlkHigh_p[s] == nullptr) m_BadBlkHigh_p[s] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks));
    if (m_BadBlkLow_p[s] == nullptr) m_BadBlkLow_p[s] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks));
    if (m_BadBlkList_p[s] == nullptr)
      m_BadBlkList_p[s] = static_cast<u32*>(m_flashapi_p->MemAlloc(m_dev_blocks * sizeof(u32)));
    if (m_BadBlkHigh_p[s] == nullptr || m_BadBlkLow_p[s] == nullptr || m_BadBlkList_p[s] == nullptr)
      Raise(553, __LINE__, _BBFileName, "Out of memory");
    std::memset(m_BadBlkList_p[s], 0xFF, m_dev_blocks * sizeof(u32));
    m_ListPage_p[s] = m_list_pages.Page(0, s);
    m_list_pages.Fill(0, s, 0xFF);
  }
  // ListPageBuild reads this offset again to choose where the CRC goes.
  m_bb_mark_offset = m_page_size == 2048 ? 0 : 5;
  BadBlockMgr::Initialize();
}

void BBMgr_Skip_CindralOne::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  // This page is answered without asking the framework, so info stays as the caller passed it.
  if (blk == 0 && page == kListPage) {
    m_list_pages.DataGet(0, mode, data);
    return;
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

bool BBMgr_Skip_CindralOne::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  // A stop the host answers to the early-block reports ends the power-up as the
  // framework's would.
  const bool early_stop = MapBlocks();
  // MapBlocks has run even when the framework already asked to stop, so the list pages are built
  // in either case.
  return stop || early_stop;
}

bool BBMgr_Skip_CindralOne::MapBlocks() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // The list is ascending and was cut to m_blk_bad_max entries, which Initialize held
    // to the page's room and which m_dev_blocks entries hold.
    const u32 n = m_bad_blk_listed[s] < m_dev_blocks ? m_bad_blk_listed[s] : m_dev_blocks;
    u32 early = 0;
    for (u32 k = 0; k < n; ++k) {
      const u32 b = m_bad_blk_table_p[s][k].blk_num;
      m_BadBlkLow_p[s][k] = static_cast<u8>(b);
      m_BadBlkHigh_p[s][k] = static_cast<u8>(b >> 8);
      if (b >= kEarlyBlocks) continue;
      // Bad blocks 0, 1 and 3 post one failure, at block 3; if block 2 is bad too, blocks 2 and 3
      // each post one. The loop goes on after a stop answer so that every socket still gets its
      // list and page.
      if (++early <= kEarlyAllowed) continue;
      // The host's socket number, as every other line of the scheme names it.
      if (SocketFailPost(s, "Too many early bad blocks on Skt%d", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        stop = true;
    }
    for (u32 k = 0; k < n; ++k) m_BadBlkList_p[s][k] = static_cast<u32>(m_BadBlkLow_p[s][k] | m_BadBlkHigh_p[s][k] << 8);
    m_dwListCount[s] = n;
    ListPageBuild(s);
  }
  return stop;
}

void BBMgr_Skip_CindralOne::ListPageBuild(int s) {
  u8* page = m_ListPage_p[s];
  if (page == nullptr) return;
  m_list_pages.Fill(0, s, 0xFF);
  const u32 n = m_dwListCount[s];
  put_be32(page, m_dwHeadMagic);
  put_le32(page + kCountAt, n);
  for (u32 k = 0; k < n; ++k) put_le32(page + kListAt + 4 * k, m_BadBlkList_p[s][k]);
  // With n = 2 the entries fill bytes 8 to 15 and the tail magic bytes 16 to 19; an empty list
  // puts the tail magic at byte 8.
  put_be32(page + kListAt + 4 * n, m_dwTailMagic);
  crc32_init();
  const u32 crc_at = m_mainarea_sz_bytes + (m_bb_mark_offset == 0 ? 1 : 0);
  // Must follow every write to the main area, since the CRC covers all of it, including the 0xFF
  // fill. With 2048 main bytes and mark offset 0 it lands at bytes 2049 to 2052, which leaves
  // spare byte 0 at 0xFF.
  put_le32(page + crc_at, calc_crc(page, m_mainarea_sz_bytes));
  m_list_pages.Finish(0, s, nullptr, 0);
}
