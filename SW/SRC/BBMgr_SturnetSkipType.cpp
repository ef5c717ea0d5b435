// Mixed style multiple partition (identifier 203).
#include "BBMgr_SturnetSkipType.h"

#include <algorithm>
#include <cstdio>

#include "rtos.h"

BB_SCHEME(BBMgr_SturnetSkipType, 203, "Mixed style Multiple Partition", "BBMgr_SturnetSkipType");

namespace {

constexpr const char* kKeyFSLength = "Sturnet FileSystem Partition Length";
constexpr u32 kBootBlocks = 8;  // device blocks 0 to 7
constexpr u32 kBootData = 4;    // image blocks 0 to 3

}  // namespace

BBMgr_SturnetSkipType::BBMgr_SturnetSkipType(BB_SCHEME_CTOR_PARAMS) : BBPartitionMaps<BBMgr_Skip>(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_SturnetSkipType: construct\n");
}

void BBMgr_SturnetSkipType::Initialize() {
  rtos::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
  BadBlockMgr::Initialize();
  u32 length = m_dev_blocks - m_blk_bad_max - kBootBlocks;
  m_flashapi_p->SFValueGet(kKeyFSLength, &length);
  // The selection and the tail below would run outside the device.
  if (m_dev_blocks < kBootBlocks || length > m_dev_blocks - kBootBlocks) {
    char msg[160];
    std::snprintf(msg, sizeof msg, "%s %u exceeds the file-system partition's %u blocks", kKeyFSLength,
                  static_cast<unsigned>(length), static_cast<unsigned>(m_dev_blocks > kBootBlocks ? m_dev_blocks - kBootBlocks : 0));
    BBRaise(*this, 552, __LINE__, _BBFileName, msg);
  }
  m_dwPartitionStart[0] = 0;
  m_dwPartitionEnd[0] = kBootBlocks - 1;
  m_dwPartitionLength[0] = kBootData;
  m_dwPartitionMaxBB[0] = kBootData;
  m_dwPartitionStart[1] = kBootBlocks;
  m_dwPartitionEnd[1] = m_dev_blocks - 1;
  m_dwPartitionLength[1] = length;
  const u32 tail = m_dev_blocks - kBootBlocks - length;
  m_dwPartitionMaxBB[1] = tail < 20 ? tail : m_blk_bad_max;

  for (u32 b = 0; b < length + kBootData; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
  for (u32 b = length + kBootData; b < m_dev_blocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  m_flashapi_p->BlockEnableCommit();
  BBPartitionMapsAlloc(*this, m_dwBlockMap, _BBFileName);
  if (m_dev_word_size == 2) {
    m_flashapi_p->EvtLogPost(
        "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under 16bit "
        "mode.\n");
  }
}

u32 BBMgr_SturnetSkipType::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks); }

bool BBMgr_SturnetSkipType::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_dwBlockMap[0] == nullptr) return false;  // no set-up yet: nothing to map
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u32* map = m_dwBlockMap[s];
    std::fill(map, map + m_dev_blocks, BB_NO_BLOCK);
    for (u32 p = 0; p < 2; ++p) {
      // The file-system partition's image blocks begin 4 blocks below its Start: its map
      // replaces the boot walk's entries of image blocks 4 to 7.
      const u32 first = p == 0 ? m_dwPartitionStart[0] : m_dwPartitionStart[1] - kBootData;
      const BB_SKIP_REGION region{m_dwPartitionStart[p], m_dwPartitionEnd[p] + 1, m_dwPartitionLength[p]};
      const BB_REGION_WALK w = SkipRegionCount(s, region);
      m_dwBadBlksInPartition[s][p] = w.bad;
      if ((w.bad > m_dwPartitionMaxBB[p] || !w.fits) &&
          SocketFailPost(s, kShortLine, static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1))))
        return true;
      SkipRegionMap(s, region, map + first, m_dwPartitionEnd[p] + 1 - first);
    }
  }
  return false;
}
