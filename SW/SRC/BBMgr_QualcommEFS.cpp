// Qualcomm MSM6100 EFS style (identifier 9).
#include "BBMgr_QualcommEFS.h"

#include <cstdio>

BB_SCHEME(BBMgr_QualcommEFS, 9, "Qualcomm MSM6100 EFS style", "BBMgr_QualcommEFS");

void BBMgr_QualcommEFS::Initialize() { EfsInitialize(_BBFileName); }

bool BBMgr_QualcommEFS::BadBlocksReadNotify() { return EfsBadBlocksReadNotify(); }

bool BBMgr_QualcommEFS::EfsSocketCheck(int s, char (&line)[160]) {
  const int k = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
  if (BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], m_dwDeviceFSStartBlock, m_dwDeviceFSStartBlock + 1) != 0) {
    std::snprintf(line, sizeof line, "Device FS Start block is bad on DUT %d.", k);
    return true;
  }
  if (EfsBadUpToDevice(s) > m_dwPaddingBlocks) {
    std::snprintf(line, sizeof line,
                  "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
                  static_cast<int>(m_dwPaddingBlocks), k);
    return true;
  }
  return false;
}
