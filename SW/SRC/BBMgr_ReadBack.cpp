// BBM_ReadBack (identifier 140).
#include "BBMgr_ReadBack.h"

#include <algorithm>
#include <cstdio>

#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_ReadBack, 140, "BBM_ReadBack", "BBMgr_ReadBack");

namespace {

const char* const kKeyReadBad = "BBM RB: Read Bad Blocks";
const char* const kKeyMove = "BBM RB: Move Read Blocks";
const char* const kKeyFrom = "BBM RB: Read Chip Blocks From";
const char* const kKeyTotal = "BBM RB: Total Read Blocks";
const char* const kKeyMarkStyle = "BBM RB: BB Mark Style";
const char* const kKeyMarkLocation = "BBM RB: BB Mark Location";

}  // namespace

BBMgr_ReadBack::~BBMgr_ReadBack() {
  DtorTrace("BBMgr_ReadBack: dtor\n");
  SpecialBBmarkFree(m_SpecialBBmark_p);
}

void BBMgr_ReadBack::Initialize() {
  FlashProgAPI& host = *m_flashapi_p;
  host.EvtLogPost("BBMgr_ReadBack::Initialize()\n");
  host.EvtLogPost("\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
  host.EvtLogPost("This BBM can only be used for 'Load Master' or 'Read Job'\n");
  host.EvtLogPost("If you machine get dead while read or verify, Please ask Morvanta Algo Engineer\n");
  host.EvtLogPost("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
  host.EvtLogPost("\nAnd, it's prefered to close the 'partial download' feature\n");
  host.EvtLogPost("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n");

  BadBlockMgr::Initialize();

  const u32 fit = std::min(m_dev_blocks, m_img_blocks);
  m_bReadBadBlocks = 0;
  m_bMoveReadBlocks = 0;
  m_dwReadFromBlock = 0;
  m_dwReadBlocks = fit;
  m_bDefaultBBMark = 1;

  u32 v = 0;
  if (host.SFValueGet(kKeyReadBad, &v)) m_bReadBadBlocks = v != 0 ? 1 : 0;
  if (host.SFValueGet(kKeyMove, &v)) m_bMoveReadBlocks = v != 0 ? 1 : 0;
  const bool moving = m_bMoveReadBlocks != 0;
  if (host.SFValueGet(kKeyFrom, &v)) {
    const u32 bound = moving ? m_dev_blocks : m_dwReadBlocks;
    m_dwReadFromBlock = v < bound ? v : 0;
  }
  const u32 from = m_dwReadFromBlock;
  if (host.SFValueGet(kKeyTotal, &v)) {
    if (moving) {
      const bool fits = v != 0 && v <= m_img_blocks && static_cast<u64>(from) + v <= m_dev_blocks;
      m_dwReadBlocks = std::min(fits ? v : m_dev_blocks - from, m_img_blocks);
    } else {
      const bool fits = v != 0 && static_cast<u64>(from) + v <= m_dwReadBlocks;
      m_dwReadBlocks = fits ? v : m_dwReadBlocks - from;
    }
  }

  // The window ends inside the device when moved, and inside the blocks the engine asks
  // for when kept in place: without a total it would otherwise run on for a whole image's
  // length from From, and a moved window would translate past the device's last block.
  m_dwReadBlocks = std::min(m_dwReadBlocks, (moving ? m_dev_blocks : fit) - from);

  if (host.SFValueGet(kKeyMarkStyle, &v)) {
    const u32 code = v;
    m_bDefaultBBMark = code == 0 ? 1 : 0;
    if (code != 0) {
      u32 location = 0;
      if (!host.SFValueGet(kKeyMarkLocation, &location)) Raise(553, __LINE__, _BBFileName, "'BBM RB: BB Mark Location' missed");
      if (location >= m_spare_sz_words) Raise(553, __LINE__, _BBFileName, "'BBM RB: BB Mark Location' has bad value");
      // 2 x spare words + 20 bytes: the codes up to the mark, the end code from there to
      // entry m_spare_sz_words.
      SpecialBBmarkFree(m_SpecialBBmark_p);
      m_SpecialBBmark_p = SpecialBBmarkNew(m_spare_sz_words + 10, location + 1, __LINE__, _BBFileName);
      m_SpecialBBmark_p[location] = static_cast<u16>(code);
      char line[80];
      std::snprintf(line, sizeof line, "BB mark located at #%dth of spare area, style is 0x%X\n", static_cast<int>(location),
                    static_cast<unsigned>(code));
      host.EvtLogPost(line);
    }
  }

  host.EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
  host.EvtLogPost("This BBM will work as below information: \n");
  if (m_bReadBadBlocks != 0) {
    host.EvtLogPost("As enabled to read the bad block, Please pay attention to the below settings:\n");
    host.EvtLogPost("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
    host.EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
  }
  const int first = static_cast<int>(from);
  const int last = static_cast<int>(from + m_dwReadBlocks - 1);
  char line[160];
  std::snprintf(line, sizeof line,
                "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is meaningless\n",
                first, last);
  host.EvtLogPost(line);
  if (moving) {
    std::snprintf(line, sizeof line, "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                  first, last, static_cast<int>(m_dwReadBlocks) - 1);
  } else {
    std::snprintf(line, sizeof line, "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                  first, last);
  }
  host.EvtLogPost(line);
  host.EvtLogPost("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n");
}

bool BBMgr_ReadBack::Listed(int s, u32 chip) const {
  return BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], chip, chip + 1) != 0;
}

u32 BBMgr_ReadBack::ChipBlock(u32 blk) const { return blk + (m_bMoveReadBlocks != 0 ? m_dwReadFromBlock : 0); }

// The bad-block test looks at the chip block that is read (From + blk when the window is
// moved), which is what the sockets' lists name.
void BBMgr_ReadBack::BlockNumTranslate(u32 blk, u32* phys) {
  const u32 chip = ChipBlock(blk);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = chip;
  if (m_bReadBadBlocks != 0) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!Listed(s, chip)) continue;
    phys[s] = 0;
    rtos::dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s, static_cast<int>(chip));
  }
}

