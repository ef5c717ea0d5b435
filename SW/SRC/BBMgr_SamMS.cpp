// Samsung Windows CE style (identifier 16).
#include "BBMgr_SamMS.h"

#include <cstdio>
#include <cstring>

#include "BadBlockMgr_Ecc.h"
#include "BBPartitions.h"
#include "byteorder.h"

// The engine takes the bad-block mark at spare word 2 for this scheme.
BadBlockMgr* BBMgr_SamMS::Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SamMS>(params, 2); }

BB_SCHEME_ALIAS(16, "Samsung Windows CE style", "BBMgr_SamMS", &BBMgr_SamMS::Construct);

namespace {

void TableEcc(const u8* data, u32, u8* out) { BadBlockMgrEcc::make_ecc_512(data, out); }

}  // namespace

BBMgr_SamMS::~BBMgr_SamMS() {
  DtorTrace("BBMgr_SamMS: dtor\n");
  BBHostFree(*this, m_Page0_p);
  BBHostFree(*this, m_NextPage_p);
  BBHostFree(*this, m_ImageSpare_p);
  // The table pages go back with m_table.
}

void BBMgr_SamMS::Initialize() {
  m_dwSpareBytes = m_spare_sz_words * m_dev_word_size;
  m_dwBBFISize = (m_pages_per_blk - 1) * m_page_sz_bytes;
  // The table block holds slot 0 and one slot per device block in its pages 1 and on, and
  // each page's code in its spare bytes 8-10 over its first 512 main bytes.
  const u64 slots = static_cast<u64>(m_pages_per_blk > 0 ? m_pages_per_blk - 1 : 0) * SlotsPerPage();
  if (slots < static_cast<u64>(m_dev_blocks) + 1 || m_mainarea_sz_bytes < kCodedBytes || m_dwSpareBytes < kEccAt + 3) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "Forwarding table of %u blocks does not fit a block of %u pages of %u + %u bytes",
                  static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(m_pages_per_blk),
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_dwSpareBytes));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  if (m_blk_bad_max >= m_dev_blocks) Raise(552, __LINE__, _BBFileName, "No table block below the reserve");
  // The table block is image block T: the host programs it only when the image reaches it.
  ImageReachCheck(TableBlock(), 1, "table block", __LINE__, _BBFileName);
  // The table pages are the scheme's own, per socket.
  m_bVLIncompatible = true;
  if (m_Page0_p == nullptr) m_Page0_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
  if (m_NextPage_p == nullptr) m_NextPage_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_page_sz_bytes));
  if (m_ImageSpare_p == nullptr) m_ImageSpare_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dwSpareBytes));
  if (m_Page0_p == nullptr || m_NextPage_p == nullptr || m_ImageSpare_p == nullptr)
    Raise(553, __LINE__, _BBFileName, "Out of memory");
  u8* into = m_Page0_p;
  if (m_flashapi_p->ImageBufGet(0, &into, m_page_sz_bytes) < m_page_sz_bytes)
    Raise(552, __LINE__, _BBFileName, "ImageBufGet Failed");
  if (into != m_Page0_p) std::memcpy(m_Page0_p, into, m_page_sz_bytes);
  std::memcpy(m_ImageSpare_p, m_Page0_p + m_mainarea_sz_bytes, m_dwSpareBytes);
  m_table.Allocate(*this, m_pages_per_blk - 1, BB_PAGES_FROM_HOST, _BBFileName, __LINE__, "Out of memory");
  BadBlockMgr::Initialize();
}

u32 BBMgr_SamMS::NumBlocksProgGet() {
  const u32 n = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < n ? m_img_blocks : n;
}

u32 BBMgr_SamMS::NumBlocksReadGet() { return NumBlocksProgGet(); }

u8* BBMgr_SamMS::GetPointerToBlockInBBFI(int s, u32 n) {
  u8* page = m_table.Page(n / SlotsPerPage(), s);
  return page != nullptr ? page + 2 * (n % SlotsPerPage()) : nullptr;
}

u32 BBMgr_SamMS::SlotGet(int s, u32 n) {
  // Read after the page took the byte-order rule: a slot's bytes are then exchanged.
  const u8* slot = GetPointerToBlockInBBFI(s, n);
  if (slot == nullptr) return 0xFFFFu;
  return GeneratedPageSwaps() ? get_be16(slot) : get_le16(slot);
}

void BBMgr_SamMS::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (blk == TableBlock()) {
      phys[s] = m_SktInfo[s].BBFIBlock;
      continue;
    }
    const u32 slot = blk < m_dev_blocks ? SlotGet(s, 1 + blk) : 0xFFFFu;
    phys[s] = slot == 0xFFFFu ? blk : slot;
  }
}

