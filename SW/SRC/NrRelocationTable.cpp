// The NR relocation table and the machinery of the schemes that write it.
#include "NrRelocationTable.h"

#include <cstring>

#include "byteorder.h"
#include "rtos.h"

u32 NrFreeBlockDown(const BadBlockMgr::BadBlkTable* list, u32 listed, u64 end, u32 k) {
  // c = end - k - (listed blocks in [c, end)), repeated until c stays: c only falls, and
  // it stops at the latest when every listed block below end has been passed.
  s64 c = static_cast<s64>(end) - k;
  for (;;) {
    if (c < 0) return BadBlockMgr::BB_NO_BLOCK;
    u64 in = 0;
    for (u32 i = 0; i < listed; ++i) {
      const u64 b = list[i].blk_num;
      if (b >= static_cast<u64>(c) && b < end) ++in;
    }
    const s64 next = static_cast<s64>(end) - k - static_cast<s64>(in);
    if (next == c) break;
    c = next;
  }
  return c > 0xFFFFFFFELL ? BadBlockMgr::BB_NO_BLOCK : static_cast<u32>(c);
}

u32 NrFreeBlockUp(const BadBlockMgr::BadBlkTable* list, u32 listed, u32 start, u32 k, u32 limit) {
  // c = start + k - 1 + (listed blocks in [start, c]), repeated until c stays; it only
  // rises and is given up at the limit.
  u64 c = static_cast<u64>(start) + k - 1;
  for (;;) {
    if (c >= limit) return BadBlockMgr::BB_NO_BLOCK;
    u64 in = 0;
    for (u32 i = 0; i < listed; ++i) {
      const u64 b = list[i].blk_num;
      if (b >= start && b <= c) ++in;
    }
    const u64 next = static_cast<u64>(start) + k - 1 + in;
    if (next == c) break;
    c = next;
  }
  return static_cast<u32>(c);
}

void NrTableWrite(u8* page, const BadBlockMgr::BadBlkTable* list, const u32* repl, u32 listed, u32 reserved,
                  s64 area_low, bool x16) {
  const u32 bytes = 4 + 4 * reserved;
  std::memset(page, 0xFF, bytes);
  page[0] = 'N';
  page[1] = 'R';
  put_le16(page + 2, static_cast<u16>(listed));
  for (u32 j = 0; j < listed; ++j) {
    const u32 b = list[j].blk_num;
    put_le16(page + 4 + 4 * j, static_cast<u16>(b));
    put_le16(page + 6 + 4 * j, static_cast<s64>(b) >= area_low ? 0xFFFF : static_cast<u16>(repl[j]));
  }
  if (!x16) return;
  for (u32 i = 0; i + 1 < bytes; i += 2) {
    const u8 t = page[i];
    page[i] = page[i + 1];
    page[i + 1] = t;
  }
}

// ---- the schemes' machinery ----

BBNrTableScheme::~BBNrTableScheme() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_ReplaceBlock_p[s] != nullptr) m_flashapi_p->MemFree(m_ReplaceBlock_p[s]);
    if (m_BBTablePage_p[s] != nullptr) m_flashapi_p->MemFree(m_BBTablePage_p[s]);
    m_ReplaceBlock_p[s] = nullptr;
    m_BBTablePage_p[s] = nullptr;
  }
}

u32 BBNrTableScheme::NumBlocksProgGet() {
  const u32 below = m_dev_blocks - m_dwReservedBlocks;
  return m_img_blocks < below ? m_img_blocks : below;
}

void BBNrTableScheme::GeometryCheck(u32 min_pages, u16 line) {
  if (m_spare_sz_words * m_dev_word_size != 64) {
    Raise(553, line, FileName(), "Only Large page devices supportted by this BBM now");
  }
  // The table keeps block numbers in 16 bits, and FF FF stands for "no replacement".
  if (m_dev_blocks > 0xFFFFu) Raise(552, line, FileName(), "Block numbers of this device do not fit the 16-bit BB table");
  if (m_pages_per_blk < min_pages) Raise(552, line, FileName(), "Blocks of this device hold too few pages for the BB table");
}

void BBNrTableScheme::ReservedBlocksRead(const char* key, const char* missing_msg, const char* range_msg, u16 line) {
  u32 r = 0;
  if (!m_flashapi_p->SFValueGet(key, &r)) Raise(553, line, FileName(), missing_msg);
  m_dwReservedBlocks = r;
  if (r > m_dev_blocks) Raise(553, line, FileName(), range_msg);
  if (4 + 4 * static_cast<u64>(r) >= static_cast<u64>(m_page_size) * m_dev_word_size) {
    Raise(553, line, FileName(), "No Enough space for the BB table\n");
  }
  rtos::dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(r));
}

