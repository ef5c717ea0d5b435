// FlashFX Pro 4.1 with OMAP block-map scheme (identifier 212).
#include "BBMgr_Datalight_v41_OMAP.h"

#include <cstdio>

#include "rtos.h"

BB_SCHEME_REGISTER(BBMgrDatalight_v41_OMAP, 212, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP");

BBMgrDatalight_v41_OMAP::BBMgrDatalight_v41_OMAP(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
}

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP() { rtos::dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

void BBMgrDatalight_v41_OMAP::Initialize() {
  rtos::dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
  V3SetUp(_BBFileName);
  u32 v = 0;
  m_dwOMAPECCBlockCnt = 4;
  if (m_flashapi_p->SFValueGet("OMAP ECC Block Cnt", &v)) m_dwOMAPECCBlockCnt = v;
  m_wECCStoreFrom = 2;
  char line[128];
  const s64 limit = static_cast<s64>(m_spare_sz_bytes) - static_cast<s64>(m_mainarea_sz_bytes / 512) * 3;
  if (m_flashapi_p->SFValueGet("ECC store from", &v)) {
    if (static_cast<s64>(v) < limit) {
      m_wECCStoreFrom = static_cast<u16>(v);
    } else {
      std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                    static_cast<int>(v), static_cast<int>(limit - 1));
      m_flashapi_p->EvtLogPost(line);
    }
  }
  std::snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_wECCStoreFrom);
  m_flashapi_p->EvtLogPost(line);
}

u8 BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int blk) {
  return blk < static_cast<int>(m_dwOMAPECCBlockCnt) ? 0 : 0x0F;
}

void BBMgrDatalight_v41_OMAP::BmpCodes(int s) {
  for (u32 c = 0; c < 2; ++c) m_bmp_pages.Spare(c, s)[3] = 0;
}
