// Conformance rows of the Monahans relocation-table, boot-ROM and FlashFX 3.3 replacement-table schemes.
// The NR-table schemes take 64-byte spare areas only (2,048 + 64-byte pages on either bus);
// each row's reserve differs, so that the run meets the scheme's own failure for more bad
// blocks than the reserve holds (R below the allowed count) as well as reserves above it.
#pragma once

#include "ref_monahans.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> monahans_rows() {
  const std::vector<const Geometry*> large = {&fixtures::kSmall2k, &fixtures::kX16Mid};
  const Refusal small_spare{553, "Only Large page devices supportted by this BBM now"};
  const Exception own_pages{Prop::page_buffers, "the table page is each socket's own, in host memory"};
  return {
  {.id = 108,
   .name = "Monahans BBM",
   .file = "BBMgr_Monahans",
   .listing = "    Monahans BBM                  \tID=0x6C  FileName=BBMgr_Monahans      \n",
   .dtors = {"BBMgr_Monahans", "BadBlockMgr"},
   .reference = nr_table_reference({false, nrref::Code::six_byte}, 16),
   .settings = {{"MON: Number of Reserved blocks", 16u}, {"Spare area", 1u},
                {"MON: Force filling FF to reserved bad block tables", 1u}},
   .geometries = large,
   .refusal = small_spare,
   .exceptions = {own_pages}},
  };
}

}  // namespace conftest
