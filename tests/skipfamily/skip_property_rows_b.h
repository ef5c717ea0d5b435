// Rows of the skip-rule property test for the private-area, navigation, EMP, block-0-only
// and fixed-block-0 schemes: per scheme its start block (image block k lands on the k-th
// good block from there), the settings it needs, a geometry it accepts, and the first image
// block the rule covers.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "geometries.h"
#include "job.h"

namespace skipprop {

struct SkipPropertyRowB {
  u32 id;
  u32 start;  // the skip rule's start block
  std::map<std::string, sim::FeatureValue, std::less<>> settings;
  const fixtures::Geometry* geometry;  // a geometry the scheme accepts
  u32 first_image_block = 0;           // the rule holds for the image blocks from this one on
};

inline const std::vector<SkipPropertyRowB>& skip_property_rows_b() {
  static const std::vector<SkipPropertyRowB> rows = {
      // Serves the first "Blocks of Private Area" image blocks; large pages (64 spare words) only.
      {107, 0, {{"Blocks of Private Area", 118u}}, &fixtures::kSmall2k},
      {23, 0, {}, &fixtures::kBuild256},
      // 8-bit devices only.
      {150, 0, {}, &fixtures::kSmall2k},
      // Also fails sockets whose block 1 is bad.
      {146, 0, {}, &fixtures::kBuild256},
      // Translates every image block by the rule; only block 0 stays selected for programming.
      {209, 0, {}, &fixtures::kBuild256},
      // Image block 0 lies on block 0 of every socket, bad or not, and a bad block 0 fails no socket.
      {254, 0, {}, &fixtures::kBuild256, 1},
  };
  return rows;
}

}  // namespace skipprop
