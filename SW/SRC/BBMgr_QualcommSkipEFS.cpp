// Qualcomm MSM EFS skip (identifier 43).
#include "BBMgr_QualcommSkipEFS.h"

#include <algorithm>
#include <cstdio>

BB_SCHEME_REGISTER(BBMgr_QualcommSkipEFS, 43, "Qualcomm MSM EFS Skip", "BBMgr_QualcommSkipEFS");

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() {
  DtorTrace("BBMgr_QualcommSkipEFS: dtor\n");
  BBHostFree(*this, m_PaddingEraseOff_p);
}

void BBMgr_QualcommSkipEFS::Initialize() {
  EfsInitialize(_BBFileName);
  const u32 padding = EfsPaddingEnd() > m_dwBootCodeSize ? EfsPaddingEnd() - m_dwBootCodeSize : 0;
  if (padding == 0 || m_PaddingEraseOff_p != nullptr) return;
  m_PaddingEraseOff_p = static_cast<u8*>(m_flashapi_p->MemAlloc(padding));
  if (m_PaddingEraseOff_p == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
  std::fill(m_PaddingEraseOff_p, m_PaddingEraseOff_p + padding, u8{0});
}

bool BBMgr_QualcommSkipEFS::BadBlocksReadNotify() { return EfsBadBlocksReadNotify(); }

bool BBMgr_QualcommSkipEFS::EfsSocketCheck(int s, char (&line)[160]) {
  if (EfsBadUpToDevice(s) <= m_dwPaddingBlocks) return false;
  std::snprintf(line, sizeof line,
                "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
                static_cast<int>(m_dwPaddingBlocks), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  return true;
}

void BBMgr_QualcommSkipEFS::EfsMapBegin() {
  if (m_PaddingEraseOff_p == nullptr) return;
  for (u32 b = m_dwBootCodeSize; b < EfsPaddingEnd(); ++b) {
    u8& off = m_PaddingEraseOff_p[b - m_dwBootCodeSize];
    if (off != 0) m_flashapi_p->BlockEnableSet(BLOCK_OP_ERASE, b, true);
    off = 0;
  }
}

void BBMgr_QualcommSkipEFS::EfsPaddingMap(int s) {
  u32* map = m_dwBlockMap[s];
  // The boot/code walk from block 0 goes on through the padding, up to the FS start (and
  // never off the device).
  const u32 limit = std::min(m_dwDeviceFSStartBlock, m_dev_blocks);
  bool off = false;
  for (u32 b = m_dwBootCodeSize; b < EfsPaddingEnd(); ++b) {
    const u32 at = BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], b, 0);
    off = off || at >= limit;
    if (!off) {
      map[b] = at;
      continue;
    }
    if (!m_flashapi_p->BlockEnableGet(BLOCK_OP_ERASE, b)) continue;
    m_flashapi_p->BlockEnableSet(BLOCK_OP_ERASE, b, false);
    m_PaddingEraseOff_p[b - m_dwBootCodeSize] = 1;
  }
}
