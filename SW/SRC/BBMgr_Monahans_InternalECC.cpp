// Monahans with InternalECC (identifier 230).
#include "BBMgr_Monahans_InternalECC.h"

#include <cstring>

BB_SCHEME(BBMgr_Monahans_InternalECC, 230, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC");

void NrOnChipEccRoomLeave(u8* page, u32 main_bytes) {
  for (u32 j = 0; j < main_bytes / 512; ++j) std::memset(page + main_bytes + 16 * j + 8, 0xFF, 8);
}

const char* BBMgr_Monahans_InternalECC::FileName() const { return _BBFileName; }

void BBMgr_Monahans_InternalECC::TableCodePlace(u8* page) {
  if (m_bUpdateECC != 0) NrOnChipEccRoomLeave(page, m_mainarea_sz_bytes);
}
