// Conformance rows of the SMP partition schemes and the other partition schemes of their
// family. Their layouts fit every accepted geometry and meet the run's bad-block sets on
// their edges: the SMP keys (pages, so they follow the geometry) give [1, 5] and [7, 11]
// with three data blocks and a reserve of two, then [14, 127] with 100 data blocks (the
// replicated boot block's scheme: a boot partition [1, 4], then [6, 10] and [13, 127]); the
// special range of 215 is the pair (8, 9) and the reserve tail's pair (10, 11); the EFS
// schemes keep boot/code blocks 0 to 3 with a padding of five blocks below the FS start
// block 9 (43: blocks 0 to 4 and a padding of two below block 7); the three-partition scheme has boot code [0, 4) and tokens [4, 8) with a
// reserve tail of one block each.
#pragma once

#include "ref_smp.h"
#include "scheme_row.h"

namespace conftest {

namespace smp_rows_detail {

inline const std::vector<SmpBlocks> kSmpThree = {{1, 5, 3}, {7, 11, 3}, {14, 127, 100}};
inline const std::vector<SmpBlocks> kSmpBoot = {{1, 4, 2}, {6, 10, 3}, {13, 127, 100}};

inline SchemeRow smp_row(u32 id, const char* name, const char* file, const char* listing, const char* cls, SmpScheme v,
                         const std::vector<SmpBlocks>& parts, Settings settings = {}) {
  const auto keys = [parts, settings](const Geometry& g) {
    Settings all = smp_settings(g, parts);
    all.insert(settings.begin(), settings.end());
    return all;
  };
  SchemeRow r{.id = id,
              .name = name,
              .file = file,
              .listing = listing,
              .dtors = {cls, "BBMgr_Skip", "BadBlockMgr"},
              .reference = smp_reference(v, keys),
              .settings = settings};
  r.geometry_settings = [parts](const Geometry& g) { return smp_settings(g, parts); };
  return r;
}

// The byte-addressed partitions of 213 in whole blocks (and a remainder) of the geometry.
inline Settings mtd_settings(const Geometry& g) {
  const u32 b = g.main_bytes * g.pages_per_block;
  return {{"Partition 0 Physical Start", 0u},       {"Partition 0 Data Size", 3 * b},
          {"Partition 1 Physical Start", 6 * b},   {"Partition 1 Data Size", 2 * b + b / 2},
          {"Partition 3 Physical Start", 20 * b},  {"Partition 3 Data Size", 4 * b + 100},
          {"Partition 4 Data Size", 3 * b}};
}

}  // namespace smp_rows_detail

inline std::vector<SchemeRow> smp_rows() {
  using namespace smp_rows_detail;
  std::vector<SchemeRow> rows;
  rows.push_back(smp_row(66, "Skip with Partition style", "BBMgr_Skip_Partition",
                         "    Skip with Partition style     \tID=0x42  FileName=BBMgr_Skip_Partition\n", "BBMgr_SkipMPF", {},
                         kSmpThree));
  rows.push_back(smp_row(120, "Skip with Partition style", "BBMgr_Skip_Partition_OMAP_boot",
                         "    Skip with Partition style     \tID=0x78  FileName=BBMgr_Skip_Partition_OMAP_boot\n",
                         "BBMgr_SkipMPF_OMAP", {.first = SmpScheme::First::boot_copy}, kSmpBoot));
  rows.push_back(smp_row(149, "Skip with Partition style", "BBMgr_Skip_Partition_NO_OMAP_boot",
                         "    Skip with Partition style     \tID=0x95  FileName=BBMgr_Skip_Partition_NO_OMAP_boot\n",
                         "BBMgr_SkipMPF_No_OMAP", {.first = SmpScheme::First::keeps_selection}, kSmpThree));
  rows.push_back(smp_row(215, "Skip with Partition V21 style", "BBMgr_Skip_Partition_V21",
                         "    Skip with Partition V21 style \tID=0xD7  FileName=BBMgr_Skip_Partition_V21\n",
                         "BBMgr_SkipMPF_V21", {.swp = true}, kSmpThree,
                         {{"SWP: Special Range Start Block", 8u}, {"SWP: Special Range End Block", 11u}}));

  const Settings efs = {{"EFS: Device Start block", 9u}, {"EFS: Image Start block", 6u}, {"EFS: Boot/Code Partition Size", 4u}};
  rows.push_back({.id = 9,
                  .name = "Qualcomm MSM6100 EFS style",
                  .file = "BBMgr_QualcommEFS",
                  .listing = "    Qualcomm MSM6100 EFS style    \tID=0x 9  FileName=BBMgr_QualcommEFS   \n",
                  .dtors = {"BBMgr_QualcommEFS", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                  .reference = efs_reference(EfsScheme::msm6100),
                  .settings = efs});
  rows.push_back({.id = 56,
                  .name = "Qualcomm MSM6280 EFS style",
                  .file = "BBMgr_Qualcomm6280EFS",
                  .listing = "    Qualcomm MSM6280 EFS style    \tID=0x38  FileName=BBMgr_Qualcomm6280EFS\n",
                  .dtors = {"BBMgr_Qualcomm6280EFS", "BBMgr_QualcommEFS", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                  .reference = efs_reference(EfsScheme::msm6280),
                  .settings = efs});
  rows.push_back({.id = 43,
                  .name = "Qualcomm MSM EFS Skip",
                  .file = "BBMgr_QualcommSkipEFS",
                  .listing = "    Qualcomm MSM EFS Skip         \tID=0x2B  FileName=BBMgr_QualcommSkipEFS\n",
                  .dtors = {"BBMgr_QualcommSkipEFS", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                  .reference = efs_reference(EfsScheme::skip),
                  // The FS start on block 7 behind a padding of two: the run of 5 to 7 on one
                  // socket puts a bad block on the FS start, one more than the padding takes.
                  .settings = {{"EFS: Device Start block", 7u},
                               {"EFS: Image Start block", 6u},
                               {"EFS: Boot/Code Partition Size", 5u}}});
  rows.push_back({.id = 93,
                  .name = "Cindral MultiPartition",
                  .file = "BBMgr_Cindral_MultiPartition",
                  .listing = "    Cindral MultiPartition        \tID=0x5D  FileName=BBMgr_Cindral_MultiPartition\n",
                  .dtors = {"BBMgr_CindralMP", "BadBlockMgr"},
                  .reference = cindral_reference(),
                  .settings = {{"CMP: BootCode Parition MaxBB", 1u},
                               {"CMP: Tokens Parition MaxBB", 1u},
                               {"CMP: Tokens Parition Physical Block starts", 4u},
                               {"CMP: OS Image Parition Physical Block starts", 8u}}});
  rows.push_back({.id = 203,
                  .name = "Mixed style Multiple Partition",
                  .file = "BBMgr_SturnetSkipType",
                  .listing = "    Mixed style Multiple Partition\tID=0xCB  FileName=BBMgr_SturnetSkipType\n",
                  .dtors = {"BBMgr_SturnetSkipType", "BBMgr_Skip", "BadBlockMgr"},
                  .reference = sturnet_reference()});
  {
    SchemeRow r{.id = 213,
                .name = "MTK_MTD_MP",
                .file = "BBMgr_MTK_MTD_MP",
                .listing = "    MTK_MTD_MP                    \tID=0xD5  FileName=BBMgr_MTK_MTD_MP    \n",
                .dtors = {"BBMgr_MTK_MTD_MP", "BadBlockMgr"},
                .reference = mtd_reference(&mtd_settings)};
    r.geometry_settings = &mtd_settings;
    rows.push_back(r);
  }
  {
    // Kind 1 [1, 4] with three data blocks, kind 2 [5, 8], kind 3 [10, 14] with a reserve of
    // two and [16, 127] with one of twelve.
    const Settings mbbs = {{"ALG_MBBS: Partition 0 Start", 1u},   {"ALG_MBBS: Partition 0 Length", 3u},
                           {"ALG_MBBS: Partition 0 Size", 4u},    {"ALG_MBBS: Partition 1 Start", 5u},
                           {"ALG_MBBS: Partition 1 Length", 4u},  {"ALG_MBBS: Partition 1 Size", 4u},
                           {"ALG_MBBS: Partition 2 Start", 10u},  {"ALG_MBBS: Partition 2 Length", 3u},
                           {"ALG_MBBS: Partition 2 Size", 5u},    {"ALG_MBBS: Partition 3 Start", 16u},
                           {"ALG_MBBS: Partition 3 Length", 100u}, {"ALG_MBBS: Partition 3 Size", 112u}};
    rows.push_back({.id = 243,
                    .name = "Multi bad block scheme multi partition style",
                    .file = "BBMgr_MBBS_MPF",
                    .listing = "    Multi bad block scheme multi partition style\tID=0xF3  FileName=BBMgr_MBBS_MPF      \n",
                    .dtors = {"BBMgr_MBBS_MPF", "BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
                    .reference = mbbs_reference(mbbs),
                    .settings = mbbs,
                    .exceptions = {{Prop::unmapped_selected,
                                    "kinds 1 and 2 keep every image block on its own block: the data of a bad block (or "
                                    "of a pair with one) has no other place, and the engine leaves it out with its "
                                    "event-log line"}}});
  }
  {
    const Settings ecc = {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}};
    SchemeRow r{.id = 259,
                .name = "Skip with mixed ECC",
                .file = "BBMgr_Skip_MixedECC",
                .listing = "    Skip with mixed ECC           \tID=0x103  FileName=BBMgr_Skip_MixedECC \n",
                .dtors = {"BBMgr_Skip_MixedECC", "BadBlockMgr"},
                .reference = mixed_ecc_reference(ecc),
                .settings = ecc};
    // The OS-image partition ends at block 900: the default geometries' devices are smaller,
    // and the mapping's assertion stops their power-up.
    r.geometries = {&fixtures::kSmall512x1024};
    r.refusal = {32, "assert failed: endPart<m_dev_blocks", /*at_power_up=*/true};
    rows.push_back(r);
  }
  return rows;
}

}  // namespace conftest
