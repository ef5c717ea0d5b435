// Datalight FlashFX Pro 3.3 (identifier 206).
#include "BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstring>

#include "ReflectedCrc32.h"
#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgrDatalight_v33, 206, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33");

namespace {

bool Listed(const BadBlockMgr::BadBlkTable* list, u32 n, s64 b) {
  for (u32 i = 0; i < n; ++i)
    if (list[i].blk_num == b) return true;
  return false;
}

// Lowers v by one for every listed block equal to it, pass after pass, until a pass finds
// none; answers whether it was lowered.
bool LowerPastListed(const BadBlockMgr::BadBlkTable* list, u32 n, s64& v) {
  bool lowered = false;
  for (bool found = true; found;) {
    found = false;
    for (u32 i = 0; i < n; ++i) {
      if (list[i].blk_num != v) continue;
      --v;
      found = lowered = true;
    }
  }
  return lowered;
}

}  // namespace

BBMgrDatalight_v33::~BBMgrDatalight_v33() {
  DtorTrace("BBMgrDatalight_v33: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    rtos::heap_free(m_HeaderBuf_p[s]);
    rtos::heap_free(m_PageBuf_p[s]);
    m_HeaderBuf_p[s] = nullptr;
    m_PageBuf_p[s] = nullptr;
  }
}

const char* BBMgrDatalight_v33::FileName() const { return _BBFileName; }

void BBMgrDatalight_v33::Initialize() {
  u32 max = static_cast<u32>(static_cast<u64>(m_dev_blocks) * 24 / 1024);
  u32 v = 0;
  if (m_flashapi_p->SFValueGet("BB: max allowed", &v) && v < m_dev_blocks) max = v;
  m_blk_bad_max = max;
  m_ReservedAreaBlocks = max + 2;
  rtos::dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);
  m_dwSerialNumber = 0;
  if (m_flashapi_p->SFValueGet("Serial Number", &v)) m_dwSerialNumber = v;
  rtos::dbgprintf("Serial Number = 0x%X\n", m_dwSerialNumber);
  // The table keeps an entry for each of the device's top R blocks, in fewer than 65,536
  // bytes, and in the pages of one block.
  const u64 header = static_cast<u64>(m_ReservedAreaBlocks) * 4 + 48;
  if (m_ReservedAreaBlocks > m_dev_blocks || header >= 0x10000 ||
      header / m_mainarea_sz_bytes + 1 > m_pages_per_blk) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "BB: max allowed of %u gives a BB table of %u entries (%u bytes), more than the device, 65535 "
                  "bytes or a block hold",
                  static_cast<unsigned>(max), static_cast<unsigned>(m_ReservedAreaBlocks), static_cast<unsigned>(header));
    Raise(553, __LINE__, FileName(), line);
  }
  if (m_img_blocks < 2) Raise(552, __LINE__, FileName(), "The BB table's image block needs an image of 2 blocks or more");
  BadBlockMgr::Initialize();
  m_dwHeaderSize = static_cast<u32>(header);
  m_bVLIncompatible = true;  // the table pages are each socket's own
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_HeaderBuf_p[s] == nullptr) m_HeaderBuf_p[s] = static_cast<u8*>(rtos::heap_alloc(m_dwHeaderSize + m_page_buf_sz_bytes));
    if (m_PageBuf_p[s] == nullptr) m_PageBuf_p[s] = static_cast<u8*>(rtos::heap_alloc(m_page_buf_sz_bytes));
    if (m_HeaderBuf_p[s] == nullptr || m_PageBuf_p[s] == nullptr) Raise(553, __LINE__, FileName(), "NO enough memory gotten\n");
    std::memset(m_HeaderBuf_p[s], 0xFF, m_dwHeaderSize + m_page_buf_sz_bytes);
    std::memset(m_PageBuf_p[s], 0xFF, m_page_buf_sz_bytes);
    m_bServed[s] = false;
  }
  const u32 h = HeaderImageBlock();
  ImageReachCheck(h, 1, "BB table block", __LINE__, FileName());
  char line[320];
  if (m_img_blocks < m_dev_blocks) {
    std::snprintf(line, sizeof line,
                  "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d blocks, Please "
                  "note the block#%dth within your data file have to be empty, otherwise this BBM CANNOT work properly!\n",
                  static_cast<int>(m_img_blocks), static_cast<int>(m_dev_blocks), static_cast<int>(h));
    m_flashapi_p->EvtLogPost(line);
  }
  std::snprintf(line, sizeof line,
                "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block reserved area!\n",
                static_cast<int>(m_dev_blocks - max), static_cast<int>(m_dev_blocks - 1));
  m_flashapi_p->EvtLogPost(line);
  for (u32 b = m_dev_blocks - max; b < m_dev_blocks && b < m_img_blocks; ++b) {
    if (b != h) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, h, true);
  m_flashapi_p->BlockEnableCommit();
  m_flashapi_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void BBMgrDatalight_v33::BlockNumTranslate(u32 blk, u32* phys) {
  const bool header = blk == HeaderImageBlock();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = blk;
    if (!m_bServed[s]) continue;
    if (header) {
      phys[s] = m_HeaderPhyBlock[s];
      continue;
    }
    for (u32 j = 0; j < m_bad_blk_listed[s]; ++j) {
      if (m_bad_blk_table_p[s][j].blk_num != blk) continue;
      phys[s] = m_bad_blk_table_p[s][j].repl_blk_num;
      break;
    }
  }
  if (header) {
    rtos::dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", phys[0], phys[1], phys[2],
                    phys[3]);
  }
}

