// MTK_MTD_MP top-reserve scheme with map sectors (identifier 214).
#include "BBMgr_XK_HIFFS.h"

#include <cstdio>
#include <cstring>

#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_XK_HIFFS, 214, "MTK_MTD_MP", "BBMgr_XK_HIFFS");

namespace {

constexpr u8 kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr u8 kMapBlock = 0xFC;
constexpr u8 kBadBlock = 0xF9;

}  // namespace

BBMgr_XK_HIFFS::BBMgr_XK_HIFFS(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_XK_HIFFS: ctor\n");
}

BBMgr_XK_HIFFS::~BBMgr_XK_HIFFS() {
  DtorTrace("BBMgr_XK_HIFFS: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    rtos::heap_free(m_MapBuf1_p[s]);
    rtos::heap_free(m_MapBuf2_p[s]);
    m_MapBuf1_p[s] = nullptr;
    m_MapBuf2_p[s] = nullptr;
  }
}

void BBMgr_XK_HIFFS::Initialize() {
  // The map pages are each socket's own, which a stream does not carry.
  m_bVLIncompatible = true;
  BadBlockMgr::Initialize();
  rtos::dbgprintf("BBMgr_XK_HIFFS::Initialize()\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    for (u8** buf : {&m_MapBuf1_p[s], &m_MapBuf2_p[s]}) {
      if (*buf == nullptr) *buf = static_cast<u8*>(rtos::heap_alloc(m_page_buf_sz_bytes));
      if (*buf == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
      std::memset(*buf, 0xFF, m_page_buf_sz_bytes);
    }
  }
  // The sector's entries end at byte 491: a reserve of more than 120 blocks does not fit
  // (the bytes from 492 on are cleared).
  char line[160];
  if (m_blk_bad_max > kMaxAllowed) {
    if (m_blk_bad_max > kMaxAllowed + 2) {
      std::snprintf(line, sizeof line,
                    "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                    static_cast<int>(m_blk_bad_max));
    } else {
      std::snprintf(line, sizeof line,
                    "ERROR: ONLY %u bad blocks at maximum fit the map sector!, but currently m_blk_bad_max = #%d\n",
                    static_cast<unsigned>(kMaxAllowed), static_cast<int>(m_blk_bad_max));
    }
    m_flashapi_p->EvtLogPost(line);
    Raise(553, __LINE__, _BBFileName, "Too many bad block allowed");
  }
  // The map blocks are image blocks of the reserve: the image must be the whole device.
  if (m_img_blocks < m_dev_blocks || m_page_buf_sz_bytes < kSectorBytes) {
    std::snprintf(line, sizeof line, "Image blks (%u) must cover the device (%u blocks) and pages hold 512 bytes",
                  static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(m_dev_blocks));
    Raise(553, __LINE__, _BBFileName, line);
  }
  const u32 p = NumBlocksProgGet();
  m_Map_ImgBlk_1 = p - m_blk_bad_max - 1;
  m_Map_ImgBlk_2 = p - m_blk_bad_max - 2;
  std::snprintf(line, sizeof line,
                "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be empty "
                "in your data file\n",
                static_cast<int>(m_Map_ImgBlk_1), static_cast<int>(m_Map_ImgBlk_2));
  m_flashapi_p->EvtLogPost(line);
  ImageReachCheck(m_Map_ImgBlk_2, 2, "map blocks", __LINE__, _BBFileName);
  m_dwReserveStart = m_dev_blocks - m_blk_bad_max - 2;
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_Map_ImgBlk_1, true);
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_Map_ImgBlk_2, true);
  m_flashapi_p->BlockEnableCommit();
  // The reserve's other image blocks would land on themselves, over replacements: the
  // image is blank there, and they are left out.
  for (u32 b = m_Map_ImgBlk_1 + 1; b < p; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  m_flashapi_p->BlockEnableCommit();
}

u32 BBMgr_XK_HIFFS::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

