// Conformance rows of the framework's schemes: the identity scheme and the skip schemes.
#pragma once

#include "scheme_row.h"

namespace conftest {

inline std::vector<SchemeRow> framework_rows() {
  return {
  {.id = 0,
   .name = "None",
   .file = "BBMgr_None",
   .listing = "    None                          \tID=0x 0  FileName=BBMgr_None          \n",
   .dtors = {"BBMgr_None", "BadBlockMgr"},
   .reference = identity_reference(),
   .exceptions = {{Prop::lists_cut, "the identity scheme judges no list: it fails no socket and cuts no list"},
                  {Prop::maps_avoid_bad, "the identity scheme programs every image block into its own number, bad or not"}}},
  {.id = 1,
   .name = "Skip Bad Blocks",
   .file = "BBMgr_Skip",
   .listing = "    Skip Bad Blocks               \tID=0x 1  FileName=BBMgr_Skip          \n",
   .dtors = {"BBMgr_Skip", "BadBlockMgr"},
   .reference = skip_reference(0)},
  {.id = 60,
   .name = "Skip with Specail Bad Block Mark",
   .file = "BBMgr_Skip_BBMark",
   .listing = "    Skip with Specail Bad Block Mark\tID=0x3C  FileName=BBMgr_Skip_BBMark   \n",
   .dtors = {"BBMgr_Skip_BBMark", "BadBlockMgr"},
   .reference = skip_reference(0),
   // The mark offset is required; spare word 2 lies inside the spare area of every geometry.
   .settings = {{"Bad Block Marker Offset", 2u}}},
  {.id = 6,
   .name = "Qualcomm MSM6100 style",
   .file = "BBMgr_Qualcomm",
   .listing = "    Qualcomm MSM6100 style        \tID=0x 6  FileName=BBMgr_Qualcomm      \n",
   .dtors = {"BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"},
   .reference = skip_reference(0)},
  {.id = 181,
   .name = "Skip with Atmel BBM Largepage",
   .file = "BBMgr_Skip_Atmel_Largepage",
   .listing = "    Skip with Atmel BBM Largepage \tID=0xB5  FileName=BBMgr_Skip_Atmel_Largepage\n",
   // Registered with the skip scheme's factory: it builds a BBMgr_Skip.
   .dtors = {"BBMgr_Skip", "BadBlockMgr"},
   .reference = skip_reference(0)},
  {.id = 192,
   .name = "Skip With Monahans ECC",
   .file = "BBMgr_Skip_Monahans_ECC",
   .listing = "    Skip With Monahans ECC        \tID=0xC0  FileName=BBMgr_Skip_Monahans_ECC\n",
   .dtors = {"BBMgr_Skip_Monahans_ECC", "BadBlockMgr"},
   .reference = skip_reference(0)},  // writes no ECC of its own: the pages are the image's
  {.id = 251,
   .name = "Skip BCH24-EC",
   .file = "BBMgr_Skip_BCH24EC",
   .listing = "    Skip BCH24-EC                 \tID=0xFB  FileName=BBMgr_Skip_BCH24EC  \n",
   .dtors = {"BBMgr_Skip_BCH24EC", "BBMgr_Skip", "BadBlockMgr"},
   .reference = skip_reference(0)},  // writes no ECC of its own: the pages are the image's
  };
}

}  // namespace conftest
