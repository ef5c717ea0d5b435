// Skip bad blocks MLC3 (identifier 139).
#include "BBMgr_Skip_MLC3.h"

#include <cstring>

#include "rtos.h"

// Decides page by page whether image data goes to the device. The constructor fills one page with
// 0xFF, PageLeftOut compares each page it is handed with it, and the destructor frees it.
BB_SCHEME_REGISTER(BBMgr_Skip_MLC3, 139, "Skip bad blocks MLC3", "BBMgr_Skip_MLC3");

BBMgr_Skip_MLC3::BBMgr_Skip_MLC3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                 u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width,
                                 u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                                 u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset)
    : BBBase(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz_words, api, data_width,
             die_avail_start, die_image_start, die_avail_end, die_image_end, dev_avail_size, bb_mark_offset) {
  m_BlankPage_p = static_cast<u8*>(rtos::heap_alloc(m_page_sz_bytes));
  // Without the page nothing could be compared; the pool block goes back with the error.
  if (m_BlankPage_p == nullptr) Raise(553, __LINE__, _BBFileName, "Out of memory");
  std::memset(m_BlankPage_p, 0xFF, m_page_sz_bytes);
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() {
  DtorTrace("BBMgr_Skip_MLC3: dtor\n");
  rtos::heap_free(m_BlankPage_p);
  m_BlankPage_p = nullptr;
}

bool BBMgr_Skip_MLC3::PageLeftOut(u32 blk, u32 page, const u8* data) {
  // The operation is tested first, so outside programming no page is compared.
  if (m_flashapi_p->CurOpInfoGet()[0] != AlgorithmTypes::DEV_OP_PROGRAM) return false;
  // The compare spans main and spare area, so data must have m_page_sz_bytes readable bytes; a
  // page with an erased main area and one spare byte of 0xFE is still programmed.
  if (std::memcmp(data, m_BlankPage_p, m_page_sz_bytes) != 0) return false;
  rtos::dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
  return true;
}
