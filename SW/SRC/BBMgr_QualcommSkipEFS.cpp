// Qualcomm MSM EFS skip (identifier 43).
#include "BBMgr_QualcommSkipEFS.h"

#include <algorithm>
#include <cstdio>

BB_SCHEME_REGISTER(BBMgr_QualcommSkipEFS, 43, "Qualcomm MSM EFS Skip", "BBMgr_QualcommSkipEFS");

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() {
  DtorTrace("BBMgr_QualcommSkipEFS: dtor\n");
  m_PaddingEraseOff.Free(*this);
}

void BBMgr_QualcommSkipEFS::Initialize() {
  EfsInitialize(_BBFileName);
  const u32 padding = EfsPaddingEnd() > m_dwBootCodeSize ? EfsPaddingEnd() - m_dwBootCodeSize : 0;
  m_PaddingEraseOff.Alloc(*this, m_dwBootCodeSize, padding, _BBFileName);
}

bool BBMgr_QualcommSkipEFS::BadBlocksReadNotify() { return EfsBadBlocksReadNotify(); }

bool BBMgr_QualcommSkipEFS::EfsSocketCheck(int s, char (&line)[160]) {
  if (EfsBadUpToDevice(s) <= m_dwPaddingBlocks) return false;
  std::snprintf(line, sizeof line,
                "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
                static_cast<int>(m_dwPaddingBlocks), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  return true;
}

void BBMgr_QualcommSkipEFS::EfsMapBegin() { m_PaddingEraseOff.GiveBack(*this, BLOCK_OP_ERASE); }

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
    m_PaddingEraseOff.Take(*this, BLOCK_OP_ERASE, b);
  }
}
