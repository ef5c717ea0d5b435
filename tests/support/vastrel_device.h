// A reader of the reserve-area scheme with marked table blocks (174), written from the
// tables' definition. The reserve is the device's top X + 5 blocks from S = D - X - 5; its
// five topmost good blocks, counted down from D - 1, carry the copies NFI ("fN0i"), BBT0
// ("bB0t"), BBT1 ("t1Bb") of the status table and BBM0 ("bB0m"), BBM1 ("m1Bb") of the map
// table. The data area's listed bad blocks (up to D - X - 6), list entry j, take the
// (j + 1)-th block from S that the socket does not list.
//
// Status table: two bits a block, block b in byte b / 4 from bit 2 (b mod 4), 11 good, 00 for
// every listed block; ceil(D / (4 x main)) pages. Map table: entry b, 16 bits little-endian,
// at byte 2b: 0xFFFF or replacement - S; (2D / main) pages, one more when below 1024 and
// the page has more than 512 main words, at least enough for every entry. A table page
// carries in its spare area, for each 512-byte piece i, a code at spare byte 40 + 3i (16-bit
// devices: pieces i, i + 1 as A1 A0 B0 A2 B2 B1 at 40 + 3i); page 0 also spare byte 1 = 0x00
// and the marker in the page's last four bytes; the slot's later pages are erased. Code:
// byte 0 LP8 LP6 LP4 LP2 LP0 CP4 CP2 CP0 (bit 7 first), byte 1 the odd ones, byte 2 LP17
// LP15 LP13 LP11 LP16 LP14 LP12 LP10; on 16-bit devices over the 16-bit words whose first
// byte is the more significant (LP0 and LP1 exchanged). The pages are byte strings of the
// target's; a 16-bit device holds their bytes pair by pair exchanged (structure_order).
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gbbm_device.h"
#include "line_column_ref.h"

namespace vastreltest {

using gbbmtest::Bytes;
using fixtures::Geometry;

inline constexpr const char* kMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};

struct Plan {
  u32 s = 0;                       // the reserve's first block
  std::array<u32, 5> slot{};       // NFI, BBT0, BBT1, BBM0, BBM1
  std::map<u32, u32> replacement;  // data-area bad block -> its reserve block
};

inline bool listed_in(const std::vector<u32>& listed, u32 b) {
  return std::find(listed.begin(), listed.end(), b) != listed.end();
}

inline Plan plan_of(const Geometry& g, u32 allowed, const std::vector<u32>& listed) {
  Plan p;
  p.s = g.blocks - allowed - 5;
  u32 k = 0;
  for (u32 b = g.blocks; b-- > p.s && k < 5;)
    if (!listed_in(listed, b)) p.slot[k++] = b;
  for (std::size_t j = 0; j < listed.size(); ++j) {
    if (listed[j] > g.blocks - allowed - 6) continue;
    u32 n = 0;
    for (u32 b = p.s; b < g.blocks; ++b) {
      if (listed_in(listed, b)) continue;
      if (n++ == j) {
        p.replacement[listed[j]] = b;
        break;
      }
    }
  }
  return p;
}

inline u32 status_pages(const Geometry& g) { return (g.blocks + 4 * g.main_bytes - 1) / (4 * g.main_bytes); }
inline u32 map_pages(const Geometry& g) {
  u32 n = 2 * g.blocks / g.main_bytes;
  if (n < 1024 && g.main_words() > 512) ++n;
  return std::max(n, (2 * g.blocks + g.main_bytes - 1) / g.main_bytes);
}

// The code of a 512-byte piece (width 16: over words whose first byte is more significant).
inline std::array<u8, 3> piece_code(const u8* d, u32 bus_width) {
  Bytes piece(d, d + 512);
  if (bus_width == 16)
    for (u32 k = 0; k < 512; k += 2) std::swap(piece[k], piece[k + 1]);
  const sim::test::LineColumnParities p = sim::test::line_column_parities(piece.data(), 512);
  const auto lp = [&](int n) { return (p.lp >> n) & 1u; };
  const auto cp = [&](int n) { return (p.cp >> n) & 1u; };
  return {static_cast<u8>(lp(8) << 7 | lp(6) << 6 | lp(4) << 5 | lp(2) << 4 | lp(0) << 3 | cp(4) << 2 | cp(2) << 1 | cp(0)),
          static_cast<u8>(lp(9) << 7 | lp(7) << 6 | lp(5) << 5 | lp(3) << 4 | lp(1) << 3 | cp(5) << 2 | cp(3) << 1 | cp(1)),
          static_cast<u8>(lp(17) << 7 | lp(15) << 6 | lp(13) << 5 | lp(11) << 4 | lp(16) << 3 | lp(14) << 2 |
                          lp(12) << 1 | lp(10))};
}

