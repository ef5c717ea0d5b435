// References of the skip family that skip_reference(start) does not cover, written from the
// schemes' definitions: the MLC page sets, the list-page schemes, the zone schemes and the
// required-good-block schemes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "reference.h"

namespace conftest {

// ---- MLC page sets ----

// The skip rule from block 0; the pages of image block 0 in `left_out` carry no data, so the
// device keeps them erased (pages the geometry lacks never occur).
inline Reference mlc_reference(std::vector<u32> left_out) {
  Reference r = skip_reference(0);
  r.page = [left_out](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
    if (block == 0 && std::find(left_out.begin(), left_out.end(), page) != left_out.end())
      return std::vector<u8>(s.g.page_bytes(), 0xFF);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  return r;
}

}  // namespace conftest