void BBNrTableScheme::ReservedAreaDeselect() {
  for (u32 b = m_dev_blocks - m_dwReservedBlocks; b < m_dev_blocks; ++b) {
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  m_flashapi_p->BlockEnableCommit();
}

void BBNrTableScheme::BuffersTake(u16 line) {
  // The table page is each socket's own, which a stream does not carry.
  m_bVLIncompatible = true;
  // One word at least: with R = 0 the list is empty but must exist.
  const u32 words = m_dwReservedBlocks != 0 ? m_dwReservedBlocks : 1;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_ReplaceBlock_p[s] == nullptr) m_ReplaceBlock_p[s] = static_cast<u32*>(m_flashapi_p->MemAlloc(4 * words));
    if (m_BBTablePage_p[s] == nullptr) m_BBTablePage_p[s] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
    if (m_ReplaceBlock_p[s] == nullptr || m_BBTablePage_p[s] == nullptr) {
      Raise(553, line, FileName(), "No Enough memory allocated\n");
    }
    std::memset(m_BBTablePage_p[s], 0xFF, m_page_sz_bytes);
    m_dwReplaced[s] = 0;
    m_bServed[s] = false;
  }
}

void BBNrTableScheme::BlockNumTranslate(u32 blk, u32* phys, u32) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = blk;
    for (u32 j = 0; j < m_dwReplaced[s]; ++j) {
      if (m_bad_blk_table_p[s][j].blk_num != blk) continue;
      phys[s] = m_ReplaceBlock_p[s][j];
      break;
    }
    if (phys[s] >= m_dev_blocks) Raise(40, __LINE__, FileName(), nullptr);
  }
}

bool BBNrTableScheme::ImageBlockProgrammed(u32 blk) {
  return blk < NumBlocksProgGet() && blk < JobImageBlocks() && m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, blk);
}

bool BBNrTableScheme::ReplacementsChoose(int s, bool& stop) {
  const NR_AREA a = ReplaceArea();
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 n = m_bad_blk_listed[s];
  const u32 host = SocketNumChange(static_cast<u32>(s) + 1);
  const s64 low = static_cast<s64>(a.end) - m_dwReservedBlocks;
  for (u32 j = 0; j < n; ++j) {
    const u32 b = list[j].blk_num;
    u32 rank = 0;
    for (u32 i = 0; i < n; ++i) rank += list[i].blk_num <= b ? 1 : 0;
    const u32 c = a.down ? NrFreeBlockDown(list, n, a.end, rank) : NrFreeBlockUp(list, n, a.start, rank, 0xFFFFFFFFu);
    // A replacement is used when the table names it or the translation hands it out; an
    // entry of the reserved area that reads FF FF and is not programmed needs none.
    const bool used = static_cast<s64>(b) < low || b < NumBlocksProgGet();
    const bool usable = c != BB_NO_BLOCK && c < m_dev_blocks && !ImageBlockProgrammed(c);
    m_ReplaceBlock_p[s][j] = usable ? c : b;
    if (!used || usable) continue;
    if (c == BB_NO_BLOCK) {
      stop = SocketFailPost(s, "No free block in the reserved area for bad block %d on DUT%d \n", static_cast<int>(b),
                            static_cast<int>(host)) || stop;
    } else if (c >= m_dev_blocks) {
      stop = SocketFailPost(s, "Replacement block %d of bad block %d lies past the device on DUT%d \n",
                            static_cast<int>(c), static_cast<int>(b), static_cast<int>(host)) || stop;
    } else {
      stop = SocketFailPost(s, "Replacement block %d of bad block %d lands on the image on DUT%d \n",
                            static_cast<int>(c), static_cast<int>(b), static_cast<int>(host)) || stop;
    }
    return false;
  }
  return true;
}

bool BBNrTableScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_dwReplaced[s] = 0;
    m_bServed[s] = false;
    // A socket failed before (by the framework's rules among them) is not reported again.
    if (!SocketActive(s)) continue;
    const u32 n = m_bad_blk_listed[s];
    if (n > m_dwReservedBlocks) {
      stop = SocketFailPost(s, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(n),
                            static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                            static_cast<int>(m_dwReservedBlocks)) || stop;
      continue;
    }
    if (!ReplacementsChoose(s, stop)) continue;
    m_dwReplaced[s] = n;
    m_bServed[s] = true;
  }
  return stop;
}

void BBNrTableScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) Raise(40, __LINE__, FileName(), nullptr);
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk != 0) return;
  if (page + 1 == m_pages_per_blk) {
    const u32 from = 4 + 4 * m_dwReservedBlocks;
    // Image words stored less significant byte first reach the device exchanged: the code
    // is computed over the bytes the device holds.
    const bool host_swapped = m_dev_word_size == 2 && m_flashapi_p->JobOptionGet(JOB_OPTION_BYTE_SWAP);
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    const s64 low = static_cast<s64>(ReplaceArea().end) - m_dwReservedBlocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      // A socket failed at power-up (or not yet scanned) gets no table and is not programmed.
      if (!m_bServed[s]) {
        data[s] = const_cast<u8*>(image);
        continue;
      }
      u8* t = m_BBTablePage_p[s];
      NrTableWrite(t, m_bad_blk_table_p[s], m_ReplaceBlock_p[s], m_dwReplaced[s], m_dwReservedBlocks, low,
                   m_dev_word_size == 2);
      std::memcpy(t + from, image + from, m_page_sz_bytes - from);
      if (host_swapped) BadBlockMgr::BBMgr_SwapEndian(t + from, m_page_sz_bytes - from, nullptr, 16);
      TableCodePlace(t);
      if (host_swapped) BadBlockMgr::BBMgr_SwapEndian(t, m_page_sz_bytes, nullptr, 16);
      data[s] = t;
    }
    return;
  }
  if (page + 24 >= m_pages_per_blk && FrontPagesErased()) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
  }
}
