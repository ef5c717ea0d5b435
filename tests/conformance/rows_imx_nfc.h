// Conformance rows of the i.MX NAND-controller table partition schemes. Their partitions
// follow the geometry: [1, 5] and [7, 11] with three data blocks and a reserve of two, then
// the table partition [dev - 16, dev - 1] with three selected blocks (the two table blocks
// and dev - 3, which stays on itself; 252 selects dev - 16 to dev - 14 too, and its four
// top blocks), unused slots with Start and End 0xFFFFFFFF. The run's
// set with the last block bad moves both tables down; the set with the top blocks bad
// fails the socket whose block dev - 3 is bad.
#pragma once

#include "ref_imx_nfc.h"
#include "scheme_row.h"

namespace conftest {

namespace imx_rows_detail {

inline Settings imx_partitions(const Geometry& g) {
  const PartitionScheme ps{};
  Settings s = partition_settings(ps, {{1, 5, 3}, {7, 11, 3}, {g.blocks - 16, g.blocks - 1, 3}}, 16);
  for (u32 p = 4; p <= 16; ++p) s["QMP Partition " + std::to_string(p) + " End"] = 0xFFFFFFFFu;
  return s;
}

inline const Exception kOwnPageBuffers{Prop::page_buffers,
                                       "the table pages are built in the scheme's page buffers of host memory"};

inline SchemeRow table_row(u32 id, const char* name, const char* file, const char* listing, const ImxNfcScheme& sc) {
  return {.id = id,
          .name = name,
          .file = file,
          .listing = listing,
          .dtors = {"BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
          .reference = imx_nfc_reference(sc),
          .geometries = {&fixtures::kBuild256, &fixtures::kSmall2k, &fixtures::kX16Mid},
          .refusal = {552, "Two-bit table page does not fit a page of 528 bytes (2112 needed)"},
          .exceptions = {kOwnPageBuffers},
          .geometry_settings = imx_partitions,
          .device_image = true,
          .built_class = file};
}

}  // namespace imx_rows_detail

inline std::vector<SchemeRow> imx_nfc_rows() {
  using namespace imx_rows_detail;
  std::vector<SchemeRow> rows;
  rows.push_back(table_row(220, "Generic MPF NFC BBT ECC", "BBMgr_GMPF_NFC_IMX35_BBT",
                           "    Generic MPF NFC BBT ECC       \tID=0xDC  FileName=BBMgr_GMPF_NFC_IMX35_BBT\n", {}));
  rows.push_back(table_row(234, "MPF MECC", "BBMgr_MPF_MECC",
                           "    MPF MECC                      \tID=0xEA  FileName=BBMgr_MPF_MECC      \n",
                           {.code = imxtest::Code::mecc}));
  rows.push_back(table_row(252, "Generic MPF NFC IMX25 BBT", "BBMgr_GMPF_NFC_IMX25_BBT",
                           "    Generic MPF NFC IMX25 BBT     \tID=0xFC  FileName=BBMgr_GMPF_NFC_IMX25_BBT\n",
                           {.short_line = "Not enough blocks in part %d on DUT%d \n",
                            .too_many_line = "Too many bad (%d) blocks in part %d on DUT%d",
                            .four_top = true}));
  {
    // The image holds the template page "Bbt0" 01 FF at the start of its last block. Main
    // areas of 2,048 words or more only (the table's pattern at P = main words / 4 >= 512).
    SchemeRow r = table_row(173, "Generic MPF NFC_IMX_ECC & BBT", "BBMgr_GMPF_NFC_IMX_ECC_BBT",
                            "    Generic MPF NFC_IMX_ECC & BBT \tID=0xAD  FileName=BBMgr_GMPF_NFC_IMX_ECC_BBT\n",
                            {.imx31 = true});
    r.geometries = {&fixtures::kBuild256, &fixtures::kSmall2k};
    r.refusal = {552, nullptr};
    r.image_edit = imx31_template;
    rows.push_back(r);
  }
  {
    // Every partition ordinary, the last one too; from block 7 on the device's on-chip ECC
    // writes the spare area.
    SchemeRow r = table_row(257, "MPF IECC", "BBMgr_MPF_IECC",
                            "    MPF IECC                      \tID=0x101  FileName=BBMgr_MPF_IECC      \n",
                            {.tables = false});
    r.settings["Internal ECC Starting Block #"] = 7u;
    r.geometries = {fixtures::kGeometries.begin(), fixtures::kGeometries.end()};
    r.exceptions.clear();
    rows.push_back(r);
  }
  return rows;
}

}  // namespace conftest
