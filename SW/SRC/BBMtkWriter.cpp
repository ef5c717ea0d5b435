// The MTK Android writer's skip with one extra block, its marker block and its pages.
#include "BBMtkWriter.h"

#include <cstdio>
#include <cstring>

#include "SFKeys.h"
#include "byteorder.h"
#include "rtos.h"

const char BBMtkWriter::MARK[41] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

namespace {

// "BB: mark position" value that stands for the rule's default position.
constexpr u32 kMarkPosAllOnes = 0x0FFFFFFF;
constexpr u32 kTextBytes = sizeof BBMtkWriter::MARK;  // the text and its zero
constexpr u32 kTextSwapBytes = 42;                     // pairs exchanged on 16-bit devices
constexpr u32 kListEntryBytes = 4;

}  // namespace

void BBMtkWriter::Initialize() {
  const BB_MTK_WRITER_RULE& rule = WriterRule();
  BadBlockMgr::Initialize();
  u32 value = 0;
  if (m_flashapi_p->SFValueGet(kSFKeyBBMarkPosition, &value)) m_BBMarkPos = value == kMarkPosAllOnes ? rule.mark_pos_all_ones : value;
  if (rule.own_marker) GeometryCheck();

  const bool fresh = m_BBList_p[0] == nullptr;
  m_pages.Allocate(*this, rule.own_marker ? 3 : 1, BB_PAGES_FROM_HOST, rule.file, __LINE__);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_BBList_p[s] = m_pages.Page(kListPage, s);
    if (fresh) m_pages.Fill(kListPage, s, 0x00);
  }
  m_MarkerBlock = static_cast<u16>(NumBlocksProgGet() - 1);
  if (rule.own_marker) {
    // The list pages are per socket; the streaming mode takes common pages only.
    m_bVLIncompatible = true;
    m_pages.Fill(kErasedPage, 0, 0xFF);
    // The host asks only for the blocks its image holds: an image that ends before the
    // marker block would leave the device without it.
    ImageReachCheck(m_MarkerBlock, 1, "marker block", __LINE__, rule.file);
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, m_MarkerBlock, true);
    m_flashapi_p->BlockEnableCommit();
  }
  rtos::dbgprintf("%s", rule.init_trace);
}

// What the marker block's pages would write outside their buffers, or a marker number that
// its 16 bits cannot hold.
void BBMtkWriter::GeometryCheck() {
  const BB_MTK_WRITER_RULE& rule = WriterRule();
  char msg[160];
  if (static_cast<u64>(m_BBMarkPos) * 2 >= m_spare_sz_bytes) {
    std::snprintf(msg, sizeof msg, "BB: mark position %u lies outside the spare area of %u bytes",
                  static_cast<unsigned>(m_BBMarkPos), static_cast<unsigned>(m_spare_sz_bytes));
    Raise(552, __LINE__, rule.file, msg);
  }
  if (static_cast<u64>(m_blk_bad_max) * kListEntryBytes > m_page_sz_bytes) {
    std::snprintf(msg, sizeof msg, "A list page of %u bytes cannot hold the %u bad blocks allowed",
                  static_cast<unsigned>(m_page_sz_bytes), static_cast<unsigned>(m_blk_bad_max));
    Raise(552, __LINE__, rule.file, msg);
  }
  if (NumBlocksProgGet() - 1 > 0xFFFF) {
    std::snprintf(msg, sizeof msg, "Marker block %u does not fit 16 bits", static_cast<unsigned>(NumBlocksProgGet() - 1));
    Raise(552, __LINE__, rule.file, msg);
  }
}

void BBMtkWriter::TextPageBuild() {
  u8* page = m_pages.Page(kTextPage, 0);
  std::memset(page, 0xFF, m_page_sz_bytes);
  std::memcpy(page, MARK, kTextBytes);
  page[m_mainarea_sz_bytes + 2 * m_BBMarkPos] = 0x00;
  if (m_data_width == 16) SwapBuff(page, kTextSwapBytes);
  DeviceOrder(page);
}

// The pages are laid out as the device holds them with the job's byte swap off; with it on
// the hardware exchanges the bytes of every word, so the page is exchanged first and the
// device holds the same words either way.
void BBMtkWriter::DeviceOrder(u8* page) {
  if (m_data_width == 16 && !GeneratedPageSwaps()) SwapBuff(page, m_page_sz_bytes);
}

