// Conformance rows of the partition schemes with two-bit bad-block tables.
//
// U-Boot (184): three QMP partitions as the QMP rows have them, the last one ending four
// blocks below the device's end ([14, 123], 100 data blocks and a reserve of 10), so that
// no data block reaches the last four blocks, which carry the tables and make a socket
// with a bad block there fail; the image is the whole device (the table blocks are its
// last two). "Check BB Marker In DataFile" stays on: the engine judges the generated table
// pages, whose mark byte (page byte 2048) stays FF on devices of up to 8,000 blocks.
//
// Linux table (160): three partitions, [1, 5] with three data blocks, [7, 9] with two and
// [10, 127] with 100; the table page goes into page 0 of the third partition's data blocks,
// the run's image holding the first two of them. Its marks at spare word 53 leave 8-bit 512 + 16 pages out,
// and a main area of 512 bytes would put the pattern on the marks of spare words 0 and 5.
//
// Mixed style (156): a skip partition [0, 5] with four data blocks, a block-for-block one
// [6, 7], the table partition [8, 9] (style 3, two copies) and a style-2 partition [10, 13]
// whose data are its last two blocks, read through an image of 14 blocks; image blocks 4,
// 5, 10 and 11 are in no partition. A failing socket's line names the host's socket number.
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
                    .geometries = {&fixtures::kSmall2k},
                    .refusal = {552, nullptr},
                    .exceptions = {{Prop::page_buffers, "the table pages and the blank page are the scheme's own"}},
                    .device_image = true,
                    .built_class = "BBMgr_MPF_Uboot"});
  }
  {
    const std::vector<PartitionKeys> parts = {{1, 5, 3}, {7, 9, 2}, {10, 127, 100}};
    const Settings settings = partition_settings(PartitionScheme{}, parts, 16);
    rows.push_back({.id = 160,
                    .name = "Multi-Partition w NFC an BBT",
                    .file = "BBMgr_NFC_GMPF_LinBBT",
                    .listing = "    Multi-Partition w NFC an BBT  \tID=0xA0  FileName=BBMgr_NFC_GMPF_LinBBT\n",
                    .dtors = {"BBMgr_NFC_GMPF_LinBBT", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                    .reference = linux_bbt_reference(settings),
                    .settings = settings,
                    .geometries = {&fixtures::kBuild256, &fixtures::kSmall2k, &fixtures::kX16Mid},
                    .exceptions = {{Prop::page_buffers, "the table pages are the scheme's own, in host memory"}},
                    .refusals = {{&fixtures::kSmall512,
                                  {552, "Special bad block mark position 53 lies outside the spare area (16 bus words)"}},
                                 {&fixtures::kX16Small, {552, "Linux table page needs a main area of 528 bytes (this one: 512)"}}}});
  }
  {
    const std::vector<MixedPart> parts = {{0, 5, 4, 1}, {6, 7, 2, 0}, {8, 9, 2, 3}, {10, 13, 2, 2}};
    rows.push_back({.id = 156,
                    .name = "Mixed style Multiple Partition",
                    .file = "BBMgr_MixedStyleMPF",
                    .listing = "    Mixed style Multiple Partition\tID=0x9C  FileName=BBMgr_MixedStyleMPF \n",
                    .dtors = {"BBMgr_MixedStyleMPF", "BadBlockMgr"},
                    .reference = mixed_reference(parts),
                    .settings = mixed_settings(parts),
                    .exceptions = {{Prop::maps_avoid_bad,
                                    "style 0 is written block for block: a bad block's translation is the block itself, "
                                    "and its data are written nowhere on that socket"},
                                   {Prop::page_buffers, "the table pages and the swap page are the scheme's own"}},
                    // The table page's signature fills spare bytes 2 to 5 of its first sector, over
                    // the mark byte 5 of an 8-bit small page: such a job names spare byte 0, which
                    // the table page keeps as the image has it, as its mark.
                    .geometry_settings = [](const Geometry& g) {
                      Settings k;
                      if (g.bus_width == 8 && g.main_bytes == 512) k["BB: mark position"] = 0u;
                      return k;
                    },
                    .own_image_blocks = 2});
  }
  return rows;
}

}  // namespace conftest
