// A scheme's conformance row: what the conformance run needs to know of it, as data.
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
//   .geometries the fixture geometries it accepts (default: all of the default list); the
//               others of that list must be refused at set-up as .refusal says (default:
//               552 with any message), or as .refusals says for the geometries it names;
//               an extra geometry (fixtures::kExtraGeometries) is run only when named here;
//   .exceptions properties it breaks by its definition, each with the reason;
//   .geometry_settings  special features that follow the geometry (a reserve at the
//               device's end), laid over .settings;
//   .own_image_blocks   blocks the scheme's image carries beyond its data blocks (areas of
//               its own that the image file holds), added to the run's image;
//   .device_image       the scheme's image is a picture of the whole device (its tables are
//               the device's last blocks): every case's image holds all the device's
//               blocks. A "BB: max allowed" among the .geometry_settings holds over the
//               run's too, for a scheme whose allowance follows the device's size.
//   .image_edit the structures the scheme's image must carry (a boot record), written over
//               the run's generated image.
//   .built_class the class its factory builds, when that is not the first class of .dtors
//               (a class whose destructor prints no ": dtor" line of its own).
//
// A skip-rule scheme's row:
//   {.id = 1, .name = "Skip Bad Blocks", .file = "BBMgr_Skip",
//    .listing = "    Skip Bad Blocks               \tID=0x 1  FileName=BBMgr_Skip          \n",
//    .dtors = {"BBMgr_Skip", "BadBlockMgr"},
//    .reference = skip_reference(0)},
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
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
  unmapped_selected,  // a block selected for programming has a block on every passing socket (the
                      // engine leaves a block without one out, with its event-log line)
  repower,         // a second power-up of the programmed devices serves them as the first did (a
                   // scheme whose own blocks read back as bad blocks fails them there)
};

struct Exception {
  Prop prop;
  const char* reason;
};

// How a geometry the scheme does not accept is refused at set-up.
struct Refusal {
  u32 code = 552;
  const char* message = nullptr;  // null: any message
  bool at_power_up = false;       // the scheme's definition refuses it at power-up, before any block is touched
};

// The refusal of one geometry, where it differs from the row's.
struct GeometryRefusal {
  const Geometry* geometry;
  Refusal refusal;
};

// The default list of geometries and some extra ones, for a row's .geometries.
inline std::vector<const Geometry*> default_geometries_and(std::initializer_list<const Geometry*> extra) {
  std::vector<const Geometry*> all(fixtures::kGeometries.begin(), fixtures::kGeometries.end());
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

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
  std::function<Settings(const Geometry&)> geometry_settings = {};
  u32 own_image_blocks = 0;
  // Blocks every request covers past the image, for a scheme that programs a block of its
  // own behind the image's last (the job's `[job] blocks`).
  u32 blocks_past_image = 0;
  std::vector<GeometryRefusal> refusals = {};
  bool device_image = false;
  const char* built_class = nullptr;
  std::function<void(const Geometry& g, u32 img_blocks, std::vector<u8>& image)> image_edit = {};

  bool excused(Prop p) const {
    return std::any_of(exceptions.begin(), exceptions.end(), [p](const Exception& e) { return e.prop == p; });
  }
  bool accepts(const Geometry& g) const { return std::find(geometries.begin(), geometries.end(), &g) != geometries.end(); }
  const Refusal& refusal_of(const Geometry& g) const {
    for (const GeometryRefusal& r : refusals) {
      if (r.geometry == &g) return r.refusal;
    }
    return refusal;
  }
  std::string class_built() const { return built_class != nullptr ? built_class : dtors.front(); }
};

}  // namespace conftest
