// Conformance rows of the file-system schemes with header bitmaps and fixed regions.
#pragma once

#include "ref_fs_regions.h"
#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> fs_regions_rows() {
  const Exception own_pages{Prop::page_buffers, "the header and bitmap pages are the scheme's own per-socket buffers"};
  // Four header copies of which one may be bad, two boot copies (the header still names four)
  // and a boot reserve of four blocks, two partitions: 10-13 with a reserve of four, and 18 to
  // the end of the image with the allowed number.
  const Settings icera = {{"ICERA: Boot Code Copies", 2u},
                          {"ICERA: Filesystem Start Block", 10u},
                          {"ICERA: Max BB in Header Area", 1u},
                          {"ICERA: Filesystem 1st Partition Blocks", 4u},
                          {"ICERA: Filesystem 2nd Partition Start Block", 18u}};
  return {
  {.id = 152,
   .name = "BBM ICERA",
   .file = "BBMgr_ICERA",
   .listing = "    BBM ICERA                     \tID=0x98  FileName=BBMgr_ICERA         \n",
   .dtors = {"BBMgr_ICERA", "BadBlockMgr"},
   .reference = icera_reference(icera::Code::bits16),
   .settings = icera,
   .exceptions = {own_pages},
   .own_image_blocks = 12},
  {.id = 240,
   .name = "BBM ICERA 4bit ECC",
   .file = "BBMgr_ICERA_4bitECC",
   .listing = "    BBM ICERA 4bit ECC            \tID=0xF0  FileName=BBMgr_ICERA_4bitECC \n",
   .dtors = {"BBMgr_ICERA_4bitECC", "BadBlockMgr"},
   .reference = icera_reference(icera::Code::bits4),
   .settings = icera,
   .exceptions = {own_pages},
   .own_image_blocks = 12},
  };
}

}  // namespace conftest
