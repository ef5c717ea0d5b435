// Multiple partition skip for MLC (identifier 153).
#include "BBMgr_SkipMPF_MLC.h"

#include <cstring>

#include "rtos.h"

// Serves the image's pages, but while programming it replaces any page equal to an all-0xFF
// reference page with null data pointers for every socket. The reference page is built once with
// the object and freed in the destructor.
BB_SCHEME_REGISTER(BBMgr_SkipMPF_MLC, 153, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC");

BBMgr_SkipMPF_MLC::~BBMgr_SkipMPF_MLC() {
  DtorTrace("BBMgr_SkipMPF_MLC: dtor\n");
  rtos::heap_free(m_BlankPage_p);
  m_BlankPage_p = nullptr;
}

u8* BBMgr_SkipMPF_MLC::BlankPageBuild() {
  u8* page = static_cast<u8*>(rtos::heap_alloc(m_page_sz_bytes));
  if (page == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Out of memory");
  std::memset(page, 0xFF, m_page_sz_bytes);
  return page;
}

void BBMgr_SkipMPF_MLC::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  mode = DATA_MODE_COMMON;
  if (m_flashapi_p->CurOpInfoGet()[0] != AlgorithmTypes::DEV_OP_PROGRAM) return;
  // The compare covers main and spare bytes together, so a single spare byte other than 0xFF keeps
  // the page in programming.
  if (std::memcmp(data[0], m_BlankPage_p, m_page_sz_bytes) != 0) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
  rtos::dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(blk), static_cast<int>(page));
}
