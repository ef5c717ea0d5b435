// Conformance rows of the partition schemes with table pages.
//
// Skip in partitions with table (183): the table partition from block 4 (its table blocks
// 4 to 11 inside the run's image), the data map from block 12, a free area of 16 blocks, on
// this build's pages (4,096 + 128 bytes) with 64 and with 128 pages a block (the free list
// on page 86 of blocks 10 and 11).
//
// ZQMR (237): the QMP rows' three partitions, block 0 in none of them (its list and status
// pages on block 0), on both 2048 + 64-byte geometries.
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
  {
    const Settings settings = zqmr_settings({{1, 5, 3}, {7, 11, 3}, {14, 123, 100}});
    rows.push_back({.id = 237,
                    .name = "Skip MPF ZQMR",
                    .file = "BBMgr_Skip_MPF_ZQMR",
                    .listing = "    Skip MPF ZQMR                 \tID=0xED  FileName=BBMgr_Skip_MPF_ZQMR \n",
                    .dtors = {"BBMgr_MPF_ZMQR", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                    .reference = zqmr_reference(settings),
                    .settings = settings,
                    .geometries = {&fixtures::kSmall2k, &fixtures::kX16Mid},
                    .refusal = {552, nullptr}});
  }
  return rows;
}

}  // namespace conftest
