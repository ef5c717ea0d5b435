// The SMP partition model: "SMP Partition Number" partitions from the numbered keys "SMP
// Partition %d Start", "... End" and "... Length", whose values count pages (Start and End
// page numbers rounded down to their blocks, Length rounded up to whole blocks). The image
// is a picture of the whole device: inside each partition its image blocks are laid, in
// order, on the socket's good blocks from Start on, and the blocks behind the data (the
// reserve tail, Gap = Size - Length blocks) absorb the partition's bad blocks. A socket
// fails when a partition holds more bad blocks than its reserve. The schemes on it:
//
//   BBSmpModel              the maps (BBPartitionMaps), the set-up, the map of every
//                           power-up and the special-mark table, from a scheme's BB_SMP_RULE
//   BBSmpPartitions<kSlots> the partition arrays under the names the schemes use
//                           (m_dwPartitionStart ... m_dwPartitionGap), kSlots key slots
//   BBSmpRule<Derived, kSlots>
//                           Initialize, BadBlocksReadNotify, HasSpecialBBmark and MapBlocks
//                           from Derived::kSmpRule
//
//   class BBMgr_X : public BBSmpRule<BBMgr_X, 28> {
//    public:
//     BB_SCHEME_CLASS(BBMgr_X, BBSmpRule<BBMgr_X, 28>);
//     static constexpr BB_SMP_RULE kSmpRule{"BBMgr_X", /*mark_table=*/true, BB_SMP_FIRST::reserve};
//   };
//
// None of these classes prints a destructor line; the maps and the table go back to the
// host with BBPartitionMaps's destructor, the record of partition 1's trimmed tail with
// BBSmpModel's.
//
// Set-up refuses, with 552 and a message naming the key, what the model cannot serve: more
// partitions than the scheme's key slots, an End below its Start, a Length larger than its
// partition and partitions that share blocks (two image blocks would land on one block).
#pragma once

#include "BBMgr_Skip.h"
#include "BBPartitions.h"

// How a scheme treats partition 1 (index 0).
// The blocks outside every partition leave the program selection: by the walk over the
// device with `reserve` (a block before the next partition leaves, a partition is passed
// over from its Start to behind its End), else block by block.
enum class BB_SMP_FIRST : u8 {
  reserve,          // as every other partition: its reserve tail leaves the program selection
  boot_copy,        // the boot partition: every block but its last is selected and carries the
                    // image's first block; its reserve is one block; at least one partition
  keeps_selection,  // its reserve tail keeps the job's selection, but for the tail blocks that
                    // some active socket cannot hold inside the partition (power-up)
};

struct BB_SMP_RULE {
  const char* file;   // source file that the errors name
  bool mark_table;    // a special-mark table of 64 entries from the mark keys
  BB_SMP_FIRST first;
};

class BBSmpModel : public BBPartitionMaps<BBMgr_Skip> {
 public:
  using BBPartitionMaps<BBMgr_Skip>::BBPartitionMaps;
  using BBPartitionMaps<BBMgr_Skip>::BlockNumTranslate;
  ~BBSmpModel() override;

  // The whole device is the image's address space.
  /* 2 */ u32 NumBlocksProgGet() override;

  // The event-log line of a partition short of blocks: its index (from 0) and the host's
  // socket number.
  static constexpr const char* kShortLine = "Not enough blocks in partition %d on DUT%d \n";

 protected:
  // The scheme's partition arrays; t.count is the number of partitions in use.
  struct SmpArrays {
    BB_PARTITION_TABLE t;
    u32 slots;
    u32* gap;
    u32* bad[MAX_SOCKET_NUM];
    u32* num;
  };
  virtual SmpArrays SmpView() = 0;

  // The framework's set-up, then SmpSetUp.
  void SmpInitialize(const BB_SMP_RULE& r);
  // The number of partitions and their keys with the End check, the refusals above, the
  // program selection, the maps and (mark_table) the table.
  void SmpSetUp(const BB_SMP_RULE& r);
  // The framework's failing rules, then the maps; true when the host answered that the job
  // ends, to one of the framework's reports or to a partition's.
  bool SmpBadBlocksReadNotify(const BB_SMP_RULE& r);
  // Every socket's map (active or not): all entries BB_NO_BLOCK, then partition by
  // partition SmpPartitionMap. True as soon as the host answers that the job ends.
  bool SmpMapBlocks(const BB_SMP_RULE& r);
  bool SmpHasSpecialBBmark(const BB_SMP_RULE& r) const;
  // Partition p on socket s: the reserve check with its failure line, then the skip map
  // (BBPartitionSkipMap). A scheme with a walk of its own for a partition overrides it.
  virtual BB_PARTITION_MAP SmpPartitionMap(int s, u32 p, const BB_PARTITION_TABLE& t, const BB_SMP_RULE& r);
  static BB_PARTITION_MAP_RULE SmpMapRule(const BB_SMP_RULE& r) { return {r.file, kShortLine, false}; }

 private:
  void SmpLayoutCheck(const BB_SMP_RULE& r, const BB_PARTITION_TABLE& t);
  void SmpSelectionBuild(const BB_SMP_RULE& r, const SmpArrays& v);
  // keeps_selection: the tail blocks of partition 1 that an active socket cannot hold
  // inside the partition leave the program selection, for this power-up only.
  void SmpFirstTailTrim(const BB_PARTITION_TABLE& t);

  BBSelectionTaken m_FirstTailOff;  // keeps_selection: the tail blocks the last power-up took
};

template <u32 kSlots>
class BBSmpPartitions : public BBSmpModel {
 public:
  using BBSmpModel::BBSmpModel;
  using BBSmpModel::BlockNumTranslate;

  static constexpr u32 kPartitions = kSlots;

  u32 m_dwPartitionStart[kSlots] = {};
  u32 m_dwPartitionEnd[kSlots] = {};
  u32 m_dwPartitionLength[kSlots] = {};
  u32 m_dwPartitionSize[kSlots] = {};
  u32 m_dwBadBlksInPartition[MAX_SOCKET_NUM][kSlots] = {};
  u32 m_dwPartitionNum = 0;
  u32 m_dwPartitionGap[kSlots] = {};

 protected:
  SmpArrays SmpView() override {
    return {{m_dwPartitionStart, m_dwPartitionEnd, m_dwPartitionLength, m_dwPartitionSize, m_dwPartitionNum},
            kSlots,
            m_dwPartitionGap,
            {m_dwBadBlksInPartition[0], m_dwBadBlksInPartition[1], m_dwBadBlksInPartition[2], m_dwBadBlksInPartition[3]},
            &m_dwPartitionNum};
  }
};

template <class Derived, u32 kSlots>
class BBSmpRule : public BBSmpPartitions<kSlots> {
 public:
  using BBSmpPartitions<kSlots>::BBSmpPartitions;
  using BBSmpPartitions<kSlots>::BlockNumTranslate;

  /* 0 */ void Initialize() override { this->SmpInitialize(Derived::kSmpRule); }
  /* 11 */ bool BadBlocksReadNotify() override { return this->SmpBadBlocksReadNotify(Derived::kSmpRule); }
  /* 19 */ bool HasSpecialBBmark() override { return this->SmpHasSpecialBBmark(Derived::kSmpRule); }

  bool MapBlocks() { return this->SmpMapBlocks(Derived::kSmpRule); }
};
