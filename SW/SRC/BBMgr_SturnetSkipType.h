// Mixed style multiple partition: a packed image in two fixed partitions. The boot
// partition is device blocks 0 to 7, of which the first four good ones carry image blocks
// 0 to 3; the file-system partition runs from device block 8 to the device's last block,
// and image block 4 + k lands on its k-th good block. Each partition allows a number of bad
// blocks: 4 in the boot partition; in the file-system partition the tail t = device blocks
// - 8 - L behind its L data blocks when t < 20, otherwise the framework's maximum. A socket
// fails when a partition's bad blocks exceed its allowance, or when they would push the
// file-system data past the device (an allowance above the tail).
#pragma once

#include "BBMgr_Skip.h"
#include "BBPartitions.h"

class BBMgr_SturnetSkipType : public BBPartitionMaps<BBMgr_Skip> {
 public:
  BB_SCHEME_CLASS(BBMgr_SturnetSkipType, BBPartitionMaps<BBMgr_Skip>);
  BBMgr_SturnetSkipType(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  // min(image blocks, device blocks).
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  static constexpr const char* kShortLine = "Not enough blocks in partition %d on skt %d \n";

  // Index 0: the boot partition, 1: the file-system partition.
  u32 m_dwPartitionStart[2] = {};
  u32 m_dwPartitionEnd[2] = {};
  u32 m_dwPartitionLength[2] = {};
  u32 m_dwPartitionMaxBB[2] = {};
  u32 m_dwBadBlksInPartition[MAX_SOCKET_NUM][2] = {};
};
