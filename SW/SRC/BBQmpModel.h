// The QMP partition model: sixteen partitions from the numbered keys "QMP Partition %d
// Start", "... End" and "... Length" (device blocks; a Start of 0xFFFFFFFF marks a slot
// unused), and per socket a block map in which the k-th image block of a partition lands
// on the k-th good block from its Start; the blocks behind a partition's data are its
// reserve. Every QMP scheme class is built on it:
//
//   BBQmpMaps       the block maps and the table of every QMP model, the translation and
//                   the block count
//   BBQmpModel      the members every QMP scheme holds (under the names later schemes use:
//                   m_dwPartitionStart ... m_dwBlockMap), the map of every power-up and the
//                   generic set-up (every block out of the selection, the data blocks back in)
//   BBQmpGapModel   the same with m_dwPartitionGap and the set-up of the gap schemes (the
//                   selection cut gap by gap from the last partition to the first)
//   BBQmpRule<Derived, Model>
//                   the operations that depend on the scheme's own data, taken from
//                   Derived::kQmpRule (file, keys, line, table, page sizes, gap rule):
//                   Initialize, BadBlocksReadNotify, HasSpecialBBmark and MapBlocks
//
//   class BBMgr_X : public BBQmpRule<BBMgr_X, BBQmpGapModel> {
//    public:
//     BB_SCHEME_CLASS(BBMgr_X, BBQmpRule<BBMgr_X, BBQmpGapModel>);
//     static constexpr BB_QMP_RULE kQmpRule{"BBMgr_X", BB_QMP_KEYS, "Not enough ...", ...};
//   };
//
// None of these classes prints a destructor line; BBQmpMaps's destructor gives the maps and
// the table back to the host. A class derived from a scheme class keeps that scheme's
// rule.
#pragma once

#include "BBMgr_Qualcomm.h"
#include "BBPartitions.h"

// Main areas on which a scheme hands its special-mark table to the engine.
enum class BB_QMP_MARK_PAGES {
  small,  // at most 512 main words
  all,
  large,  // more than 512 main words
};

// The special-mark table a scheme builds once, in its first Initialize.
enum class BB_QMP_TABLE {
  fixed_seven,       // 9 entries: c, 0, 0, 0, 0, c, 15, 0, 0 (c = 3 on x8, 1 on x16)
  keys_spare_bytes,  // one entry per spare byte, mark-key codes; main areas of 512, 2048 or
                     // 4096 bytes only
  keys_by_main,      // 16, 64 or 224 entries for main areas of 512, 2048 or 4096 bytes,
                     // mark-key codes
  keys_64,           // 64 entries, mark-key codes
  infineon_55,       // 55 entries: x8 3 at 0, 52 and 53; x16 1 at 0, 26 and 27; 15 behind
};

struct BB_QMP_RULE {
  const char* file;        // source file that the errors name
  BB_PARTITION_KEYS keys;  // the partitions' key texts
  const char* short_line;  // event-log line of a partition short of blocks (index, host socket)
  BB_QMP_MARK_PAGES mark_pages;
  BB_QMP_TABLE table;
  BB_GAP_RULE gaps = {/*commit_each=*/true};  // the gap schemes' selection
};

// What every QMP model keeps besides its partitions: the block maps, the special-mark
// table, the translation through the maps (BBPartitionMaps) and the block count.
class BBQmpMaps : public BBPartitionMaps<BBMgr_Qualcomm> {
 public:
  using BBPartitionMaps<BBMgr_Qualcomm>::BBPartitionMaps;
  using BBPartitionMaps<BBMgr_Qualcomm>::BlockNumTranslate;

  // The whole device is the image's address space.
  /* 2 */ u32 NumBlocksProgGet() override;
};

class BBQmpModel : public BBQmpMaps {
 public:
  using BBQmpMaps::BBQmpMaps;
  using BBQmpMaps::BlockNumTranslate;

  static constexpr u32 kPartitions = 16;

  bool IsPartitionUsed(u32 p) const { return m_dwPartitionStart[p] != BB_PARTITION_UNUSED; }

  u32 m_dwPartitionStart[kPartitions] = {};
  u32 m_dwPartitionEnd[kPartitions] = {};
  u32 m_dwPartitionLength[kPartitions] = {};
  u32 m_dwPartitionSize[kPartitions] = {};
  u32 m_dwBadBlksInPartition[MAX_SOCKET_NUM][kPartitions] = {};

 protected:
  BB_PARTITION_TABLE Partitions();

  // The generic set-up: the framework's, the keys, every block out of the selection, then
  // per used partition the Start and Length checks and its data blocks back in; the maps;
  // the table.
  void QmpInitialize(const BB_QMP_RULE& r);
  // The generic set-up's selection: every block out, then per used partition the Start and
  // Length checks, the refusal of data without room, and its data blocks back in.
  void QmpSelectData(const BB_QMP_RULE& r);
  // The framework's failing rules, then the maps; true when the host answered that the job
  // ends, to one of the framework's reports or to a partition's.
  bool QmpBadBlocksReadNotify(const BB_QMP_RULE& r);
  // Every socket's map (active or not): all entries BB_NO_BLOCK, then each used partition
  // by BBPartitionSkipMap. True as soon as the host answers that the job ends.
  bool QmpMapBlocks(const BB_QMP_RULE& r);
  bool QmpHasSpecialBBmark(const BB_QMP_RULE& r) const;
  // Builds the special-mark table when there is none yet (the mark keys are read then).
  void QmpTableBuild(const BB_QMP_RULE& r);
};

class BBQmpGapModel : public BBQmpModel {
 public:
  using BBQmpModel::BBQmpModel;
  using BBQmpModel::BlockNumTranslate;

  u32 m_dwPartitionGap[kPartitions] = {};  // blocks the set-up took out in front of each slot

 protected:
  // The gap schemes' set-up: QmpKeysRead, then QmpSelectionBuild.
  void QmpInitialize(const BB_QMP_RULE& r);
  // The framework's set-up, the keys with their End check, and the refusal of a partition
  // whose data has no room in it.
  void QmpKeysRead(const BB_QMP_RULE& r);
  // The gaps out of the selection, the maps, the table.
  void QmpSelectionBuild(const BB_QMP_RULE& r);
};

template <class Derived, class Model>
class BBQmpRule : public Model {
 public:
  using Model::Model;
  using Model::BlockNumTranslate;

  /* 0 */ void Initialize() override { this->QmpInitialize(Derived::kQmpRule); }
  /* 11 */ bool BadBlocksReadNotify() override { return this->QmpBadBlocksReadNotify(Derived::kQmpRule); }
  /* 19 */ bool HasSpecialBBmark() override { return this->QmpHasSpecialBBmark(Derived::kQmpRule); }

  bool MapBlocks() { return this->QmpMapBlocks(Derived::kQmpRule); }
};