// Page `page` of slot k (0 NFI .. 4 BBM1) as a byte string of the target's.
inline Bytes slot_page(const Geometry& g, u32 allowed, const std::vector<u32>& listed, u32 k, u32 page) {
  Bytes b(g.page_bytes(), 0xFF);
  const bool status = k < 3;
  if (page >= (status ? status_pages(g) : map_pages(g))) return b;
  const Plan p = plan_of(g, allowed, listed);
  const u64 first = static_cast<u64>(page) * g.main_bytes;
  for (u32 blk : listed) {
    const u64 at = status ? blk / 4 : 2ull * blk;
    if (at < first || at >= first + g.main_bytes) continue;
    if (status) {
      b[at - first] = static_cast<u8>(b[at - first] & ~(3u << (2 * (blk % 4))));
    } else if (p.replacement.count(blk) != 0) {
      const u32 v = p.replacement.at(blk) - p.s;
      b[at - first] = static_cast<u8>(v);
      b[at - first + 1] = static_cast<u8>(v >> 8);
    }
  }
  u8* spare = b.data() + g.main_bytes;
  const u32 pieces = g.main_bytes / 512;
  for (u32 i = 0; i < pieces; ++i) {
    const std::array<u8, 3> c = piece_code(b.data() + 512 * i, g.bus_width);
    if (g.bus_width == 8) {
      std::copy(c.begin(), c.end(), spare + 40 + 3 * i);
    } else if (i % 2 == 1) {
      const std::array<u8, 3> a = piece_code(b.data() + 512 * (i - 1), g.bus_width);
      const u8 laid[6] = {a[1], a[0], c[0], a[2], c[2], c[1]};
      std::copy(laid, laid + 6, spare + 40 + 3 * (i - 1));
    }
  }
  if (page == 0) {
    spare[1] = 0;
    std::memcpy(b.data() + g.page_bytes() - 4, kMarkers[k], 4);
  }
  return b;
}

// What the device must hold on image block `block`'s page when it is a table slot.
inline Bytes device_slot_page(const Geometry& g, u32 allowed, const std::vector<u32>& listed, u32 k, u32 page) {
  return gbbmtest::structure_order(slot_page(g, allowed, listed, k, page), g.bus_width);
}

// A socket's five copies found by their markers in the reserve, each page compared with
// the table the socket's list gives (codes recomputed), the status pairs and map entries
// read back, and every replacement followed to the image. "" when all holds.
template <class Device, class Image>
std::string decode(const Geometry& g, u32 allowed, const std::vector<u32>& listed, const Device& device,
                   const Image& image) {
  const Plan p = plan_of(g, allowed, listed);
  for (u32 k = 0; k < 5; ++k) {
    u32 found = 0xFFFFFFFFu;
    for (u32 b = p.s; b < g.blocks; ++b) {
      if (listed_in(listed, b)) continue;
      const Bytes page0 = gbbmtest::structure_order(device(b, 0), g.bus_width);
      if (std::memcmp(page0.data() + g.page_bytes() - 4, kMarkers[k], 4) != 0) continue;
      if (found != 0xFFFFFFFFu) return std::string("marker ") + kMarkers[k] + " on two blocks";
      found = b;
    }
    if (found != p.slot[k]) return std::string("marker ") + kMarkers[k] + " not on block " + std::to_string(p.slot[k]);
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const Bytes got = gbbmtest::structure_order(device(found, page), g.bus_width);
      if (got != slot_page(g, allowed, listed, k, page))
        return std::string("copy ") + kMarkers[k] + " page " + std::to_string(page) + " differs";
    }
    const Bytes t = gbbmtest::structure_order(device(found, 0), g.bus_width);
    if (t[g.main_bytes + 1] != 0) return std::string("copy ") + kMarkers[k] + ": spare byte 1 is not 0";
    // The pairs and entries as the target reads them (first page of each table).
    for (u32 b = 0; b < g.blocks; ++b) {
      if (k < 3 && b / 4 < g.main_bytes) {
        const u32 pair = (t[b / 4] >> (2 * (b % 4))) & 3u;
        if (pair != (listed_in(listed, b) ? 0u : 3u)) return "status pair of block " + std::to_string(b) + " wrong";
      }
      if (k >= 3 && 2 * b + 1 < g.main_bytes) {
        const u32 v = static_cast<u32>(t[2 * b] | t[2 * b + 1] << 8);
        const auto it = p.replacement.find(b);
        if (v != (it == p.replacement.end() ? 0xFFFFu : it->second - p.s))
          return "map entry of block " + std::to_string(b) + " wrong";
      }
    }
  }
  return gbbmtest::replacements_hold_image(g, p.replacement, device, image);
}

}  // namespace vastreltest
