// Conformance rows of the partition schemes with two-bit bad-block tables.
//
// U-Boot (184): three QMP partitions as the QMP rows have them, the last one ending four
// blocks below the device's end ([14, 123], 100 data blocks and a reserve of 10), so that
// no data block reaches the last four blocks, which carry the tables and make a socket
// with a bad block there fail; the image is the whole device (the table blocks are its
// last two). "Check BB Marker In DataFile" stays on: the engine judges the generated table
// pages, whose mark byte (page byte 2048) stays FF on devices of up to 8,000 blocks.
#pragma once

#include "ref_bbt_partition.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> bbt_partition_rows() {
  std::vector<SchemeRow> rows;
  {
    const std::vector<PartitionKeys> parts = {{1, 5, 3}, {7, 11, 3}, {14, 123, 100}};
    Settings settings = partition_settings(PartitionScheme{}, parts, 16);
    settings["Check BB Marker In DataFile"] = 1u;
    rows.push_back({.id = 184,
                    .name = "Multiple Partition Uboot",
                    .file = "BBMgr_MPF_Uboot",
                    .listing = "    Multiple Partition Uboot      \tID=0xB8  FileName=BBMgr_MPF_Uboot     \n",
                    .dtors = {"BBMgr_GenericMPF", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                    .reference = uboot_reference(settings),
                    .settings = settings,
                    .geometries = {&fixtures::kSmall2k, &fixtures::kPages128},
                    .refusal = {552, nullptr},
                    .exceptions = {{Prop::page_buffers, "the table pages and the blank page are the scheme's own"}},
                    .device_image = true,
                    .built_class = "BBMgr_MPF_Uboot"});
  }
  return rows;
}

}  // namespace conftest