u32 BBMgr_ReadBack::NumBlocksProgGet() {
  return m_bMoveReadBlocks != 0 ? m_dwReadBlocks : std::min(m_dev_blocks, m_img_blocks);
}

u32 BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ReadBack::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  u8* out = nullptr;
  PageDataGetRead(blk, page, out, info);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = out;
}

void BBMgr_ReadBack::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  // The page's place in the host's window, worked out as a number first: a page before the
  // window's first byte raises 40 as one past its last byte does, and no pointer outside
  // the window is ever formed.
  out = nullptr;
  const u64 offset = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
  if (info.beg_data_p == nullptr || info.end_data_p == nullptr || info.end_data_p < info.beg_data_p ||
      offset < info.data_offset_lo) {
    Raise(40, __LINE__, _BBFileName, nullptr);
  }
  const u64 rel = offset - info.data_offset_lo;
  const u64 window = static_cast<u64>(info.end_data_p - info.beg_data_p) + 1;
  if (rel > window || m_page_sz_bytes > window - rel) Raise(40, __LINE__, _BBFileName, nullptr);

  if (m_bMoveReadBlocks == 0) {
    if (blk < m_dwReadFromBlock || blk - m_dwReadFromBlock >= m_dwReadBlocks) {
      if (page == 0) rtos::dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(blk));
      return;
    }
  } else if (blk >= m_dwReadBlocks) {
    if (page == 0) rtos::dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(blk));
    return;
  }
  // A block bad on any socket is read on none.
  if (m_bReadBadBlocks == 0) {
    const u32 chip = ChipBlock(blk);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if (!Listed(s, chip)) continue;
      if (page == 0) rtos::dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", s, static_cast<int>(chip));
      return;
    }
  }
  out = info.beg_data_p + rel;
}

bool BBMgr_ReadBack::BadBlocksReadNotify() { return false; }

bool BBMgr_ReadBack::HasSpecialBBmark() { return m_bDefaultBBMark == 0; }

u16* BBMgr_ReadBack::GetSpecialBBmark() { return m_SpecialBBmark_p; }
