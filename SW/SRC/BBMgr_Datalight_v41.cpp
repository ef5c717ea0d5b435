// Datalight FlashFX Pro 4.1 block-map scheme (identifier 210).
#include "BBMgr_Datalight_v41.h"

#include <cstdio>

#include "rtos.h"

BB_SCHEME_REGISTER(BBMgrDatalight_v41, 210, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41");

BBMgrDatalight_v41::BBMgrDatalight_v41(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v3(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { rtos::dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

void BBMgrDatalight_v41::Initialize() {
  rtos::dbgprintf("BBMgrDatalight_v41 Initialize()\n");
  V3SetUp(_BBFileName);
  const u32 limit = m_spare_sz_bytes - 3;
  u32 v = 0;
  m_wECC1StoreFrom = 12;
  m_wECC2StoreFrom = 8;
  if (m_flashapi_p->SFValueGet("ECC1 store from", &v) && v <= limit) m_wECC1StoreFrom = static_cast<u16>(v);
  if (m_flashapi_p->SFValueGet("ECC2 store from", &v) && v <= limit) m_wECC2StoreFrom = static_cast<u16>(v);
  m_wBlockStatusPos = static_cast<u16>(m_wECC2StoreFrom - 1);
  if (m_flashapi_p->SFValueGet("Hardware ECC", &v) && v == 1) {
    m_bHardwareECC = 1;
    m_wBlockStatusPos = 3;
  }
  if (m_flashapi_p->SFValueGet("Block Status Position", &v)) m_wBlockStatusPos = static_cast<u16>(v);
  char line[120];
  if (m_bHardwareECC != 0) {
    m_flashapi_p->EvtLogPost("HW ECC will be used for the header.");
  } else {
    std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                  m_wECC1StoreFrom, m_wECC2StoreFrom);
    m_flashapi_p->EvtLogPost(line);
  }
  if (m_wBlockStatusPos < m_spare_sz_bytes) {
    std::snprintf(line, sizeof line, "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                  m_wBlockStatusPos);
    m_flashapi_p->EvtLogPost(line);
  }
  if (m_flashapi_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0) m_bHeaderECC = 0;
}

// The codes are the same at every call of the page: they are laid into the pages once,
// when the pages are built.
void BBMgrDatalight_v41::BmpCodes(int s) {
  if (m_bHeaderECC == 0) return;
  const u32 spare = m_spare_sz_bytes;
  const u32 gap = m_wECC1StoreFrom > m_wECC2StoreFrom ? m_wECC1StoreFrom - m_wECC2StoreFrom
                                                      : m_wECC2StoreFrom - m_wECC1StoreFrom;
  // The status byte is placed in the target's page buffer, whose pairs stand exchanged on a
  // 16-bit device: in the byte string it is the other byte of its word.
  const u32 status = m_wBlockStatusPos ^ (m_dev_word_size == 2 ? 1u : 0u);
  for (u32 c = 0; c < 2; ++c) {
    u8* page = m_bmp_pages.Page(c, s);
    u8* sp = page + m_mainarea_sz_bytes;
    if (m_wBlockStatusPos < spare) sp[status] = 0x0F;
    if (m_bHardwareECC != 0) continue;
    for (u32 n = 0; 512 * n < m_mainarea_sz_bytes; ++n) {
      const u32 e = DclEccGenerate(page + 512 * n, 512);
      if (gap < 3 * n + 3) break;
      const u8 bytes[3] = {static_cast<u8>(e >> 14), static_cast<u8>(e >> 6), static_cast<u8>(e << 2 | 3)};
      for (u32 at : {static_cast<u32>(m_wECC1StoreFrom), static_cast<u32>(m_wECC2StoreFrom)}) {
        if (at + 3 * n > spare - 3) continue;
        for (u32 b = 0; b < 3; ++b) sp[at + 3 * n + b] = bytes[b];
      }
    }
  }
}
