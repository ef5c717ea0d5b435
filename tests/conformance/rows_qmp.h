// Conformance rows of the QMP partition schemes. Their partitions are row settings: three
// used partitions in the first slots, the others unused, fitting every accepted geometry:
// [1, 5] and [7, 11] with three data blocks and a reserve of two, then [14, 127] with 100
// data blocks and a reserve of 14. The run's bad-block sets put bad blocks on their first
// and last blocks, fill a reserve exactly (a run over [10, 19] leaves [7, 11] with two) and
// exceed it (a run over [1, 10] fails that socket in the first two partitions); blocks 0,
// 6, 12 and 13 and everything behind block 113 stay out of the selection.
#pragma once

#include "ref_partition.h"
#include "scheme_row.h"

namespace conftest {

namespace qmp_rows_detail {

inline const std::vector<PartitionKeys> kThree = {{1, 5, 3}, {7, 11, 3}, {14, 127, 100}};

inline SchemeRow row(u32 id, const char* name, const char* file, const char* listing, const char* first_dtor,
                     const PartitionScheme& ps, Settings settings) {
  SchemeRow r{.id = id,
              .name = name,
              .file = file,
              .listing = listing,
              .dtors = {first_dtor, "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
              .reference = partition_reference(ps, settings),
              .settings = settings};
  return r;
}

inline SchemeRow qmp16(u32 id, const char* name, const char* file, const char* listing, const char* first_dtor,
                       const PartitionScheme& ps = {}) {
  return row(id, name, file, listing, first_dtor, ps, partition_settings(ps, kThree, 16));
}

}  // namespace qmp_rows_detail

inline std::vector<SchemeRow> qmp_rows() {
  using namespace qmp_rows_detail;
  const PartitionScheme skt{.short_line = "Not enough blocks in partition %d on SKT %d \n"};
  std::vector<SchemeRow> rows;

  rows.push_back(qmp16(26, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF",
                       "    Qualcomm Multiple Partition style\tID=0x1A  FileName=BBMgr_QualcommMPF   \n",
                       "BBMgr_QualcommMPF", skt));
  rows.push_back(qmp16(116, "Generic Multiple Partition", "BBMgr_GenericMPF",
                       "    Generic Multiple Partition    \tID=0x74  FileName=BBMgr_GenericMPF    \n", "BBMgr_GenericMPF"));
  // The third partition ends on the device's last block on every geometry, with its reserve
  // of 14 (the others' ends at block 127 leave the top of the 256-block device unselected).
  rows.back().geometry_settings = [](const Geometry& g) {
    return Settings{{"QMP Partition 3 End", g.blocks - 1}, {"QMP Partition 3 Length", g.blocks - 1 - 14 + 1 - 14}};
  };
  rows.push_back(qmp16(114, "X-Loader Skip", "BBMgr_X-Loader_Skip",
                       "    X-Loader Skip                 \tID=0x72  FileName=BBMgr_X-Loader_Skip \n", "BBMgr_GenericMPF"));
  rows.back().built_class = "BBMgr_XLoader_Skip";  // its destructor prints nothing of its own

  {
    // Three slots numbered from 0 behind a header of one block (16,896 bus words: 32 pages of
    // 512 + 16 bytes), two on the 16-bit device of 256 + 8 words; the other geometries' blocks
    // do not divide the header.
    const PartitionScheme v21{.first_number = 0, .slots = 0, .signed_reserve = true, .data_offset = true};
    const std::vector<PartitionKeys> parts = {{1, 6, 3}, {7, 11, 3}, {14, 127, 100}};
    Settings settings = partition_settings(v21, parts, 3);
    settings["QMP Data Offset"] = 16896u;
    SchemeRow r = row(115, "Qualcomm Multiple Partition v2.1", "BBMgr_QualcommMPF_21",
                      "    Qualcomm Multiple Partition v2.1\tID=0x73  FileName=BBMgr_QualcommMPF_21\n",
                      "BBMgr_QualcommMPF_21", v21, settings);
    r.dtors = {"BBMgr_QualcommMPF_21", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"};
    r.geometries = {&fixtures::kSmall512, &fixtures::kX16Small};
    r.refusal = {553, "This algorithm only supports data beginning at a block offset."};
    rows.push_back(r);

    PartitionScheme zt = v21;
    zt.signed_reserve = false;
    zt.zinterra = true;
    SchemeRow z = row(182, "Zinterra V735 0.4", "BBMgr_ZT_V735_04",
                      "    Zinterra V735 0.4             \tID=0xB6  FileName=BBMgr_ZT_V735_04    \n", "BBMgr_ZT_V735_04",
                      zt, settings);
    z.geometries = r.geometries;
    z.refusal = r.refusal;
    z.exceptions = {{Prop::unmapped_selected,
                     "partition 0 is written block for block: the data of a block that is bad there has no other "
                     "place, and the engine leaves it out with its event-log line"}};
    rows.push_back(z);
  }

  rows.push_back(qmp16(105, "Marvell File System", "BBMgr_Marvell",
                       "    Marvell File System           \tID=0x69  FileName=BBMgr_Marvell       \n", "BBMgr_Marvell"));
  {
    SchemeRow r = qmp16(129, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Partition",
                        "    NFC MPF                       \tID=0x81  FileName=BBMgr_NFC_ECC_Multiple_Partition\n",
                        "BBMgr_GenericMPF", PartitionScheme{.fills_bad_blocks = true});
    r.built_class = "BBMgr_NFC_ECC_Multiple_Parition";
    // Its table judges spare byte 53 on 8-bit devices, which a 16-byte spare area lacks.
    r.geometries = {&fixtures::kBuild256, &fixtures::kSmall2k, &fixtures::kX16Small, &fixtures::kX16Mid};
    r.refusal = {552, "Special bad block mark position 53 lies outside the spare area (16 bus words)"};
    rows.push_back(r);
  }
  {
    const PartitionScheme imp{.key_family = "IMP Partition"};
    rows.push_back(row(136, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF",
                       "    Infinion Multiple Partitions style\tID=0x88  FileName=BBMgr_InfinionMPF   \n",
                       "BBMgr_InfinionMPF", imp, partition_settings(imp, kThree, 16)));
  }
  // All-0xFF pages are left unprogrammed; the run's images have none in their blocks.
  rows.push_back(qmp16(153, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC",
                       "    Multiple Parition Skip for MLC\tID=0x99  FileName=BBMgr_SkipMPF_MLC   \n", "BBMgr_SkipMPF_MLC"));
  {
    // Keys and image in the remapped numbering, which maps a device onto itself only from 128
    // MiB of main area on: the fixtures' remapped blocks lie off the device.
    SchemeRow r = qmp16(86, "BroadCom XOR Remapping", "BBMgr_VQ318_Broadcom",
                        "    BroadCom XOR Remapping        \tID=0x56  FileName=BBMgr_VQ318_Broadcom\n",
                        "BBMgr_VQ318_Broadcom", PartitionScheme{.xor_remapped = true});
    r.geometries = {&fixtures::kBuild512};
    rows.push_back(r);
  }
  rows.push_back(qmp16(190, "Pellucor Multiple Partition style", "BBMgr_PellucorMPF",
                       "    Pellucor Multiple Partition style\tID=0xBE  FileName=BBMgr_PellucorMPF   \n",
                       "BBMgr_PellucorMPF"));
  rows.push_back(qmp16(217, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP",
                       "    Qualcomm Multiple Partition style\tID=0xD9  FileName=BBMgr_Skip_MPF_OMAP \n",
                       "BBMgr_Skip_MPF_OMAP", skt));
  rows.push_back(qmp16(219, "QMP with Special BB Mark", "BBMgr_QMPwithSpecialBBM",
                       "    QMP with Special BB Mark      \tID=0xDB  FileName=BBMgr_QMPwithSpecialBBM\n",
                       "BBMgr_QualcommMPF", skt));
  rows.back().built_class = "BBMgr_QMP_spBBM";  // its destructor line is "BBMgr_QMP_spBBM Destruct()"
  {
    // Six partitions; from the fifth on the valid-page counts end the data inside the last
    // data block: 40 pages in two blocks leave 8 pages of block 10 on 32-page devices (and
    // wrap on 64-page ones, where no page is left out), 6343 pages in 100 blocks leave 7
    // pages of block 111 on 64-page devices.
    const PartitionScheme v2{.valid_pages = true};
    const std::vector<PartitionKeys> six = {{1, 2, 1}, {3, 4, 1}, {5, 6, 1}, {7, 8, 1}, {9, 11, 2}, {12, 127, 100}};
    Settings settings = partition_settings(v2, six, 16);
    settings["QMP Partition 5 validpagecnt"] = 40u;
    settings["QMP Partition 6 validpagecnt"] = 6343u;
    rows.push_back(row(221, "Pellucor Multiple Partition V2 style", "BBMgr_PellucorMPF_V2",
                       "    Pellucor Multiple Partition V2 style\tID=0xDD  FileName=BBMgr_PellucorMPF_V2\n",
                       "BBMgr_PellucorMPF_V2", v2, settings));
  }
  rows.push_back(qmp16(231, "QMP with BRCM ECC", "BBMgr_QMPBRCMECC",
                       "    QMP with BRCM ECC             \tID=0xE7  FileName=BBMgr_QMPBRCMECC    \n", "BBMgr_QualcommMPF",
                       skt));
  rows.back().built_class = "BBMgr_QMP_BRCM_ECC";  // its destructor line is "BBMgr_QMP_BRCM_ECC Destruct()"
  return rows;
}

}  // namespace conftest
