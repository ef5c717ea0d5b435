// One row per registered scheme, gathered from the families' row files (rows_<family>.h,
// each a function answering its schemes' rows in the format of scheme_row.h). A scheme in
// SW/SRC/BBSchemeList.h without a row fails the run (rows_test.cpp). A new family adds its
// header below and its function to the list in scheme_rows().
#pragma once

#include "rows_framework.h"
#include "rows_skip_misc.h"
#include "rows_skip_lists.h"
#include "rows_gbbm.h"
#include "rows_gbbm2.h"
#include "rows_qmp.h"
#include "rows_smp.h"
#include "rows_fsmap.h"
#include "rows_imx_nfc.h"
#include "rows_monahans.h"
#include "rows_monahans_ffx.h"
#include "rows_mtk.h"
#include "rows_mtk_qrv.h"
#include "rows_mtk_v310.h"
#include "rows_imx_boot.h"
#include "rows_bbt_partition.h"
#include "rows_table_partition.h"
#include "rows_reserve_tables.h"
#include "rows_fs_areas.h"
#include "rows_fs_pages.h"
#include "rows_fs_regions.h"
#include "scheme_row.h"

namespace conftest {

// All rows, family by family.
inline const std::vector<SchemeRow>& scheme_rows() {
  static const std::vector<SchemeRow> rows = [] {
    std::vector<SchemeRow> all;
    std::vector<SchemeRow> (*const families[])() = {
        &framework_rows, &skip_lists_rows, &skip_misc_rows, &gbbm_rows, &gbbm2_rows, &qmp_rows, &smp_rows,
        &fsmap_rows,
        &imx_nfc_rows,
        &monahans_rows,
        &monahans_ffx_rows,
        &mtk_rows,
        &mtk_qrv_rows,
        &mtk_v310_rows,
        &imx_boot_rows,
        &bbt_partition_rows,
        &table_partition_rows,
        &reserve_tables_rows,
        &fs_areas_rows,
        &fs_pages_rows,
        &fs_regions_rows,
    };
    for (auto family : families) {
      std::vector<SchemeRow> part = family();
      all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return all;
  }();
  return rows;
}

// The row of a scheme, or null.
inline const SchemeRow* row_of(u32 id) {
  for (const SchemeRow& row : scheme_rows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

}  // namespace conftest
