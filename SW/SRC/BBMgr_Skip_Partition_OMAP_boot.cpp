// Skip with partition style with a replicated boot block (identifier 120; the display name
// is scheme 66's).
#include "BBMgr_Skip_Partition_OMAP_boot.h"

#include <cstdio>

BB_SCHEME(BBMgr_SkipMPF_OMAP, 120, "Skip with Partition style", "BBMgr_Skip_Partition_OMAP_boot");

void BBMgr_SkipMPF_OMAP::Initialize() {
  // The boot copies come from the work space, not from the request's image data, so the
  // streaming mode cannot program them.
  m_bVLIncompatible = true;
  SmpInitialize(kSmpRule);
  const u64 bytes = static_cast<u64>(m_pages_per_blk) * m_page_sz_bytes;
  void* space = nullptr;
  const u32 size = m_flashapi_p->WorkSpaceGet(&space);
  if (space == nullptr || size < bytes)
    BBRaise(*this, 545, __LINE__, _BBFileName, "Work Space not large enough, check Database !!!");
  m_WorkSpace_p = static_cast<u8*>(space);
  const u32 got = m_flashapi_p->ImageBufGet(0, &m_WorkSpace_p, static_cast<u32>(bytes));
  if (got < bytes) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "The image's first block could not be read: %u of %u bytes", static_cast<unsigned>(got),
                  static_cast<unsigned>(bytes));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
}

void BBMgr_SkipMPF_OMAP::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (m_dwPartitionNum == 0 || blk > m_dwPartitionEnd[0]) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  // The work space holds one block: a page beyond it is refused as the image's own are.
  if (m_WorkSpace_p == nullptr || page >= m_pages_per_blk) BBRaise(*this, 40, __LINE__, _BBFileName, nullptr);
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_WorkSpace_p + static_cast<u64>(page) * m_page_sz_bytes;
}
