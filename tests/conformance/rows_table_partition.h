// Conformance rows of the partition schemes with table pages.
//
// Skip in partitions with table (183): the table partition from block 4 (its table blocks
// 4 to 11 inside the run's image), the data map from block 12, a free area of 16 blocks, on
// this build's pages (4,096 + 128 bytes) with 64 and with 128 pages a block (the free list
// on page 86 of blocks 10 and 11).
#pragma once

#include "ref_table_partition.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> table_partition_rows() {
  std::vector<SchemeRow> rows;
  rows.push_back({.id = 183,
                  .name = "Skip in Partitions with Table",
                  .file = "BBMgr_Skip_Partition_Table",
                  .listing = "    Skip in Partitions with Table \tID=0xB7  FileName=BBMgr_Skip_Partition_Table\n",
                  .dtors = {"BBMgr_Skip_Partition_Table", "BadBlockMgr"},
                  .reference = spwt_reference(),
                  .geometries = {&fixtures::kBuild256, &fixtures::kBuild128p},
                  .refusal = {552, nullptr},
                  .exceptions = {{Prop::page_buffers, "the table pages are the scheme's own copies of the image's, in host memory"},
                                 {Prop::unmapped_selected,
                                  "the table partition's image blocks behind its length are its reserve, programmed up to the "
                                  "free area: where bad pairs push them past the device they have no block, and the engine "
                                  "leaves them out with its line"}},
                  .geometry_settings = spwt_settings});
  return rows;
}

}  // namespace conftest
