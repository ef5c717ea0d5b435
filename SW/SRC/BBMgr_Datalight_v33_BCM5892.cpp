// FlashFX Pro 3.3 with BCM5892 (identifier 208).
#include "BBMgr_Datalight_v33_BCM5892.h"

#include <cstdio>
#include <cstring>

#include "FfxEcc.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgrDatalight_v33_BCM5892, 208, "FlashFX Pro 3.3 with BCM5892", "BBMgr_Datalight_v33_BCM5892");

namespace {

constexpr u8 kTag[4] = {0x42, 0x64, 0xD9, 0x12};

}  // namespace

BBMgrDatalight_v33_BCM5892::BBMgrDatalight_v33_BCM5892(BB_SCHEME_CTOR_PARAMS) : BBMgrDatalight_v33(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
}

BBMgrDatalight_v33_BCM5892::~BBMgrDatalight_v33_BCM5892() { DtorTrace("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

const char* BBMgrDatalight_v33_BCM5892::FileName() const { return _BBFileName; }

void BBMgrDatalight_v33_BCM5892::Initialize() {
  rtos::dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
  // The tag has a layout for these two main areas only; refused before any block is touched.
  if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048) Raise(553, __LINE__, FileName(), "Page size note supported yet!\n");
  BBMgrDatalight_v33::Initialize();
  m_wECCStoreFrom = m_mainarea_sz_bytes == 512 ? 8 : 32;
  // The sector ECCs and the two tag-ECC bytes after them stay inside the spare area.
  const u32 limit = m_spare_sz_bytes - (m_mainarea_sz_bytes / 512) * 3 - 1;
  u32 v = 0;
  char line[128];
  if (m_flashapi_p->SFValueGet("ECC store from", &v)) {
    if (v < limit) {
      m_wECCStoreFrom = static_cast<u16>(v);
    } else {
      std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                    static_cast<int>(v), static_cast<int>(limit - 1));
      m_flashapi_p->EvtLogPost(line);
    }
  }
  std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n", static_cast<int>(m_wECCStoreFrom));
  m_flashapi_p->EvtLogPost(line);
}

void BBMgrDatalight_v33_BCM5892::SpareComplete(u8* page) {
  u8* spare = page + m_mainarea_sz_bytes;
  u32 tag_length = 32;
  if (m_mainarea_sz_bytes == 512) {
    std::memcpy(spare, kTag, 4);
    spare[4] = 0x0F;
    tag_length = 8;
  } else if (m_mainarea_sz_bytes == 2048) {
    spare[1] = 0x0F;
    std::memcpy(spare + 2, kTag, 4);
  } else {
    Raise(553, __LINE__, FileName(), "Page size note supported yet!\n");
  }
  const u32 sectors = m_mainarea_sz_bytes / 512;
  for (u32 n = 0; n < sectors; ++n) {
    const u32 ecc = ~FfxEcc::NANDCalcSwEcc(page + 512 * n, 512);
    for (u32 i = 0; i < 3; ++i) spare[m_wECCStoreFrom + 3 * n + i] = static_cast<u8>(ecc >> (8 * i));
  }
  u8 block[512];
  std::memset(block, 0xFF, sizeof block);
  std::memcpy(block, spare, tag_length);
  const u32 tag_ecc = ~FfxEcc::NANDCalcSwEcc(block, sizeof block);
  const u32 p = m_wECCStoreFrom + 3 * sectors;
  spare[p] = static_cast<u8>(tag_ecc);
  spare[p + 1] = static_cast<u8>(tag_ecc >> 12);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, info);
  if (!TablePage(blk, page)) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (data[s] != m_PageBuf_p[s]) continue;  // a socket failed at power-up keeps the image's page
    // The target's byte order: on a 16-bit device the pairs exchanged while the spare is built.
    GeneratedPageOrder(data[s], m_page_buf_sz_bytes);
    SpareComplete(data[s]);
    GeneratedPageOrder(data[s], m_page_buf_sz_bytes);
  }
}
