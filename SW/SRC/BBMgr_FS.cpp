// File System style (identifier 11).
#include "BBMgr_FS.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "byteorder.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgrFS, 11, "File System style", "BBMgr_FS");

BBMgrFS::~BBMgrFS() {
  DtorTrace("BBMgrFS: dtor\n");
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_FSMap_p[s] != nullptr) m_flashapi_p->MemFree(m_FSMap_p[s]);
    if (m_FSMapPage0_p[s] != nullptr) m_flashapi_p->MemFree(m_FSMapPage0_p[s]);
    m_FSMap_p[s] = nullptr;
    m_FSMapPage0_p[s] = nullptr;
  }
}

void BBMgrFS::Initialize() {
  // Page 0 of block 0 is each socket's own copy of the image page with its map: a stream
  // would not carry it, so a streaming job is refused at set-up.
  m_bVLIncompatible = true;
  m_flashapi_p->EvtLogPost("No image page get.\n");
  m_usRBABlkAmount = m_blk_bad_max;
  BadBlockMgr::Initialize();
  m_dwPageBytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;

  // The map page takes (page bytes - 8) / 4 entries, one per listed bad block: a maximum
  // beyond that would write past the page. Entries keep the low 16 bits of a block number
  // and a reader stops at 0xFFFF, so a device of 65,536 blocks or more cannot be mapped.
  const u32 capacity = m_dwPageBytes >= kMapAt ? (m_dwPageBytes - kMapAt) / kEntryBytes : 0;
  char msg[160];
  if (m_usRBABlkAmount > capacity) {
    std::snprintf(msg, sizeof msg,
                  "FS map page of %u bytes holds %u entries: \"BB: max allowed\" %u does not fit",
                  static_cast<unsigned>(m_dwPageBytes), static_cast<unsigned>(capacity),
                  static_cast<unsigned>(m_usRBABlkAmount));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  if (m_dev_blocks > 0xFFFF) {
    std::snprintf(msg, sizeof msg, "FS map entries hold 16-bit block numbers: a device of %u blocks does not fit",
                  static_cast<unsigned>(m_dev_blocks));
    Raise(552, __LINE__, _BBFileName, msg);
  }

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_FSMap_p[s] == nullptr) {
      m_FSMap_p[s] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dwPageBytes));
      if (m_FSMap_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, "Allocation of FS map Failed.");
      std::memset(m_FSMap_p[s], 0xFF, m_dwPageBytes);
    }
    if (m_FSMapPage0_p[s] == nullptr) {
      m_FSMapPage0_p[s] = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dwPageBytes));
      if (m_FSMapPage0_p[s] == nullptr) Raise(553, __LINE__, _BBFileName, "Allocation of FS map page 0 Failed.");
    }
  }

  // Block 0 carries the map: it is the required-good area, whatever the keys said.
  m_needed_good_blk_start = 0;
  m_needed_good_blk_size = 1;
  for (u32& listed : m_bad_blk_listed) listed = 0;

  m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
  std::snprintf(msg, sizeof msg, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(m_usRBAStartNo),
                static_cast<int>(m_usRBABlkAmount));
  m_flashapi_p->EvtLogPost(msg);
  m_flashapi_p->EvtLogPost("m_usUBAStartNo=0");

  if (m_img_blocks > m_dev_blocks) Raise(553, __LINE__, _BBFileName, "Image blks exceed device blks");
  if (m_dev_blocks == 0) Raise(553, __LINE__, _BBFileName, "UBA area exceeds device size.");
  if (m_usRBAStartNo + m_usRBABlkAmount > m_dev_blocks) Raise(553, __LINE__, _BBFileName, "RBA area exceeds device size.");
  // A reserve as large as the device (or larger, where the start wraps) leaves no user area.
  if (m_usRBAStartNo == 0 || m_usRBABlkAmount >= m_dev_blocks)
    Raise(553, __LINE__, _BBFileName, "UBA start block is in RBA area.");

  // In 64 bits: a device of 4 GiB or more would wrap to a smaller maximum.
  const u64 max_bytes = static_cast<u64>(m_dwPageBytes) * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
  std::snprintf(msg, sizeof msg, "Max user data size = %" PRIu64 " bytes", max_bytes);
  m_flashapi_p->EvtLogPost(msg);
  UserDataSizeCheck(max_bytes);
}

u32 BBMgrFS::NumBlocksProgGet() {
  const u32 user = m_dev_blocks - m_usRBABlkAmount;
  return m_img_blocks < user ? m_img_blocks : user;
}

u32 BBMgrFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrFS::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = blk;
    const BadBlkTable* list = m_bad_blk_table_p[s];
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      if (list[i].blk_num != blk) continue;
      phys[s] = list[i].repl_blk_num;
      break;
    }
  }
}

bool BBMgrFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate() {
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    // Also a socket failed before: its map is built all the same.
    if (BBListedIn(list, listed, 0, 1) != 0) {
      char line[64];
      std::snprintf(line, sizeof line, "Block 0 for map table is bad on DUT%d.", s + 1);
      m_flashapi_p->EvtLogPost(line);
      if (!m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << s), 0, 0)) stop = true;
    }

    // The k-th listed bad block gets the k-th good block of the reserved area: the skip
    // count grows by every listed block met at the next candidate. Bad blocks inside the
    // area are listed too and take their numbers after those of the user area.
    u32 skip = 0;
    for (u32 k = 0; k < listed; ++k) {
      const u32 candidate = m_usRBAStartNo + k;
      for (u32 i = 0; i < listed; ++i)
        if (list[i].blk_num == candidate + skip) ++skip;
      list[k].repl_blk_num = candidate + skip;
    }

    u8* map = m_FSMap_p[s];
    std::memset(map + kMapAt, 0xFF, m_dwPageBytes - kMapAt);
    for (u32 k = 0; k < listed; ++k) {
      u8* entry = map + kMapAt + kEntryBytes * k;
      put_le16(entry, static_cast<u16>(list[k].blk_num));
      put_le16(entry + 2, static_cast<u16>(list[k].repl_blk_num));
    }
    // The image's own first 8 bytes keep the host's layout; the map from byte 8 on follows
    // the byte-order rule of generated pages.
    GeneratedPageOrder(map + kMapAt, m_dwPageBytes - kMapAt);
  }
  return stop;
}

void BBMgrFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (blk != 0 || page != 0) return;
  mode = DATA_MODE_PER_DUT;
  const u8* image = data[0];
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    std::memcpy(m_FSMapPage0_p[s], image, m_dwPageBytes);
    std::memcpy(m_FSMapPage0_p[s] + kMapAt, m_FSMap_p[s] + kMapAt, m_dwPageBytes - kMapAt);
    data[s] = m_FSMapPage0_p[s];
  }
}

// The image position of the page: the map page is not put in its place on reading.
void BBMgrFS::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
}
