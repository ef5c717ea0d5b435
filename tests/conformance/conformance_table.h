// One row per registered scheme: what the conformance run needs to know of it, as data.
// A scheme in SW/SRC/BBSchemeList.h without a row here fails the run (rows_test.cpp).
//
// Row format (SchemeRow; the fields after `reference` may be left out):
//   .id         the scheme's identifier;
//   .name       its display name, exactly as the system spells it;
//   .file       its source-file name text;
//   .listing    its line of the registry listing, exactly (the format
//               "    %-30s\tID=0x%2X  FileName=%-20s\n" filled by hand);
//   .dtors      its destructor lines' classes, from the class built to BadBlockMgr;
//   .reference  what it must do with a job (reference.h): skip_reference(start) for the
//               skip rule, identity_reference(), or a reference of its own; it names per
//               socket the blocks the scheme keeps for itself (tables, reserves, control
//               blocks: SocketOutcome::own), which the "stays erased" check leaves out,
//               and, for a scheme that writes pages of its own, the decoder that reads
//               them (Reference::decode);
//   .settings   the special features it needs in every case;
//   .geometries the fixture geometries it accepts (default: all); the others must be
//               refused at set-up as .refusal says (default: 552 with any message);
//   .exceptions properties it breaks by its definition, each with the reason.
//
// A skip-rule scheme's row:
//   {.id = 1, .name = "Skip Bad Blocks", .file = "BBMgr_Skip",
//    .listing = "    Skip Bad Blocks               \tID=0x 1  FileName=BBMgr_Skip          \n",
//    .dtors = {"BBMgr_Skip", "BadBlockMgr"},
//    .reference = skip_reference(0)},
#pragma once

#include <string>
#include <vector>

#include "geometries.h"
#include "reference.h"

namespace conftest {

// Properties a scheme may be excused from, with its reason.
enum class Prop {
  lists_cut,       // after the failing rules at most the allowed number of blocks are listed
  maps_avoid_bad,  // image blocks of a passing socket land on good blocks
  order,           // list operations before Initialize raise 32
  page_buffers,    // page data lies in the host's window or work space (not in the scheme's own buffers)
};

struct Exception {
  Prop prop;
  const char* reason;
};

// How a geometry the scheme does not accept is refused at set-up.
struct Refusal {
  u32 code = 552;
  const char* message = nullptr;  // null: any message
};

struct SchemeRow {
  u32 id;
  const char* name;
  const char* file;
  const char* listing;
  std::vector<std::string> dtors;
  Reference reference;
  Settings settings = {};
  std::vector<const Geometry*> geometries = {fixtures::kGeometries.begin(), fixtures::kGeometries.end()};
  Refusal refusal = {};
  std::vector<Exception> exceptions = {};

  bool excused(Prop p) const {
    return std::any_of(exceptions.begin(), exceptions.end(), [p](const Exception& e) { return e.prop == p; });
  }
  bool accepts(const Geometry& g) const { return std::find(geometries.begin(), geometries.end(), &g) != geometries.end(); }
};

inline const std::vector<SchemeRow>& scheme_rows() {
  static const std::vector<SchemeRow> rows = {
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
