// YXD NAND Training (identifier 148).
#include "BBMgr_MTK_YXD.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LineColumnEcc.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_MTK_YXD, 148, "YXD NAND Training", "BBMgr_MTK_YXD");

namespace {

const char* const kBBTSizeKey = "Bad Block Table Size";
const char* const kBitMaskSizeKey = "Bit Mask Table Size";

constexpr u32 kSector = 512;
constexpr u32 kChunk = 16;

}  // namespace

BBMgr_MTK_YXD::BBMgr_MTK_YXD(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                             u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                             u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
                             u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
                  die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  // The table pages are the scheme's own, per socket.
  m_bVLIncompatible = true;
  rtos::dbgprintf("BBMgr_MTK_YXD::ctor\n");
}

BBMgr_MTK_YXD::~BBMgr_MTK_YXD() {
  DtorTrace("BBMgr_MTK_YXD: dtor\n");
  rtos::heap_free(m_tables_p);
  m_tables_p = nullptr;
}

void BBMgr_MTK_YXD::YxdRaise(u32 code, u16 line, const char* msg) const { Raise(code, line, _BBFileName, msg); }

u32 BBMgr_MTK_YXD::BbtPages() const { return (m_usBBTSize + HalfPage() - 1) / HalfPage(); }

void BBMgr_MTK_YXD::Initialize() {
  SFValueGetPrivate(kBBTSizeKey, &m_usBBTSize, __LINE__, _BBFileName);
  SFValueGetPrivate(kBitMaskSizeKey, &m_usBitMaskSize, __LINE__, _BBFileName);
  rtos::dbgprintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
  rtos::dbgprintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));
  // A reserve as large as the device leaves no user area; a larger one would wrap its
  // start (and the allowed count, by which the framework sizes its lists).
  if (static_cast<u64>(m_usBBTSize) + 2 >= m_dev_blocks) YxdRaise(553, __LINE__, "UBA start block is in RBA area.");
  m_usRBABlkAmount = m_usBBTSize + 2;
  m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
  m_usUBAStartNo = 0;
  m_blk_bad_max = m_usBBTSize;
  BadBlockMgr::Initialize();

  m_pages.Allocate(*this, 1, BB_PAGES_FROM_HEAP, _BBFileName, __LINE__);

  if (m_img_blocks > m_dev_blocks) YxdRaise(553, __LINE__, "Image blks exceed device blks");
  // The tables must lie inside their buffers and pages: the mask covers the user area and
  // fits page 3, the BBT pages lie inside the block, every main sector has its spare chunk
  // for its parity words.
  char msg[160];
  const char* why = nullptr;
  if (static_cast<u64>(m_usBitMaskSize) * 8 < m_usRBAStartNo) {
    why = "Bit Mask Table Size of %u bytes does not cover the %u blocks of the user area";
    std::snprintf(msg, sizeof msg, why, static_cast<unsigned>(m_usBitMaskSize), static_cast<unsigned>(m_usRBAStartNo));
  } else if (m_usBitMaskSize > m_mainarea_sz_bytes) {
    why = "Bit Mask Table Size of %u bytes does not fit a page of %u main bytes";
    std::snprintf(msg, sizeof msg, why, static_cast<unsigned>(m_usBitMaskSize), static_cast<unsigned>(m_mainarea_sz_bytes));
  } else if (static_cast<u64>(kBbtPage) + BbtPages() > m_pages_per_blk) {
    why = "Bad Block Table Size of %u bytes takes pages beyond the %u pages of a block";
    std::snprintf(msg, sizeof msg, why, static_cast<unsigned>(m_usBBTSize), static_cast<unsigned>(m_pages_per_blk));
  } else if (m_mainarea_sz_bytes % kSector != 0 || m_spare_sz_bytes < m_mainarea_sz_bytes / kSector * kChunk) {
    why = "Parity words do not fit a page of %u main and %u spare bytes";
    std::snprintf(msg, sizeof msg, why, static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
  }
  if (why != nullptr) YxdRaise(552, __LINE__, msg);
  // The tables take their memory once their sizes have passed these checks.
  if (m_tables_p == nullptr) {
    const std::size_t bytes = static_cast<std::size_t>(MAX_SOCKET_NUM) * (static_cast<u64>(m_usBBTSize) + m_usBitMaskSize);
    m_tables_p = static_cast<u8*>(rtos::heap_alloc(bytes != 0 ? bytes : 1));
    if (m_tables_p == nullptr) YxdRaise(553, __LINE__, "Out of memory");
    std::memset(m_tables_p, 0xFF, bytes);
  }
  m_user_blocks = m_img_blocks - m_usRBABlkAmount;
  // The table blocks are the image's last two blocks.
  ImageReachCheck(m_dev_blocks - 2, 2, "table blocks", __LINE__, _BBFileName);

  for (u32 b = m_usRBAStartNo; b < m_dev_blocks; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, b >= m_dev_blocks - 2);
  m_flashapi_p->BlockEnableCommit();
}

u32 BBMgr_MTK_YXD::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_MTK_YXD::NumBlocksReadGet() { return m_dev_blocks; }

u32 BBMgr_MTK_YXD::NumWordsProgPerPageGet(u32 blk, u32 page) {
  if (m_use_spare_area == 0 && blk < m_user_blocks) return m_page_size;
  return m_page_size + m_spare_sz_words;
}

u32 BBMgr_MTK_YXD::NumWordsReadPerPageGet(u32 blk, u32 page) {
  return m_page_size + (m_use_spare_area == 1 ? m_spare_sz_words : 0);
}

