// Per-socket page images of the schemes: their memory, their codes and their byte order.
#include "BBPageImages.h"

#include <cstring>

#include "LM_Phapi.h"
#include "rtos.h"

namespace {

const char* const kFile = "BBPageImages";

}  // namespace

BBPageImages::~BBPageImages() {
  if (m_pages == nullptr) return;
  if (m_source == BB_PAGES_FROM_HOST) {
    m_api->MemFree(m_pages);
  } else if (m_source == BB_PAGES_FROM_HEAP) {
    rtos::heap_free(m_pages);
  }
  m_pages = nullptr;
}

void BBPageImages::Allocate(BadBlockMgr& owner, u32 kinds, BB_PAGE_SOURCE_E source, const char* file, u16 line,
                            const char* no_memory) {
  if (m_pages != nullptr) return;
  const u64 bytes = static_cast<u64>(kinds) * MAX_SOCKET_NUM * owner.m_page_sz_bytes;
  void* p = nullptr;
  if (source == BB_PAGES_IN_WORK_SPACE) {
    const u32 size = owner.m_flashapi_p->WorkSpaceGet(&p);
    if (p == nullptr || bytes == 0 || bytes > size) {
      LM_Phapi::HostExceptionThrow(owner.m_flashapi_p, 545, line, file, "Work Space not large enough, check Database !!!");
      return;
    }
  } else if (bytes != 0 && bytes <= 0xFFFFFFFFu) {
    // A size the allocators cannot be asked for is memory there is not.
    p = source == BB_PAGES_FROM_HOST ? owner.m_flashapi_p->MemAlloc(static_cast<u32>(bytes))
                                     : rtos::heap_alloc(static_cast<std::size_t>(bytes));
  }
  if (p == nullptr) {
    LM_Phapi::HostExceptionThrow(owner.m_flashapi_p, 553, line, file,
                                 no_memory != nullptr ? no_memory : "No enough memory allocated\n");
    return;
  }
  m_owner = &owner;
  m_api = owner.m_flashapi_p;
  m_pages = static_cast<u8*>(p);
  m_source = source;
  m_kinds = kinds;
  m_page_bytes = owner.m_page_sz_bytes;
  m_main_bytes = owner.m_mainarea_sz_bytes;
  std::memset(m_pages, 0xFF, static_cast<std::size_t>(bytes));
}

u8* BBPageImages::Page(u32 kind, int s) const {
  if (kind >= m_kinds || s < 0 || s >= MAX_SOCKET_NUM) {
    ExcErrorMsg(32, __LINE__, kFile, "assert failed: kind < Kinds() && s < MAX_SOCKET_NUM");
    return nullptr;
  }
  return m_pages + (static_cast<std::size_t>(kind) * MAX_SOCKET_NUM + static_cast<std::size_t>(s)) * m_page_bytes;
}

u8* BBPageImages::Spare(u32 kind, int s) const {
  u8* page = Page(kind, s);
  return page != nullptr ? page + m_main_bytes : nullptr;
}

void BBPageImages::Fill(u32 kind, int s, u8 value) {
  if (u8* page = Page(kind, s)) std::memset(page, value, m_page_bytes);
}

void BBPageImages::ImageCopy(u32 kind, u32 blk, u32 page, ImagePageInfo& info) {
  if (Page(kind, 0) == nullptr) return;
  BadBlockMgr::DATA_MODE_E mode;
  u8* image[MAX_SOCKET_NUM] = {};
  m_owner->BadBlockMgr::PageDataGet(blk, page, mode, image, info);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Page(kind, s), image[0], m_page_bytes);
}

void BBPageImages::CodesPlace(u32 kind, int s, const BB_PAGE_CODE* codes, u32 n) {
  u8* page = Page(kind, s);
  if (page == nullptr) return;
  for (u32 i = 0; i < n; ++i) {
    const BB_PAGE_CODE& c = codes[i];
    const u64 data_end = static_cast<u64>(c.data) + c.data_length;
    const u64 code_end = static_cast<u64>(c.at) + c.length;
    const bool apart = code_end <= c.data || c.at >= data_end;
    if (data_end > m_page_bytes || code_end > m_page_bytes || !apart || c.code == nullptr) {
      ExcErrorMsg(32, __LINE__, kFile, "assert failed: code and its data inside the page and apart");
      return;
    }
    c.code(page + c.data, c.data_length, page + c.at);
  }
}

void BBPageImages::Finish(u32 kind, int s, const BB_PAGE_CODE* codes, u32 n, BB_CODE_ORDER_E order) {
  u8* page = Page(kind, s);
  if (page == nullptr) return;
  if (order == BB_CODES_BEFORE_ORDER) CodesPlace(kind, s, codes, n);
  m_owner->GeneratedPageOrder(page, m_page_bytes);
  if (order == BB_CODES_AFTER_ORDER) CodesPlace(kind, s, codes, n);
}

void BBPageImages::DataGet(u32 kind, BadBlockMgr::DATA_MODE_E& mode, u8** data) const {
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Page(kind, s);
}
