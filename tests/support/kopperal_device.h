// Devices of the KOPPERAL reserve-area scheme (218) as their target reads them, written
// from the format's definition and sharing nothing with the scheme's code: the reserve
// and the replacement rule, the table page every table block must hold (expected bytes),
// and a reader that reads both table pages from a device, checks their code over the
// bytes the device holds, and rebuilds the image through their entries.
//
// Byte order as in gbbm_device.h: the table page is a byte string (its marker high byte
// first, the rest little-endian), and a structure byte j stands at j ^ 1 of a 16-bit
// device's page view.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "gbbm_device.h"

namespace koptest {

using gbbmtest::Bytes;
using gbbmtest::DeviceView;
using gbbmtest::ImageView;
using gbbmtest::le16;
using gbbmtest::structure_order;
using fixtures::Geometry;

constexpr u32 kNone = 0xFFFFFFFFu;

struct KopSetup {
  Geometry g;

  u32 reserve() const { return 20 * (g.blocks / 1024); }
  u32 rba_start() const { return g.blocks - reserve() - 2; }
  u32 table(int k) const { return g.blocks - 2 + static_cast<u32>(k); }
};

// ---- The replacement rule ----

struct Plan {
  std::vector<std::pair<u32, u32>> listed;  // the list in order, each with its replacement
                                            // (a reserve or table block: itself; kNone: none)
  u32 count = 0;                            // reserve blocks used, the bad ones passed over too
  u32 unplaced = kNone;                     // the first user block without a replacement
};

inline Plan plan_of(const KopSetup& s, const std::vector<u32>& list) {
  Plan p;
  const auto bad = [&](u32 b) { return std::find(list.begin(), list.end(), b) != list.end(); };
  // The reserve's blocks above its first one, from the top down, the bad ones passed over.
  u32 top = s.g.blocks - 3;
  for (u32 b : list) {
    if (b > s.rba_start()) {
      p.listed.push_back({b, b});
      continue;
    }
    while (top > s.rba_start() && bad(top)) {
      --top;
      ++p.count;
    }
    if (top <= s.rba_start()) {
      if (p.unplaced == kNone) p.unplaced = b;
      p.listed.push_back({b, kNone});
      continue;
    }
    p.listed.push_back({b, top--});
    ++p.count;
  }
  return p;
}

// The physical block of image block k (kNone: a reserve block, which the scheme does not
// program).
inline u32 home_of(const KopSetup& s, const Plan& p, u32 k) {
  if (k >= s.g.blocks - 2) return k;
  if (k >= s.rba_start()) return kNone;
  for (const auto& [b, r] : p.listed)
    if (b == k) return r;
  return k;
}

// ---- The table page ----

// Page 0 of both table blocks as the board shows it: 81 7E, the count, one entry of bad
// block and replacement per listed block below the table blocks, the rest FF; the spare
// area from the main area's end with the inverted line-column code of main bytes 0-511 at
// bytes 6-8, as much of the 64-byte spare image as the spare area holds.
inline Bytes table_page(const KopSetup& s, const Plan& p) {
  const Geometry& g = s.g;
  Bytes b(g.page_bytes(), 0xFF);
  b[0] = 0x81;
  b[1] = 0x7E;
  gbbmtest::put16(b.data() + 2, p.count);
  u32 at = 4;
  for (const auto& [bad, r] : p.listed) {
    if (bad >= s.table(0)) continue;
    gbbmtest::put16(b.data() + at, bad);
    gbbmtest::put16(b.data() + at + 2, r);
    at += 4;
  }
  const auto code = gbbmtest::line_column_code(b.data(), true);
  std::copy(code.begin(), code.end(), b.begin() + g.main_bytes + 6);
  return structure_order(b, g.bus_width);
}

// ---- Reading a device ----

// "" when both table blocks hold the table the plan means with its code, every other page
// of theirs the image's, and the image lies where the table's entries put it; else the
// first difference.
inline std::string decode(const KopSetup& s, const Plan& want, const DeviceView& dev, const ImageView& image) {
  const Geometry& g = s.g;
  std::vector<std::pair<u32, u32>> entries;
  Bytes first;
  for (int k = 0; k < 2; ++k) {
    const Bytes t = structure_order(dev(s.table(k), 0), g.bus_width);
    const std::string where = "table block " + std::to_string(s.table(k));
    if (k == 1 && t != first) return "the two table pages differ";
    first = t;
    if (t[0] != 0x81 || t[1] != 0x7E) return where + ": no marker";
    if (le16(t.data() + 2) != want.count) return where + ": count " + std::to_string(le16(t.data() + 2));
    const auto code = gbbmtest::line_column_code(t.data(), true);
    const u8* spare = t.data() + g.main_bytes;
    for (u32 j = 0; j < g.spare_bytes; ++j) {
      const u8 w = j >= 6 && j <= 8 ? code[j - 6] : 0xFF;
      if (spare[j] != w) return where + ": spare byte " + std::to_string(j);
    }
    for (u32 p = 1; p < g.pages_per_block; ++p) {
      const auto v = dev(s.table(k), p);
      const Bytes w = image(s.table(k), p);
      if (!std::equal(v.begin(), v.end(), w.begin(), w.end())) return where + " page " + std::to_string(p) + " is not the image's";
    }
  }
  u32 at = 4;
  for (; at + 4 <= g.main_bytes && gbbmtest::le32(first.data() + at) != 0xFFFFFFFFu; at += 4)
    entries.push_back({le16(first.data() + at), le16(first.data() + at + 2)});
  for (; at < g.main_bytes; ++at)
    if (first[at] != 0xFF) return "bytes after the table's last entry are not erased";
  // Every entry stands inside the reserve, or for itself (a bad block of the reserve).
  for (const auto& [b, r] : entries)
    if (r != b && (r <= s.rba_start() || r >= s.table(0)))
      return "block " + std::to_string(b) + " replaced outside the reserve, by " + std::to_string(r);
  std::vector<std::pair<u32, u32>> want_entries;
  for (const auto& e : want.listed)
    if (e.first < s.table(0)) want_entries.push_back(e);
  if (entries != want_entries) return "table entries differ from the replacement rule's";
  for (u32 k = 0; k < s.rba_start(); ++k) {
    u32 b = k;
    for (const auto& [bad, r] : entries)
      if (bad == k) b = r;
    if (std::string why = gbbmtest::image_block_mismatch(dev, image, k, b, g.pages_per_block); !why.empty()) return why;
  }
  return "";
}

}  // namespace koptest
