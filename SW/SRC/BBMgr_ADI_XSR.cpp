// XSR with ADI solution (identifier 172).
#include "BBMgr_ADI_XSR.h"

#include <cstdio>

#include "GbbmLayouts.h"
#include "rtos.h"

BB_SCHEME(BBMgr_ADI_XSR, 172, "XSR with ADI solution", "BBMgr_ADI_XSR");

namespace {

const char* const kBootCodeSizeKey = "BootCode SizeBlock";

}  // namespace

// As GBBM v2.2 for PIA files, with the bootloader area below the locked area: its bad
// blocks get no replacement and are in no map. The locked PCB page links to control block
// 5; a sixth page, an empty map, fills sectors 2 and 3 of a large page's map page; large
// pages carry the three-byte sector code of this scheme's bit order.
const GBBM_RULE BBMgr_ADI_XSR::kRule = [] {
  GBBM_RULE r = BBGbbmPiaCore::Rule(_BBFileName);
  r.kinds = 6;
  r.link_locked = 5;
  r.pages_1024 = GbbmPages(GbbmLayouts::kAdiLarge);
  r.pages_2048 = GbbmPages(GbbmLayouts::kAdiLarge);
  r.sector_code = Gbbm::GBBM_CODE_ADI3;
  r.locked_from = kBootAreaBlocks;
  r.empty_map_kind = GbbmLayouts::kAdiEmptyMap;
  return r;
}();

void BBMgr_ADI_XSR::Initialize() {
  rtos::dbgprintf("BBMgr_ADI_XSR::Initialize\n");
  InitializePartInfo();
  GbbmReserveSizeRead();
  BadBlockMgr::Initialize();
  GbbmBuffersTake();
  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, _BBFileName);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, _BBFileName);
  SFValueGetPrivate(kBootCodeSizeKey, &m_dwBootLoaderBlks, __LINE__, _BBFileName);
  char line[96];
  std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount),
                static_cast<int>(m_dwBootLoaderBlks));
  m_flashapi_p->EvtLogPost(line);
  GbbmUnlockedPost();

  if (m_img_blocks > m_dev_blocks) GbbmRaise(553, __LINE__, "Image blks exceed device blks");
  if (static_cast<u64>(m_usRBAStartNo) + m_usRBABlkAmount > m_dev_blocks)
    GbbmRaise(553, __LINE__, "RBA area exceeds device size.");
  if (m_UnlockedAreaStartBlk < kBootAreaBlocks) GbbmRaise(553, __LINE__, "Start of second partition is below UBA start");
  if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
    GbbmRaise(553, __LINE__, "Start of second partition overlaps with RBA area");
  if (m_dwBootLoaderBlks >= kBootAreaBlocks) GbbmRaise(553, __LINE__, "bootloader block size overlaps with XSR area");
  GbbmLayoutCheck();
  // Image blocks keep their numbers up to the reserve, and the control blocks follow as
  // image blocks RBA start to RBA start + 5, in the translation, the page data and the
  // program selection alike. (An image of more than the reserve's end would otherwise put
  // the control pages behind other image blocks, on XSR blocks, and never program the
  // control blocks.)
  m_usUBAStartNo = 0;
  m_user_blocks = m_usRBAStartNo;
  GbbmImageReachCheck();

  for (u32 b = m_dwBootLoaderBlks; b < kBootAreaBlocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 b = m_usRBAStartNo; b < m_dev_blocks; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, b - m_usRBAStartNo < ControlBlocks());
  m_flashapi_p->BlockEnableCommit();
}

void BBMgr_ADI_XSR::BlockNumTranslate(u32 blk, u32* phys) {
  if (blk >= kBootAreaBlocks) return BBGbbmCore::BlockNumTranslate(blk, phys);
  // The boot code skips the area's bad blocks; block 0 always counts as good, so the walk
  // counts the listed blocks from block 1 on.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], blk, 1);
}

// The padding blocks of the bootloader area hold nothing of the image (they are out of the
// program selection, and their translation may reach the XSR area): nothing is read for
// them, so they read back erased.
void BBMgr_ADI_XSR::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (blk >= m_dwBootLoaderBlks && blk < kBootAreaBlocks) {
    out = nullptr;
    return;
  }
  BBGbbmPiaCore::PageDataGetRead(blk, page, out, info);
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify() {
  rtos::dbgprintf("BBMgr_ADI_XSR::BadBlocksReadNotify\n");
  return BBGbbmPiaCore::BadBlocksReadNotify();
}

bool BBMgr_ADI_XSR::GbbmSocketRules() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const u32 n = BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], 0, kBootAreaBlocks);
    // A socket failed before is not reported again. The line names the host's socket
    // number; its count is always 2.
    if (n > kBootAreaBlocks - m_dwBootLoaderBlks && SocketActive(s) &&
        SocketFailPost(s,
                       "There are too many bad blocks in BootLoader Area on the device need:%d blocks of padding on "
                       "DUT%d \n",
                       2, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
      stop = true;
  }
  return stop;
}
