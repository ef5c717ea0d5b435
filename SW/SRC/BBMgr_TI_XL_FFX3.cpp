// TI X-Loader and FFX3.0 scheme (identifier 141).
#include "BBMgr_TI_XL_FFX3.h"

#include <cstdio>

BB_SCHEME_REGISTER(BBMgr_TI_XL_FFX3, 141, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3");

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() {
  DtorTrace("BBMgr_TI_XL_FFX3: dtor\n");
  for (u32*& map : m_dwBlockMap) {
    if (map != nullptr) m_flashapi_p->MemFree(map);
    map = nullptr;
  }
}

void BBMgr_TI_XL_FFX3::Initialize() {
  BadBlockMgr::Initialize();
  m_dwImage1Start = 0;
  m_dwImage2Start = 53;
  m_dwFSStart = 165;
  m_dwImage1Size = 52;
  m_dwImage2Size = 56;
  m_flashapi_p->SFValueGet(m_szImage1Start, &m_dwImage1Start);
  m_flashapi_p->SFValueGet(m_szImage2Start, &m_dwImage2Start);
  m_flashapi_p->SFValueGet(m_szFSStart, &m_dwFSStart);
  m_flashapi_p->SFValueGet(m_szImage1Size, &m_dwImage1Size);
  m_flashapi_p->SFValueGet(m_szImage2Size, &m_dwImage2Size);
  char line[128];
  std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_dwImage1Start),
                static_cast<int>(m_dwImage1Size));
  m_flashapi_p->EvtLogPost(line);
  std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", static_cast<int>(m_dwImage2Start),
                static_cast<int>(m_dwImage2Size));
  m_flashapi_p->EvtLogPost(line);
  std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", static_cast<int>(m_dwFSStart));
  m_flashapi_p->EvtLogPost(line);
  if (!(m_dwImage1Start < m_dwImage2Start && m_dwImage2Start < m_dwFSStart))
    Raise(553, __LINE__, _BBFileName, "Image 1 followed by 2 then File System");
  // A code image wider than the gap to the next start would leave a padding that wraps, and
  // a start at or past the device end would fill the maps past their blocks.
  if (static_cast<u64>(m_dwImage1Start) + m_dwImage1Size > m_dwImage2Start) {
    std::snprintf(line, sizeof line, "\"%s\" %u exceeds the gap to the 2nd image start", m_szImage1Size,
                  static_cast<unsigned>(m_dwImage1Size));
    Raise(553, __LINE__, _BBFileName, line);
  }
  if (static_cast<u64>(m_dwImage2Start) + m_dwImage2Size > m_dwFSStart) {
    std::snprintf(line, sizeof line, "\"%s\" %u exceeds the gap to the FS start", m_szImage2Size,
                  static_cast<unsigned>(m_dwImage2Size));
    Raise(553, __LINE__, _BBFileName, line);
  }
  if (m_dwFSStart >= m_dev_blocks) {
    std::snprintf(line, sizeof line, "\"%s\" %u is not inside the device of %u blocks", m_szFSStart,
                  static_cast<unsigned>(m_dwFSStart), static_cast<unsigned>(m_dev_blocks));
    Raise(553, __LINE__, _BBFileName, line);
  }
  m_dwImage1Padding = m_dwImage2Start - m_dwImage1Start - m_dwImage1Size;
  m_dwImage2Padding = m_dwFSStart - m_dwImage2Start - m_dwImage2Size;
  for (u32*& map : m_dwBlockMap) {
    if (map == nullptr) map = static_cast<u32*>(m_flashapi_p->MemAlloc(4 * m_dev_blocks));
    if (map == nullptr) Raise(553, __LINE__, _BBFileName, "Malloc is not successful.");
  }
  for (u32 b = m_dwImage1Start + m_dwImage1Size; b < m_dwImage2Start; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 b = m_dwImage2Start + m_dwImage2Size; b < m_dwFSStart; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  VolumeSetUp(m_blk_bad_max, _BBFileName);
  // The BMP copies follow the data blocks inside the file-system area.
  if (m_dwDataBlocks < m_dwFSStart) {
    std::snprintf(line, sizeof line, "Image blks (%u) leave no data block for the file-system area from block %u",
                  static_cast<unsigned>(m_img_blocks), static_cast<unsigned>(m_dwFSStart));
    Raise(552, __LINE__, _BBFileName, line);
  }
}

