// The list-page schemes' shared operations: counts, placement, the list page and its
// failing rule.
#include "BBListPage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "byteorder.h"

namespace {

constexpr u32 kSignatureBytes = 13;

}  // namespace

BBListPageScheme::~BBListPageScheme() {
  // The pages go back with m_list_pages.
  for (u8*& p : m_list_page_p) p = nullptr;
}

void BBListPageScheme::ListInitialize(const BB_LIST_PAGE_RULE& rule) {
  BadBlockMgr::Initialize();
  m_list_pages.Allocate(*this, 1, BB_PAGES_FROM_HEAP, rule.file, __LINE__);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_list_page_p[s] = m_list_pages.Page(0, s);
  m_dev_blk_offset = 0;
  m_flashapi_p->SFValueGet(m_spec_func_offset, &m_dev_blk_offset);
  m_list_img_blocks = m_img_blocks;
  if (rule.count == BB_LIST_COUNT_IN_IMAGE) {
    const u64 job = JobImageBlocks();
    if (job != 0 && job < m_list_img_blocks) m_list_img_blocks = static_cast<u32>(job);
  }
  // With a list block on the device, the longest list must fit its page: an allowance
  // whose list would run past the page buffer is refused here.
  const u64 list_end = rule.entries_at + 2 * static_cast<u64>(m_blk_bad_max);
  if (m_dev_blk_offset == 0 && list_end > m_page_sz_bytes) {
    char msg[120];
    std::snprintf(msg, sizeof msg, "A list of %u bad blocks does not fit the %u-byte list page",
                  static_cast<unsigned>(m_blk_bad_max), static_cast<unsigned>(m_page_sz_bytes));
    Raise(552, __LINE__, rule.file, msg);
  }
  // The list block must be among the blocks the job hands over.
  if (m_dev_blk_offset == 0) ImageReachCheck(ListNumBlocksProg(rule) - 1, 1, "list block", __LINE__, rule.file);
  if (rule.select_list_block) {
    const u32 n = ListNumBlocksProg(rule);
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, n - 1, true);
    m_flashapi_p->BlockEnableSet(BLOCK_OP_ERASE, n - 1, true);
    m_flashapi_p->BlockEnableCommit();
  }
}

u32 BBListPageScheme::ListNumBlocksProg(const BB_LIST_PAGE_RULE& rule) const {
  const u32 x = m_dev_blocks - m_dev_blk_offset - m_blk_bad_max;
  const u32 list = m_dev_blk_offset == 0 ? 1 : 0;
  const u32 img = ListImageBlocks();
  if (rule.count == BB_LIST_COUNT_IN_IMAGE && img < x) return img;
  return std::min(img, x) + list;
}

u32 BBListPageScheme::ListNumBlocksRead() const {
  const u32 x = m_dev_blocks - m_dev_blk_offset - m_blk_bad_max;
  return std::min(ListImageBlocks(), x);
}

void BBListPageScheme::ListTranslate(const BB_LIST_PAGE_RULE& rule, u32 blk, u32* phys) {
  const u32 n = ListNumBlocksProg(rule);
  const u64 good = blk == n - 1 && m_dev_blk_offset == 0 ? 0 : static_cast<u64>(blk) + m_dev_blk_offset + 1;
  // A socket no longer in the job keeps a block beyond the device (it is never addressed)
  // instead of ending the whole operation with error 40.
  SkipTranslate(good > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(good), phys, 0, /*inactive_raise=*/false,
                __LINE__, kSkipRule.file);
}

void BBListPageScheme::ListPageDataGet(const BB_LIST_PAGE_RULE& rule, u32 blk, u32 page, DATA_MODE_E& mode,
                                       u8** data, ImagePageInfo& info) {
  const u32 n = ListNumBlocksProg(rule);
  if (blk > n || page >= m_pages_per_blk) Raise(40, __LINE__, rule.file, nullptr);
  if (blk == n - 1 && m_dev_blk_offset == 0) {
    m_list_pages.DataGet(0, mode, data);
    return;
  }
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

u64 BBListPageScheme::GoodBlocksNeeded(const BB_LIST_PAGE_RULE& rule) const {
  const u64 n = ListNumBlocksProg(rule);
  return m_dev_blk_offset == 0 ? n : n + m_dev_blk_offset + 1;
}

bool BBListPageScheme::ListBadBlocksReadNotify(const BB_LIST_PAGE_RULE& rule) {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  // A socket whose good blocks cannot hold every block the scheme places fails alone; its
  // translation would reach past the device.
  const u64 needed = GoodBlocksNeeded(rule);
  const u16 active = ActiveDUTMaskGet();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const u64 good = m_dev_blocks - std::min<u64>(m_bad_blk_listed[s], m_dev_blocks);
    if ((active & (1u << s)) == 0 || good >= needed) continue;
    if (SocketFailPost(s, "Not enough good blocks on Skt%d, need:%llu good blocks, found:%llu",
                       static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                       static_cast<unsigned long long>(needed), static_cast<unsigned long long>(good)))
      stop = true;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) ListPageBuild(rule, s);
  return stop;
}

void BBListPageScheme::ListPageBuild(const BB_LIST_PAGE_RULE& rule, int s) {
  u8* page = m_list_pages.Page(0, s);
  if (page == nullptr) return;
  const u32 bytes = m_list_pages.PageBytes();
  const u32 n = m_bad_blk_listed[s];
  m_list_pages.Fill(0, s, 0xFF);
  std::memcpy(page, rule.signature, kSignatureBytes);
  page[13] = 0x00;
  page[16] = static_cast<u8>(n + 1);
  page[17] = rule.count_bytes == 2 ? static_cast<u8>((n + 1) >> 8) : 0x00;
  for (u32 at = 18; at < rule.entries_at; ++at) page[at] = 0x00;
  // The allowance was checked against the page at set-up; a list that would still not fit
  // (no list block on the device) stops at the page's end.
  for (u32 i = 0; i < n && rule.entries_at + 2 * static_cast<u64>(i) + 2 <= bytes; ++i)
    put_le16(page + rule.entries_at + 2 * i, static_cast<u16>(m_bad_blk_table_p[s][i].blk_num));
  m_list_pages.Finish(0, s, nullptr, 0);
}
