// Samsung GBBM2_UPCB (identifier 28).
#include "BBMgr_GBBM2_UPCB.h"

#include <cstdio>

#include "BBMgr_GBBM2.h"
#include "GbbmLayouts.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_GBBM2_UPCB, 28, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB");

const char* const BBMgr_GBBM2_UPCB::m_LPCB_location_str = "LPCB location in image file";

// As GBBM2, but a 512-word page takes spare layout A on either bus width and the large
// pages (of 2,048 words too) carry both unlocked control blocks.
const GBBM_RULE BBMgr_GBBM2_UPCB::kRule = [] {
  GBBM_RULE r = BBMgr_GBBM2::Rule(_BBFileName);
  r.spare_512_x16 = Gbbm::GBBM_SPARE_A;
  r.pages_1024 = GbbmPages(GbbmLayouts::kUpcbLarge);
  r.pages_2048 = GbbmPages(GbbmLayouts::kUpcbLarge);
  return r;
}();

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() {
  DtorTrace("BBMgr_GBBM2_UPCB: dtor\n");
  rtos::heap_free(m_extra_p);
  m_extra_p = nullptr;
}

void BBMgr_GBBM2_UPCB::Initialize() {
  GbbmReserveSizeRead();
  BadBlockMgr::Initialize();
  GbbmBuffersTake();
  GbbmAreasRead();
  u32 unused = 0;
  SFValueGetPrivate(BBMgr_GBBM2::m_OS_startblk_str, &unused, __LINE__, _BBFileName);
  SFValueGetPrivate(BBMgr_GBBM2::m_OS_numblks_str, &unused, __LINE__, _BBFileName);
  GbbmUnlockedPost();

  u32 location = 0;
  SFValueGetPrivate(m_LPCB_location_str, &location, __LINE__, _BBFileName);
  char line[80];
  switch (location) {
    case 0: std::snprintf(line, sizeof line, "m_LPCB_Location=0, Next block after UPCB#2"); break;
    case 1: std::snprintf(line, sizeof line, "m_LPCB_Location=1, Last block of device image"); break;
    case 2: std::snprintf(line, sizeof line, "m_LPCB_Location=2, Last block of device image (DLL handle)"); break;
    default:
      std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2", static_cast<int>(location));
      break;
  }
  m_flashapi_p->EvtLogPost(line);
  m_LPCB_Location = location == 1 ? 1 : 0;
  if (m_LPCB_Location == 1 && m_extra_p == nullptr) {
    m_extra_p = static_cast<u8*>(rtos::heap_alloc(m_page_sz_bytes));
    if (m_extra_p == nullptr) GbbmRaise(553, __LINE__, "No enough memory allocated\n");
  }

  GbbmAreasCheck();
  GbbmBlocksSelect(m_user_blocks, ControlBlocks());
}

u32 BBMgr_GBBM2_UPCB::NumBlocksReadGet() { return m_user_blocks + ControlBlocks(); }

u8* BBMgr_GBBM2_UPCB::WindowPlace(u32 blk, u32 page, const ImagePageInfo& info, u64* offset) {
  const u64 image_bytes = static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
  *offset = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
  if (*offset >= image_bytes || page >= m_pages_per_blk) GbbmRaise(40, __LINE__, nullptr);
  if (info.beg_data_p == nullptr || info.end_data_p == nullptr || info.end_data_p < info.beg_data_p) return nullptr;
  const u64 window = static_cast<u64>(info.end_data_p - info.beg_data_p) + 1;
  const u64 start = static_cast<u64>(info.data_offset_hi) << 32 | info.data_offset_lo;
  if (*offset < start || *offset - start > window || window - (*offset - start) < m_page_sz_bytes) return nullptr;
  return info.beg_data_p + (*offset - start);
}

// A page outside the window is delivered into the scheme's own page: the host's image
// memory ends with the window.
void BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  u64 offset = 0;
  u8* p = WindowPlace(blk, page, info, &offset);
  if (p == nullptr) {
    p = m_extra_p;
    if (p == nullptr || m_flashapi_p->ImageBufGet(offset, &p, m_page_sz_bytes) < m_page_sz_bytes)
      GbbmRaise(40, __LINE__, nullptr);
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
}

u8* BBMgr_GBBM2_UPCB::GbbmImagePage(u32 blk, u32 page, ImagePageInfo& info) {
  if (m_LPCB_Location != 1 || blk != m_user_blocks + 2) return BBGbbmCore::GbbmImagePage(blk, page, info);
  DATA_MODE_E mode;
  u8* data[MAX_SOCKET_NUM] = {};
  PageDataGetExtra(m_dev_blocks - 1, page, mode, data, info);
  return data[0];
}

// The locked control block's pages read back to where the image holds them; a place
// outside the request's window cannot be handed to the host, so the read is refused.
void BBMgr_GBBM2_UPCB::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (m_LPCB_Location != 1 || blk != m_user_blocks + 2) return BadBlockMgr::PageDataGetRead(blk, page, out, info);
  u64 offset = 0;
  out = WindowPlace(m_dev_blocks - 1, page, info, &offset);
  if (out == nullptr) GbbmRaise(40, __LINE__, nullptr);
}
