// Conformance rows of the partition schemes with table pages.
//
// Skip in partitions with table (183): the table partition from block 4 (its table blocks
// 4 to 11 inside the run's image), the data map from block 12, a free area of 16 blocks, on
// this build's pages (4,096 + 128 bytes) with 64 and with 128 pages a block (the free list
// on page 86 of blocks 10 and 11).
//
// ZQMR (237): the QMP rows' three partitions, block 0 in none of them (its list and status
// pages on block 0), on both 2048 + 64-byte geometries.
//
// MBBS BCH-4 (249): the boot-loader partition [0, 5] with three data blocks in groups of
// three, the skipping partitions [6, 15] (four data blocks) and [16, 119] (100); the table
// copies among the last four blocks; the image is the whole device (the copies are its last
// two blocks).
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
  {
    const std::vector<MbbsPart> parts = {{0, 3, 6}, {6, 4, 10}, {16, 100, 104}};
    rows.push_back({.id = 249,
                    .name = "Multi bad block scheme multi partition style",
                    .file = "BBMgr_MBBS_MPF_BCH4",
                    .listing = "    Multi bad block scheme multi partition style\tID=0xF9  FileName=BBMgr_MBBS_MPF_BCH4 \n",
                    .dtors = {"BBMgr_MBBS_MPF_BCH4", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                    .reference = mbbs_reference(parts),
                    .settings = mbbs_settings(parts),
                    .geometries = {&fixtures::kSmall2k, &fixtures::kX16Mid},
                    .refusal = {553, "This BBM only support large page device."},
                    .exceptions = {{Prop::unmapped_selected,
                                    "the boot-loader area keeps its bad blocks unmapped: their data are left out on that "
                                    "socket by design, with the engine's line for each"},
                                   {Prop::page_buffers, "the table pages are the scheme's own, in host memory"}},
                    .device_image = true});
  }
  return rows;
}

}  // namespace conftest
