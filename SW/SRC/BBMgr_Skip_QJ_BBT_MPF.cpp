// Skip_QJ_BBT_MPF (identifier 244).
#include "BBMgr_Skip_QJ_BBT_MPF.h"

BB_SCHEME_REGISTER(BBMgr_QJ_BBT_MPF, 244, "Skip_QJ_BBT_MPF", "BBMgr_Skip_QJ_BBT_MPF");

namespace {

// The line of a partition short of blocks names its key number and the host's socket.
constexpr const char* kShortLine = "Not enough blocks in partition %d on DUT%d \n";

}  // namespace

BBMgr_QJ_BBT_MPF::BBMgr_QJ_BBT_MPF(BB_SCHEME_CTOR_PARAMS) : BBQjBbtCore(BB_SCHEME_CTOR_ARGS, {_BBFileName}) {}

BBMgr_QJ_BBT_MPF::~BBMgr_QJ_BBT_MPF() { DtorTrace("BBMgr_QJ_BBT_MPF: dtor\n"); }

BB_PARTITION_TABLE BBMgr_QJ_BBT_MPF::Partitions() {
  return {m_dwPartitionStart, m_dwPartitionEnd, m_dwPartitionLength, m_dwPartitionSize, kPartitions};
}

void BBMgr_QJ_BBT_MPF::Initialize() {
  BadBlockMgr::Initialize();
  const BB_PARTITION_TABLE t = Partitions();
  BBPartitionKeysRead(*this, BB_QMP_KEYS, t, _BBFileName);
  BBPartitionNumberedKeysRead(*this, "QMP Partition %u Attribute", BB_QMP_KEYS, m_dwPartitionAttribute, kPartitions, _BBFileName);
  CoreSetUp(__LINE__);

  // Only the partitions' data and the table copies are programmed.
  const u32 d = m_dev_blocks;
  for (u32 b = 0; b < d; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 p = 0; p < kPartitions; ++p) {
    if (!t.used(p)) continue;
    if (m_dwPartitionStart[p] > d || m_dwPartitionStart[p] >= 0x80000000u)
      Raise(553, __LINE__, _BBFileName, "Partition Start Address is invalid value.");
    if (t.data_end(p) > d) Raise(553, __LINE__, _BBFileName, "Partition Length is invalid value.");
    for (u64 b = m_dwPartitionStart[p]; b < t.data_end(p); ++b)
      m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, static_cast<u32>(b), true);
  }
  TableBlocksSelect();
}

bool BBMgr_QJ_BBT_MPF::MapData(int s) {
  const BB_PARTITION_TABLE t = Partitions();
  const BB_PARTITION_MAP_RULE rule{_BBFileName, kShortLine, /*signed_reserve=*/false, /*line_index_base=*/1};
  for (u32 p = 0; p < kPartitions; ++p) {
    if (!t.used(p)) continue;
    const BB_PARTITION_MAP r = BBPartitionSkipMap(*this, s, p, t, m_BlockMap_p[s], rule);
    m_dwBadBlksInPartition[s][p] = r.bad;
    if (r.stop) return true;
  }
  return false;
}
