// A reader of the file-system-style reserve map (11), written from the map's definition:
// page 0 of block 0 holds the image's first 8 bytes, then one (bad block, replacement) pair
// of 16-bit values per listed bad block, then 0xFF to the end of the spare area; the k-th
// listed bad block's replacement is the k-th block from the reserve's start that is not
// listed.
#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "geometries.h"

namespace fsmaptest {

// A listed bad block and its replacement (the page holds the low 16 bits of each).
struct Pair {
  u32 bad;
  u32 replacement;
};

// The pairs of a socket's list (ascending): the k-th listed block and the k-th block from
// the reserve's start that is not listed. Listed blocks of the reserve get pairs too; their
// replacements may lie past the device, which the engine never addresses.
inline std::vector<Pair> pairs_of(const std::vector<u32>& listed, u32 reserve_start) {
  std::vector<Pair> out;
  u32 next = reserve_start;
  for (u32 bad : listed) {
    while (std::binary_search(listed.begin(), listed.end(), next)) ++next;
    out.push_back({bad, next++});
  }
  return out;
}

// A page's 16-bit value at byte `at` as the device holds it: one bus word of a 16-bit
// device, two bytes low byte first on an 8-bit one.
inline u32 device_value(const fixtures::Geometry& g, std::span<const u8> page, u32 at) {
  return g.bus_width == 16 ? static_cast<u32>(page[at] << 8 | page[at + 1]) : static_cast<u32>(page[at] | page[at + 1] << 8);
}

// Page 0 of block 0 as the device must hold it: the image page's first 8 bytes, the pairs
// in the device's value order, 0xFF to the end of the spare area.
inline std::vector<u8> map_page(const fixtures::Geometry& g, const std::vector<u8>& image_page, const std::vector<Pair>& pairs) {
  std::vector<u8> page(g.page_bytes(), 0xFF);
  std::copy(image_page.begin(), image_page.begin() + 8, page.begin());
  const auto put = [&](u32 at, u32 v) {
    const u8 hi = static_cast<u8>(v >> 8), lo = static_cast<u8>(v);
    page[at] = g.bus_width == 16 ? hi : lo;
    page[at + 1] = g.bus_width == 16 ? lo : hi;
  };
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    put(static_cast<u32>(8 + 4 * k), pairs[k].bad & 0xFFFF);
    put(static_cast<u32>(10 + 4 * k), pairs[k].replacement & 0xFFFF);
  }
  return page;
}

// Reads a socket's map page: the image's first 8 bytes, then pairs up to the first 0xFFFF,
// then 0xFF to the end of the page. "" when it holds `want`, else the first difference.
inline std::string read_map(const fixtures::Geometry& g, std::span<const u8> page, const std::vector<u8>& image_page,
                            const std::vector<Pair>& want) {
  if (!std::equal(image_page.begin(), image_page.begin() + 8, page.begin()))
    return "the map page's first 8 bytes are not the image's";
  std::vector<Pair> got;
  u32 at = 8;
  for (; at + 4 <= page.size(); at += 4) {
    const u32 bad = device_value(g, page, at);
    if (bad == 0xFFFF) break;
    got.push_back({bad, device_value(g, page, at + 2)});
  }
  for (u32 b = at; b < page.size(); ++b)
    if (page[b] != 0xFF) return "map page byte " + std::to_string(b) + " after the pairs is not 0xFF";
  if (got.size() != want.size())
    return "the map page holds " + std::to_string(got.size()) + " pairs, not " + std::to_string(want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    if (got[k].bad != (want[k].bad & 0xFFFF) || got[k].replacement != (want[k].replacement & 0xFFFF))
      return "pair " + std::to_string(k) + " is (" + std::to_string(got[k].bad) + ", " + std::to_string(got[k].replacement) +
             "), not (" + std::to_string(want[k].bad) + ", " + std::to_string(want[k].replacement) + ")";
  }
  return "";
}

}  // namespace fsmaptest