void BBMgr_MTK_YXD::NewImageDataNotify() {}

bool BBMgr_MTK_YXD::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return CalculateReplacementBlks();
}

bool BBMgr_MTK_YXD::CalculateReplacementBlks() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    const auto bad = [&](u32 b) { return BBListedIn(list, listed, b, b + 1) != 0; };
    u8* mask = Mask(s);
    std::memset(mask, 0xFF, m_usBitMaskSize);
    const bool tables = GoodBlocksPick(s, 0, m_dev_blocks, 2, BB_PICK_LAST, m_table_blk[s]) == 2;
    u32 bottom = m_usRBAStartNo;
    u32 user_bad = 0;
    for (u32 i = 0; i < listed; ++i) {
      const u32 b = list[i].blk_num;
      if (b >= m_usRBAStartNo) {
        list[i].repl_blk_num = b;
        continue;
      }
      while (bottom < m_dev_blocks && bad(bottom)) ++bottom;
      list[i].repl_blk_num = bottom++;
      // The mask covers the user area (set-up checks it).
      mask[b / 8] = static_cast<u8>(mask[b / 8] & ~(1u << (b % 8)));
      ++user_bad;
    }
    m_next_free[s] = bottom;
    // The replacements reached the table blocks, or the BBT holds fewer entries than the
    // user area has bad blocks (two bytes each): the target could not find them all.
    if (!tables || bottom - 1 >= m_table_blk[s][1] || static_cast<u64>(user_bad) * 2 > m_usBBTSize) {
      // A socket failed before is not reported again.
      if (SocketActive(s) && SocketFailPost(s, "Bad block Table overflow : %d bad blocks on DUT%d \n", static_cast<int>(listed),
                                                static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        stop = true;
      continue;
    }
    u8* bbt = Bbt(s);
    std::memset(bbt, 0xFF, m_usBBTSize);
    u32 at = 0;
    for (u32 i = 0; i < listed; ++i) {
      if (list[i].blk_num >= m_usRBAStartNo) continue;
      put_le16(bbt + at, static_cast<u16>(list[i].blk_num));
      at += 2;
    }
  }
  return stop;
}

void BBMgr_MTK_YXD::BlockNumTranslate(u32 blk, u32* phys) {
  if (blk >= m_dev_blocks) YxdRaise(40, __LINE__, nullptr);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (blk >= m_dev_blocks - 2) {
      phys[s] = m_table_blk[s][m_dev_blocks - 1 - blk];
      continue;
    }
    // The reserve's image blocks translate to themselves: they hold nothing of the image.
    phys[s] = blk;
    if (blk >= m_usRBAStartNo) continue;
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      if (m_bad_blk_table_p[s][i].blk_num == blk) {
        phys[s] = m_bad_blk_table_p[s][i].repl_blk_num;
        break;
      }
    }
  }
}

void BBMgr_MTK_YXD::UpdateECCLargeBlk(const u8* main, u8* spare) const {
  for (u32 c = 0; c < m_mainarea_sz_bytes / (kSector / 2); ++c) {
    const LineColumnEcc::Parities p = LineColumnEcc::Compute(main + c * (kSector / 2), kSector / 2);
    u8* at = spare + kChunk * (c / 2) + 8 + 4 * (c % 2);
    put_le16(at, static_cast<u16>(p.OddWord()));
    put_le16(at + 2, static_cast<u16>(p.EvenWord()));
  }
}

void BBMgr_MTK_YXD::TablePagesBuild(u32 blk, u32 page, ImagePageInfo& info) {
  m_pages.ImageCopy(0, blk, page, info);
  const u32 H = HalfPage();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* buf = m_pages.Page(0, s);
    // The tables are written in structure order, whatever byte order the host uses for
    // image words: on a 16-bit device the page is turned into it and back, the image's
    // bytes staying as the host laid them out.
    GeneratedPageOrder(buf, m_page_sz_bytes);
    if (page == 0) {
      put_le16(buf + kNextFreeAt, static_cast<u16>(m_next_free[s]));
    } else if (page == kMaskPage) {
      std::memcpy(buf, Mask(s), m_usBitMaskSize);
    } else {
      const u32 i = page - kBbtPage;
      std::memcpy(buf, Bbt(s) + i * H, std::min(H, m_usBBTSize - i * H));
    }
    // The page's main bytes changed: its parity words are made anew.
    UpdateECCLargeBlk(buf, buf + m_mainarea_sz_bytes);
    GeneratedPageOrder(buf, m_page_sz_bytes);
  }
}

void BBMgr_MTK_YXD::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk >= m_dev_blocks || page >= m_pages_per_blk) YxdRaise(40, __LINE__, nullptr);
  const bool tables = page == 0 || page == kMaskPage || (page >= kBbtPage && page - kBbtPage < BbtPages());
  if (blk < m_dev_blocks - 2 || !tables) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (page == kMaskPage) rtos::dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
  if (page >= kBbtPage) rtos::dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(blk), static_cast<int>(page));
  TablePagesBuild(blk, page, info);
  m_pages.DataGet(0, mode, data);
}

// The reserve's image blocks hold nothing of the image (they are out of the program
// selection, and the device holds replaced blocks' data there): nothing is read for them,
// so they read back erased.
void BBMgr_MTK_YXD::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (blk >= m_usRBAStartNo && blk < m_dev_blocks - 2) {
    out = nullptr;
    return;
  }
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
}
