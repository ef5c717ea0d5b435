// Skip_QJ_BBT_MPF: the two-copy "BBT" table of Skip_QJ_BBT (QjBbtTables.h) over the image
// of up to 16 QMP partitions: partition p's data blocks lie on each socket's good blocks from
// its Start, and only the partitions' data and the two table copies are programmed. The
// image is a picture of the whole device.
#pragma once

#include "BBPartitions.h"
#include "QjBbtTables.h"

class BBMgr_QJ_BBT_MPF : public BBQjBbtCore {
 public:
  BB_SCHEME_CLASS(BBMgr_QJ_BBT_MPF, BBQjBbtCore);
  BBMgr_QJ_BBT_MPF(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;

  static constexpr u32 kPartitions = 16;

  char m_msg[100] = {};
  u32 m_dwPartitionStart[kPartitions] = {};
  u32 m_dwPartitionEnd[kPartitions] = {};
  u32 m_dwPartitionLength[kPartitions] = {};
  u32 m_dwPartitionSize[kPartitions] = {};
  u32 m_dwPartitionAttribute[kPartitions] = {};  // read, not used
  u32 m_dwBadBlksInPartition[MAX_SOCKET_NUM][kPartitions] = {};

 protected:
  bool MapData(int s) override;

 private:
  BB_PARTITION_TABLE Partitions();
};
