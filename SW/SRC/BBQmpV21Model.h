// The QMP v2.1 partition model: the QMP partition model with the number of partitions a
// job setting ("QMP Max Partitions", partitions numbered from 0 in their keys), an image
// that begins with a header of whole blocks that is not written ("QMP Data Offset", in bus
// words: partition p's data is image blocks Start + DOB to Start + DOB + Length - 1, DOB
// the header's blocks) and a 64-entry special-mark table with the mark position of
// "BB Mark position".
//
//   BBQmpV21Model          the members (partition arrays of N entries from the general
//                          heap, N and the data offset; the maps and the 64-code table of
//                          BBQmpMaps), set-up, map of every power-up
//   BBQmpV21Rule<Derived>  Initialize, BadBlocksReadNotify and MapBlocks with
//                          Derived::kV21Rule, the scheme's own variant
#pragma once

#include "BBQmpModel.h"

inline constexpr const char* kSFKeyQMPMaxPartitions = "QMP Max Partitions";
inline constexpr const char* kSFKeyQMPDataOffset = "QMP Data Offset";
inline constexpr const char* kSFKeyQMPBBMarkPosition = "BB Mark position";

// What tells one v2.1 scheme from another.
struct BB_QMP_V21_RULE {
  const char* file;            // source file that the errors name
  bool signed_reserve;         // the reserve check compares count - reserve as a signed value
  bool first_block_for_block;  // partition 0 is written block for block (image block k on
                               // block k - DOB, Start to End - 1), bad blocks left out, with
                               // no reserve check
  bool whole_list;             // the walk skips every listed block from Start - DOB on
  u32 required_good;           // a block that must be good on every socket (BB_NO_BLOCK: none)
  u32 x16_mark_unit;           // bytes of "BB Mark position" per spare word on x16 devices
};

class BBQmpV21Model : public BBQmpMaps {
 public:
  using BBQmpMaps::BBQmpMaps;
  using BBQmpMaps::BlockNumTranslate;
  // Gives the partition arrays back to the heap.
  ~BBQmpV21Model() override;

  static constexpr u32 kSpecialBBmarkEntries = 64;

  /* 19 */ bool HasSpecialBBmark() override;

  bool IsPartitionUsed(u32 p) const { return m_dwPartitionStart[p] != BB_PARTITION_UNUSED; }

  // Partition arrays of m_dwMaxPartitions entries (general heap); null until Initialize.
  u32* m_dwPartitionStart = nullptr;
  u32* m_dwPartitionEnd = nullptr;
  u32* m_dwPartitionLength = nullptr;
  u32* m_dwPartitionSize = nullptr;
  u32* m_dwBadBlksInPartition[MAX_SOCKET_NUM] = {};
  u32 m_dwMaxPartitions = 0;
  u32 m_dwDataOffset = 0;        // "QMP Data Offset", bus words
  u32 m_dwDataOffsetBlocks = 0;  // DOB

 protected:
  void V21Initialize(const BB_QMP_V21_RULE& r);
  bool V21BadBlocksReadNotify(const BB_QMP_V21_RULE& r);
  bool V21MapBlocks(const BB_QMP_V21_RULE& r);

 private:
  BB_PARTITION_TABLE Partitions();
  void ArraysFree();
  void TableBuild(const BB_QMP_V21_RULE& r);
};

template <class Derived>
class BBQmpV21Rule : public BBQmpV21Model {
 public:
  using BBQmpV21Model::BBQmpV21Model;
  using BBQmpV21Model::BlockNumTranslate;

  /* 0 */ void Initialize() override { V21Initialize(Derived::kV21Rule); }
  /* 11 */ bool BadBlocksReadNotify() override { return V21BadBlocksReadNotify(Derived::kV21Rule); }

  bool MapBlocks() { return V21MapBlocks(Derived::kV21Rule); }
};
