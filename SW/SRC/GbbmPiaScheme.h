// The GBBM v2.2 schemes for PIA files and their XSR variant with ADI boot blocks: six
// control blocks per socket as in the v2.2 image format, an XSR partition table from a
// partition list that ends at its first missing key, no EPIA page, block maps of one
// sector, all pages on the heap, and reading that covers the control blocks.
#pragma once

#include "GbbmScheme.h"

class BBGbbmPiaCore : public BBGbbmCore {
 public:
  using BBGbbmCore::BBGbbmCore;

  /* 3 */ u32 NumBlocksReadGet() override;
  /* 6 */ void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) override;

  // The partition list: the four keys of partitions 1, 2, ... up to 31, read until the
  // first missing one, which ends the list (the partition it belongs to is not counted).
  // A list that ends early is posted to the event log. Keys of a 32nd partition are
  // refused (553): the table holds 31.
  void InitializePartInfo();

  // The rule of the PIA-file scheme, naming `file` in its errors.
  static GBBM_RULE Rule(const char* file);

  u32 m_part_count = 0;    // partitions of the list
  u8 m_partition_num = 0;  // entries of the XSR partition table

 protected:
  // The table's entries for a list of `count` partitions.
  virtual u32 PartitionNum(u32 count) const { return count; }
  // The table's records from the list; "Partition Table Format start size" is read when
  // the table has an entry (required: 553 "Missing parameter: %s").
  void GbbmBeforeReplacement() override;
};
