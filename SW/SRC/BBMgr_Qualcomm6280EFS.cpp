// Qualcomm MSM6280 EFS style (identifier 56).
#include "BBMgr_Qualcomm6280EFS.h"

#include <cstdio>

BB_SCHEME(BBMgr_Qualcomm6280EFS, 56, "Qualcomm MSM6280 EFS style", "BBMgr_Qualcomm6280EFS");

bool BBMgr_Qualcomm6280EFS::EfsSocketCheck(int s, char (&line)[160]) {
  if (m_bad_blk_listed[s] <= m_dwPaddingBlocks) return false;
  std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                static_cast<int>(m_bad_blk_listed[s]), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  return true;
}