u32 BBMtkWriter::NumBlocksProgGet() { return SkipNumBlocks() + 1; }

void BBMtkWriter::BlockNumTranslate(u32 blk, u32* phys, u32 start) {
  const BB_MTK_WRITER_RULE& rule = WriterRule();
  if (rule.own_marker && blk == m_MarkerBlock) {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dev_blocks - 1;
    return;
  }
  // The skip copy's extra block keeps its place past the device on a socket that its
  // power-up failed for it; every other block raises on any socket.
  const bool extra = !rule.own_marker && blk == NumBlocksProgGet() - 1;
  SkipTranslate(blk, phys, start, !extra, __LINE__, rule.file);
}

void BBMtkWriter::SwapBuff(u8* buf, u32 n) {
  for (u32 i = 0; i + 1 < n; i += 2) {
    const u8 t = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = t;
  }
}

void BBMtkWriter::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  const BB_MTK_WRITER_RULE& rule = WriterRule();
  // The extra block lies behind the image's m_img_blocks.
  ImagePageGet(blk, page, mode, data, info, __LINE__, rule.file, NumBlocksProgGet());
  if (!rule.own_marker || blk != m_MarkerBlock) return;
  const u32 last = m_pages_per_blk - 1;
  u8* common = nullptr;
  if (page == 0 || page == 1 || page + 4 == m_pages_per_blk || page + 2 == m_pages_per_blk) {
    TextPageBuild();
    common = m_pages.Page(kTextPage, 0);
  } else if (page == last) {
    if (!m_bSetBBTable) return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      u8* list = m_BBList_p[s];
      std::memset(list, 0x00, m_page_sz_bytes);
      // The set-up refused an allowance the page cannot hold, and the framework cut the
      // lists to it.
      const u32 n = m_bad_blk_listed[s] < m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
      for (u32 i = 0; i < n; ++i) put_be32(list + kListEntryBytes * i, m_bad_blk_table_p[s][i].blk_num);
      DeviceOrder(list);
    }
    m_pages.DataGet(kListPage, mode, data);
    return;
  } else {
    common = m_pages.Page(kErasedPage, 0);
  }
  mode = DATA_MODE_COMMON;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = common;
}

bool BBMtkWriter::BadBlocksReadNotify() {
  const BB_MTK_WRITER_RULE& rule = WriterRule();
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (rule.mark_trace) rtos::dbgprintf("MARK = %s\n", MARK);
  m_bSetBBTable = true;
  rtos::dbgprintf("m_bSetBBTable = %d\n", m_bSetBBTable ? 1 : 0);
  if (stop) return true;
  return rule.own_marker ? MarkerBlockCheck() : ExtraBlockCheck();
}

// The marker block is the last block of every socket: a socket on which it is bad, or on
// which an image block's skip reaches it, cannot hold both.
bool BBMtkWriter::MarkerBlockCheck() {
  const u32 last = m_dev_blocks - 1;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    if (!SocketActive(s)) continue;
    const u32 host = SocketNumChange(static_cast<u32>(s) + 1);
    if (BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], last, last + 1) != 0) {
      stop = SocketFailPost(s, "Marker block %u is bad on Skt%u", static_cast<unsigned>(last), static_cast<unsigned>(host));
      continue;
    }
    if (m_MarkerBlock == 0) continue;
    const u32 reach = BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], m_MarkerBlock - 1u, 0);
    if (reach >= last) {
      stop = SocketFailPost(s, "Image block %u reaches the marker block %u on Skt%u", static_cast<unsigned>(m_MarkerBlock - 1u),
                            static_cast<unsigned>(last), static_cast<unsigned>(host));
    }
  }
  return stop;
}

// The extra block's skip past the device fails its socket alone.
bool BBMtkWriter::ExtraBlockCheck() {
  const u32 extra = NumBlocksProgGet() - 1;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    if (!SocketActive(s)) continue;
    if (BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], extra, 0) < m_dev_blocks) continue;
    stop = SocketFailPost(s, "Image block %u lies beyond the device on Skt%u", static_cast<unsigned>(extra),
                          static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)));
  }
  return stop;
}
