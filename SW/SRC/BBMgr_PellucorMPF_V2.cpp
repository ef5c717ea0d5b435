// Pellucor multiple partition scheme V2 (identifier 221).
#include "BBMgr_PellucorMPF_V2.h"

BB_SCHEME(BBMgr_PellucorMPF_V2, 221, "Pellucor Multiple Partition V2 style", "BBMgr_PellucorMPF_V2");

namespace {

constexpr const char* kValidPageCntFmt = "QMP Partition %u validpagecnt";

}  // namespace

void BBMgr_PellucorMPF_V2::Initialize() {
  QmpKeysRead(kQmpRule);
  m_dwPartitionNum = 0;
  while (m_dwPartitionNum < kPartitions && IsPartitionUsed(m_dwPartitionNum)) ++m_dwPartitionNum;
  char key[BB_PARTITION_KEY_CHARS];
  for (u32 i = kFirstPartial; i < m_dwPartitionNum; ++i) {
    BBPartitionKey(key, kValidPageCntFmt, kQmpRule.keys, i);
    SFValueGetPrivate(key, &m_dwValidPageCnt[i], __LINE__, _BBFileName);
  }
  QmpSelectionBuild(kQmpRule);
}

void BBMgr_PellucorMPF_V2::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  mode = DATA_MODE_COMMON;
  for (u32 i = kFirstPartial; i < m_dwPartitionNum; ++i) {
    // A partition without data has no last data block (the block before its Start belongs
    // to another partition).
    if (m_dwPartitionLength[i] == 0 || blk != m_dwPartitionStart[i] + m_dwPartitionLength[i] - 1) continue;
    // Valid pages in the last block, 32-bit: a count below the blocks before it wraps, and
    // then no page is left out. Page v itself is still programmed.
    const u32 v = m_dwValidPageCnt[i] - (m_dwPartitionLength[i] - 1) * m_pages_per_blk;
    if (page > v) {
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
      return;
    }
  }
  ImagePageGet(blk, page, mode, data, info, __LINE__, _BBFileName);
}