bool BBMgrDatalight_v33::SocketPlan(int s, bool& stop) {
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 n = m_bad_blk_listed[s];
  const s64 d = m_dev_blocks;
  const s64 reserve_low = d - m_blk_bad_max;
  const u32 h = HeaderImageBlock();
  // The lines name the socket as the host numbers it (its index would name another socket,
  // or none).
  const int host = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
  // A block that holds an image block of the job's own data.
  const auto programmed = [&](s64 b) {
    return b < m_img_blocks && b != h && static_cast<u64>(b) < JobImageBlocks() &&
           m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, static_cast<u32>(b));
  };
  s64 next = d - 1;
  if ((LowerPastListed(list, n, next) && next <= reserve_low) || programmed(next)) {
    stop = SocketFailPost(s, "FAILED to found m_HeaderPhyBlockNext at dut%d", host);
    return false;
  }
  s64 header = next - 1;
  if ((LowerPastListed(list, n, header) && header < reserve_low) || header < 0 || programmed(header)) {
    stop = SocketFailPost(s, "FAILED to found m_HeaderPhyBlock at dut%d", host);
    return false;
  }
  m_HeaderPhyBlockNext[s] = static_cast<u32>(next);
  m_HeaderPhyBlock[s] = static_cast<u32>(header);
  // Replacements from the top down; one that leaves the table's blocks or lands on the
  // image's data fails the socket.
  const s64 table_low = d - m_ReservedAreaBlocks;
  s64 candidate = d;
  for (u32 j = 0; j < n; ++j) {
    BadBlkTable& e = m_bad_blk_table_p[s][j];
    if (e.blk_num >= reserve_low) {
      e.repl_blk_num = e.blk_num;
      continue;
    }
    do {
      --candidate;
    } while (candidate >= table_low && (candidate == next || candidate == header || Listed(list, n, candidate)));
    if (candidate < table_low || programmed(candidate)) {
      stop = SocketFailPost(s, "FAILED to found replacement of bad block %d at dut%d", static_cast<int>(e.blk_num), host);
      return false;
    }
    e.repl_blk_num = static_cast<u32>(candidate);
  }
  return true;
}

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) m_bServed[s] = false;
  for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
    // A socket failed before (by the framework's rules among them) is not reported again.
    if (!SocketActive(s)) continue;
    m_bServed[s] = SocketPlan(s, stop);
  }
  if (stop) return true;
  return BMPBufferGenerate();
}

bool BBMgrDatalight_v33::BMPBufferGenerate() {
  const u32 d = m_dev_blocks;
  u32 log2_main = 1;
  while ((1u << log2_main) < m_mainarea_sz_bytes) ++log2_main;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* t = m_HeaderBuf_p[s];
    if (t == nullptr) Raise(553, __LINE__, FileName(), "NO enough memory gotten\n");
    if (!m_bServed[s]) continue;
    std::memset(t, 0xFF, m_dwHeaderSize);
    std::memcpy(t, "dBBM5.00", 8);
    put_le32(t + 8, m_dwSerialNumber);
    put_le32(t + 12, 12);
    put_le16(t + 16, static_cast<u16>(m_pages_per_blk));
    t[18] = static_cast<u8>(log2_main);
    t[19] = 0;
    put_le16(t + 20, static_cast<u16>(m_ReservedAreaBlocks));
    put_le16(t + 22, 0);
    put_le32(t + 24, d - m_ReservedAreaBlocks);
    put_le32(t + 28, m_ReservedAreaBlocks);
    put_le32(t + 32, 1);
    put_le32(t + 36, m_HeaderPhyBlockNext[s] & 0xFFFFFFu);  // 24 bits, then byte 39 = 0
    std::memset(t + 40, 0, 8);
    const auto entry = [&](u32 block, u32 value) { put_le32(t + 48 + 4 * (d - block - 1), value); };
    for (u32 j = 0; j < m_bad_blk_listed[s]; ++j) {
      const BadBlkTable& e = m_bad_blk_table_p[s][j];
      entry(e.repl_blk_num, e.blk_num & 0x0FFFFFFFu);
    }
    entry(m_HeaderPhyBlockNext[s], 0x10000000u | m_HeaderPhyBlockNext[s]);
    entry(m_HeaderPhyBlock[s], 0x10000000u | m_HeaderPhyBlock[s]);
    put_le32(t + 44, ReflectedCrc32(t, m_dwHeaderSize));
    GeneratedPageOrder(t, m_dwHeaderSize);
  }
  return false;
}

void BBMgrDatalight_v33::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (!TablePage(blk, page)) return;
  const u8* image = data[0];
  mode = DATA_MODE_PER_DUT;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!m_bServed[s]) continue;
    std::memcpy(m_PageBuf_p[s], image, m_page_buf_sz_bytes);
    std::memcpy(m_PageBuf_p[s], m_HeaderBuf_p[s] + page * m_mainarea_sz_bytes, m_mainarea_sz_bytes);
    data[s] = m_PageBuf_p[s];
  }
}