u32 BBMgr_XK_HIFFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_XK_HIFFS::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (blk == m_Map_ImgBlk_1) {
      phys[s] = m_Map_PhyBlk_1[s];
      continue;
    }
    if (blk == m_Map_ImgBlk_2) {
      phys[s] = m_Map_PhyBlk_2[s];
      continue;
    }
    phys[s] = blk;
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      if (m_bad_blk_table_p[s][i].blk_num != blk) continue;
      phys[s] = m_bad_blk_table_p[s][i].repl_blk_num;
      break;
    }
  }
}

bool BBMgr_XK_HIFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 s0 = m_dwReserveStart;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32 maps[2];
    GoodBlocksPick(s, s0, m_dev_blocks, 2, BB_PICK_FIRST, maps);
    m_Map_PhyBlk_2[s] = maps[0];
    m_Map_PhyBlk_1[s] = maps[1];
  }
  rtos::dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
                  m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
  rtos::dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
                  m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* sector = m_MapBuf2_p[s];
    std::memset(sector, 0xFF, m_page_buf_sz_bytes);
    std::memcpy(sector, kMagic, sizeof kMagic);
    sector[4] = 1;
    std::memset(sector + 5, 0, 7);
    const auto entry = [&](u32 blk) { return sector + kEntriesAt + 4 * (blk - s0); };
    for (u32 k = 0; k < m_blk_bad_max + 2; ++k) entry(s0 + k)[3] = 0;
    for (u32 b : {m_Map_PhyBlk_1[s], m_Map_PhyBlk_2[s]})
      if (b != BB_NO_BLOCK) entry(b)[0] = kMapBlock;

    // Data-area bad blocks take the reserve's good blocks from the top down, in the list's
    // order; listed blocks of the reserve stand for themselves.
    BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    const u32 data_bad = BBListedIn(list, listed, 0, s0);
    u32 top[kMaxAllowed + 2];
    GoodBlocksPick(s, s0, m_dev_blocks, data_bad, BB_PICK_LAST, top);
    u32 used = 0;
    for (u32 i = 0; i < listed; ++i) {
      const u32 b = list[i].blk_num;
      if (b >= s0) {
        list[i].repl_blk_num = b;
        if (b < m_dev_blocks) entry(b)[0] = kBadBlock;
        continue;
      }
      const u32 r = top[used++];
      list[i].repl_blk_num = r;
      put_le16(entry(r), static_cast<u16>(b));
      entry(r)[2] = static_cast<u8>(b >> 16);
    }
    std::memset(sector + kClearedAt, 0, kSumAt - kClearedAt);
    u32 sum = 0;
    for (u32 at = 0; at < kSumAt; at += 4) sum += get_le32(sector + at);
    put_le32(sector + kSumAt, sum);
    std::memcpy(m_MapBuf1_p[s], sector, m_page_buf_sz_bytes);
    m_MapBuf1_p[s][4] = 0;
    put_le32(m_MapBuf1_p[s] + kSumAt, sum - 1);
    // A 16-bit device holds the sector's bytes in the same words whatever the host's order.
    GeneratedPageOrder(m_MapBuf1_p[s], m_page_buf_sz_bytes);
    GeneratedPageOrder(m_MapBuf2_p[s], m_page_buf_sz_bytes);
  }
  return false;
}

void BBMgr_XK_HIFFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page != 0 || (blk != m_Map_ImgBlk_1 && blk != m_Map_ImgBlk_2)) return;
  u8* const* bufs = blk == m_Map_ImgBlk_1 ? m_MapBuf1_p : m_MapBuf2_p;
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = bufs[s];
}

// The reserve's image blocks but the map blocks hold nothing of the image (they are out of
// the program selection, and the device keeps replacements there): nothing is read for
// them, so they read back erased rather than as another block's data.
void BBMgr_XK_HIFFS::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (blk > m_Map_ImgBlk_1 && blk < NumBlocksReadGet()) {
    out = nullptr;
    return;
  }
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
}