u8* BBMgr_SamMS::NextBlockPage(u32 blk, ImagePageInfo& info) {
  // The last block of the request: the next block's first page is not in the host's
  // window and is read from the image; past the image's end it is an erased page.
  if (blk + 1 != info.start_blk + info.num_blks) {
    DATA_MODE_E mode;
    u8* image[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, image, info);
    return image[0];
  }
  const u64 offset = static_cast<u64>(blk + 1) * m_pages_per_blk * m_page_sz_bytes;
  if (offset >= JobImageBytes()) {
    std::memset(m_NextPage_p, 0xFF, m_page_sz_bytes);
    return m_NextPage_p;
  }
  u8* into = m_NextPage_p;
  if (m_flashapi_p->ImageBufGet(offset, &into, m_page_sz_bytes) < m_page_sz_bytes)
    Raise(552, __LINE__, _BBFileName, "ImageBufGet Failed");
  if (into != m_NextPage_p) std::memcpy(m_NextPage_p, into, m_page_sz_bytes);
  return m_NextPage_p;
}

void BBMgr_SamMS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk == TableBlock()) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = page == 0 ? m_Page0_p : m_table.Page(page - 1, s);
    return;
  }
  if (page + 1 < m_pages_per_blk) {
    BadBlockMgr::PageDataGet(blk, page + 1, mode, data, info);
    return;
  }
  u8* next = NextBlockPage(blk, info);
  mode = DATA_MODE_COMMON;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = next;
}

void BBMgr_SamMS::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  // A read gives back the image where it came from: the table block's page 0 into the
  // image's first page when the request holds it; the table pages are no image data and
  // are not read, so that no socket's table is overwritten; the last page of the request's
  // last block belongs to the next request and is not read either.
  out = nullptr;
  DATA_MODE_E mode;
  u8* image[MAX_SOCKET_NUM] = {};
  if (blk == TableBlock()) {
    if (page == 0 && info.start_blk == 0 && info.num_blks != 0) {
      BadBlockMgr::PageDataGet(0, 0, mode, image, info);
      out = image[0];
    }
    return;
  }
  if (page + 1 < m_pages_per_blk) {
    BadBlockMgr::PageDataGet(blk, page + 1, mode, image, info);
  } else if (blk + 1 < info.start_blk + info.num_blks) {
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, image, info);
  }
  out = image[0];
}

bool BBMgr_SamMS::Listed(int s, u32 b) const {
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i)
    if (m_bad_blk_table_p[s][i].blk_num == b) return true;
  return false;
}

bool BBMgr_SamMS::TableFail(int s) {
  return SocketFailPost(s, "Number of bad blocks exceeds maximum on dut%d",
                        static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
}

bool BBMgr_SamMS::TableBuild(int s) {
  SKT_INFO& k = m_SktInfo[s];
  k = {};
  for (u32 p = 0; p + 1 < m_pages_per_blk; ++p) m_table.Fill(p, s, 0xFF);
  k.BBFIBlock = m_dev_blocks - 1;
  const s64 lowest = static_cast<s64>(m_dev_blocks) - m_blk_bad_max - 2;
  while (Listed(s, k.BBFIBlock) && static_cast<s64>(k.BBFIBlock) > lowest) {
    ++k.BadCount;
    --k.BBFIBlock;
  }
  if (k.BadCount >= m_blk_bad_max) return TableFail(s);
  k.FirstRepl = k.BBFIBlock - 1;
  u16 c = static_cast<u16>(k.FirstRepl);
  for (u32 b = 0; b < m_dev_blocks; ++b) {
    u16 slot = 0xFFFF;
    if (Listed(s, b)) {
      ++k.BadCount;
      while (Listed(s, c) && k.BadCount <= m_blk_bad_max) {
        --c;
        ++k.BadCount;
      }
      slot = c--;
    }
    put_le16(GetPointerToBlockInBBFI(s, 1 + b), slot);
  }
  put_le16(GetPointerToBlockInBBFI(s, 0), static_cast<u16>(k.BadCount));
  // Each page's spare area once all its slots, slot 0 included, are written: the image's
  // first spare bytes as the target reads them, the code at 8-10, then the byte-order rule.
  // The last page takes its code too when its slots do not fill it.
  const BB_PAGE_CODE ecc{0, kCodedBytes, m_mainarea_sz_bytes + kEccAt, 3, &TableEcc};
  const u32 pages = (m_dev_blocks + 1 + SlotsPerPage() - 1) / SlotsPerPage();
  for (u32 p = 0; p < pages; ++p) {
    u8* spare = m_table.Spare(p, s);
    std::memcpy(spare, m_ImageSpare_p, m_dwSpareBytes);
    GeneratedPageOrder(spare, m_dwSpareBytes);
    m_table.Finish(p, s, &ecc, 1);
  }
  for (u32 p = pages; p + 1 < m_pages_per_blk; ++p) m_table.Finish(p, s, nullptr, 0);
  return k.BadCount >= m_blk_bad_max ? TableFail(s) : false;
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s)
    if (TableBuild(s)) stop = true;
  return stop;
}