bool BBMgr_TI_XL_FFX3::Padding(u32 blk) const {
  return (blk >= m_dwImage1Start + m_dwImage1Size && blk < m_dwImage2Start) ||
         (blk >= m_dwImage2Start + m_dwImage2Size && blk < m_dwFSStart);
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 blk, u32* phys) {
  if (blk >= m_dwFSStart) {
    BBFfxVolume::BlockNumTranslate(blk, phys);
    return;
  }
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
}

// A padding block holds nothing of the image on any socket: it reads back erased.
void BBMgr_TI_XL_FFX3::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  if (Padding(blk)) {
    out = nullptr;
    return;
  }
  BadBlockMgr::PageDataGetRead(blk, page, out, info);
}

void BBMgr_TI_XL_FFX3::MapBlocks() {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    for (u32 b = 0; b < m_dwImage1Start; ++b) map[b] = BBSkipWalk(list, listed, b, 0);
    for (u32 b = m_dwImage1Start; b < m_dwFSStart; ++b) map[b] = 0;
    for (u32 b = m_dwImage1Start; b < m_dwImage1Start + m_dwImage1Size; ++b)
      map[b] = BBSkipWalk(list, listed, b, m_dwImage1Start);
    for (u32 b = m_dwImage2Start; b < m_dwImage2Start + m_dwImage2Size; ++b)
      map[b] = BBSkipWalk(list, listed, b, m_dwImage2Start);
  }
}

bool BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BadBlkTable* list = m_bad_blk_table_p[s];
    const u32 listed = m_bad_blk_listed[s];
    const u32 b1 = BBListedIn(list, listed, 0, m_dwImage2Start);
    const u32 b2 = BBListedIn(list, listed, m_dwImage2Start, m_dwFSStart);
    const int k = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    if (!SocketActive(s)) continue;
    if (b1 > m_dwImage1Padding) {
      stop |= SocketFailPost(s, "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n",
                             static_cast<int>(b1), k);
    } else if (b2 > m_dwImage2Padding) {
      stop |= SocketFailPost(s, "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n",
                             static_cast<int>(b2), k);
    } else if (m_dwImage1Start > 0 && BBSkipWalk(list, listed, m_dwImage1Start - 1, 0) >= m_dwImage1Start) {
      // The front blocks would share blocks with code image 1.
      stop |= SocketFailPost(s, "There are too many bad blocks in front of Image 1 on the device need:%d blocks on DUT%d \n",
                             static_cast<int>(BBListedIn(list, listed, 0, m_dwImage1Start)), k);
    }
  }
  if (stop) return true;
  MapBlocks();
  return BMPBufferGenerate();
}

FFX_BMP_FIELDS BBMgr_TI_XL_FFX3::BmpFields() const {
  const u32 f = m_dev_blocks - m_dwFSStart;
  u16 erase = static_cast<u16>(m_page_size * m_pages_per_blk);
  InsertParityBit(erase, 1, 15);
  return {f - f * 3 / 128, erase, static_cast<u16>(f * 3 / 128)};
}

bool BBMgr_TI_XL_FFX3::MapWalk(int s, u32* table) { return FfxRunWalk(s, table, {m_dwFSStart, true}); }

u32 BBMgr_TI_XL_FFX3::HomeOf(int s, u32 blk) const {
  if (blk >= m_dwFSStart) return BBFfxVolume::HomeOf(s, blk);
  for (u32 b = 0; b < m_dwFSStart; ++b)
    if (!Padding(b) && m_dwBlockMap[s][b] == blk) return b;
  return BB_NO_BLOCK;
}
