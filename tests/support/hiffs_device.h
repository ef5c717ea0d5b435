// A reader of the top-reserve scheme with map sectors (214), written from the sector's
// definition. The reserve is the device's top X + 2 blocks from S = D - X - 2. Its first and
// second good blocks hold map copies 2 and 1: page 0's bytes 0-511 are the sector (magic
// 0E C7 B3 5D, the copy's byte (1 in copy 2), zeros to byte 11, one 4-byte entry per reserve
// block S + k from byte 12: FF FF FF 00 free, FC FF FF 00 a map block, F9 FF FF 00 bad, or the
// replaced bad block's number in 24 bits little-endian then 00; 0xFF to byte 491, zeros to
// 507, the little-endian sum of the 127 little-endian words before it), the rest 0xFF.
// Data-area bad blocks, in ascending order, take the reserve's good blocks from its top
// down. On a 16-bit device the bytes stand in the device's words as a byte string of the
// target's (the pair exchanged: structure_order).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "gbbm_device.h"

namespace hiffstest {

using gbbmtest::Bytes;
using fixtures::Geometry;

struct Plan {
  u32 s = 0;                       // the reserve's first block
  u32 map1 = 0, map2 = 0;          // copies 1 and 2
  std::map<u32, u32> replacement;  // data-area bad block -> its reserve block
};

inline Plan plan_of(const Geometry& g, u32 allowed, const std::vector<u32>& listed) {
  Plan p;
  p.s = g.blocks - allowed - 2;
  const auto bad = [&](u32 b) { return std::find(listed.begin(), listed.end(), b) != listed.end(); };
  std::vector<u32> good_up, good_down;
  for (u32 b = p.s; b < g.blocks; ++b)
    if (!bad(b)) good_up.push_back(b);
  good_down.assign(good_up.rbegin(), good_up.rend());
  p.map2 = good_up.at(0);
  p.map1 = good_up.at(1);
  std::size_t next = 0;
  for (u32 b : listed)
    if (b < p.s) p.replacement[b] = good_down.at(next++);
  return p;
}

// The sector of one copy (1 or 2) as a byte string.
inline Bytes sector(const Geometry& g, u32 allowed, const std::vector<u32>& listed, const Plan& p, int copy) {
  Bytes s(512, 0xFF);
  const u8 magic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
  std::copy(magic, magic + 4, s.begin());
  s[4] = copy == 2 ? 1 : 0;
  std::fill(s.begin() + 5, s.begin() + 12, 0);
  for (u32 k = 0; k < allowed + 2; ++k) {
    const u32 b = p.s + k;
    u8* e = s.data() + 12 + 4 * k;
    e[3] = 0;
    if (b == p.map1 || b == p.map2) e[0] = 0xFC;
    if (std::find(listed.begin(), listed.end(), b) != listed.end()) e[0] = 0xF9;
    for (const auto& [bad, r] : p.replacement)
      if (r == b) e[0] = static_cast<u8>(bad), e[1] = static_cast<u8>(bad >> 8), e[2] = static_cast<u8>(bad >> 16);
  }
  std::fill(s.begin() + 492, s.begin() + 508, 0);
  u32 sum = 0;
  for (u32 at = 0; at < 508; at += 4) sum += static_cast<u32>(s[at] | s[at + 1] << 8 | s[at + 2] << 16 | s[at + 3] << 24);
  for (int i = 0; i < 4; ++i) s[508 + i] = static_cast<u8>(sum >> (8 * i));
  return s;
}

// Page 0 of a map block as the device holds it.
inline Bytes map_page(const Geometry& g, u32 allowed, const std::vector<u32>& listed, const Plan& p, int copy) {
  Bytes page(g.page_bytes(), 0xFF);
  const Bytes s = sector(g, allowed, listed, p, copy);
  std::copy(s.begin(), s.end(), page.begin());
  return gbbmtest::structure_order(page, g.bus_width);
}

// Both map copies read from a socket's device, their sums recomputed, and every
// replacement entry followed to the image. "" when they hold what the scheme meant.
template <class Device, class Image>
std::string decode(const Geometry& g, u32 allowed, const std::vector<u32>& listed, const Device& device,
                   const Image& image) {
  const Plan p = plan_of(g, allowed, listed);
  for (int copy : {1, 2}) {
    const u32 blk = copy == 1 ? p.map1 : p.map2;
    const Bytes got = gbbmtest::structure_order(device(blk, 0), g.bus_width);
    const Bytes want = gbbmtest::structure_order(map_page(g, allowed, listed, p, copy), g.bus_width);
    u32 sum = 0;
    for (u32 at = 0; at < 508; at += 4)
      sum += static_cast<u32>(got[at] | got[at + 1] << 8 | got[at + 2] << 16 | got[at + 3] << 24);
    if (sum != static_cast<u32>(got[508] | got[509] << 8 | got[510] << 16 | got[511] << 24))
      return "map copy " + std::to_string(copy) + " on block " + std::to_string(blk) + ": its sum does not hold";
    if (got != want) return "map copy " + std::to_string(copy) + " on block " + std::to_string(blk) + " differs";
  }
  return gbbmtest::replacements_hold_image(g, p.replacement, device, image);
}

}  // namespace hiffstest
