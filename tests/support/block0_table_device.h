// Readers of the skip schemes with a block table in block 0 (247 and 261), written from the
// tables' definitions. Image block i lies on the i-th good block of a socket counted from
// block 0 (the skip rule). 247: block 0 holds, from page 0 on, one 16-bit entry per image
// block i below D - X (the physical block of image block i, the high byte first on the
// device), L = main bytes / 2 entries in the main area of each page, the socket's last h
// entries (h: its listed bad blocks) 0xFFFF, the spare area and the pages after the table
// 0xFF. 261: page 0 of block 0 is the image's page with bytes 9 + i the low 8 bits of image
// block i + 1's physical block, and the inverted 256-byte line-column code of each quarter
// kilobyte of the main area in the spare area (4j: LP7..LP0, 4j + 1: LP15..LP8, 4j + 2:
// CP5..CP0 then two 1 bits; the rest 0xFF).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "device_pages.h"
#include "geometries.h"
#include "line_column_ref.h"

namespace b0ttest {

using fixtures::Geometry;

// ---- 247 ----

// Block 0's page `page` of a socket with these listed bad blocks and the allowance.
inline std::vector<u8> table_page(const Geometry& g, const std::vector<u32>& listed, u32 allowed, u32 page) {
  std::vector<u8> out(g.page_bytes(), 0xFF);
  const u32 n = g.blocks - allowed;
  const u32 per_page = g.main_bytes / 2;
  const u32 written = listed.size() < n ? n - static_cast<u32>(listed.size()) : 0;
  const std::vector<u32> map = sim::test::skip_map(listed, g.blocks, written);
  for (u32 k = 0; k < per_page; ++k) {
    const u64 i = static_cast<u64>(page) * per_page + k;
    if (i >= written) break;
    out[2 * k] = static_cast<u8>(map[i] >> 8);
    out[2 * k + 1] = static_cast<u8>(map[i]);
  }
  return out;
}

// Reads block 0 of a socket: every page against the table, then each image block below
// `prog` that the table names (but block 0, which the table takes) against the image on
// the block its entry names. "" when they agree.
template <class Device, class Image>
std::string decode_table(const Geometry& g, const std::vector<u32>& listed, u32 allowed, u32 prog, u32 selected_end,
                         const Device& device, const Image& image) {
  const u32 n = g.blocks - allowed;
  const u32 per_page = g.main_bytes / 2;
  std::vector<u32> entries;
  for (u32 page = 0; page < g.pages_per_block; ++page) {
    const std::span<const u8> got = device(0, page);
    const std::vector<u8> want = table_page(g, listed, allowed, page);
    if (!std::equal(want.begin(), want.end(), got.begin()))
      return "block 0 page " + std::to_string(page) + " is not the table's";
    for (u32 k = 0; k < per_page && static_cast<u64>(page) * per_page + k < n; ++k)
      entries.push_back(static_cast<u32>(got[2 * k] << 8 | got[2 * k + 1]));
  }
  for (u32 i = 1; i < prog && i < selected_end; ++i) {
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const std::span<const u8> got = device(entries[i], page);
      const std::vector<u8> want = image(i, page);
      if (!std::equal(want.begin(), want.end(), got.begin()))
        return "image block " + std::to_string(i) + " page " + std::to_string(page) + " is not on block " +
               std::to_string(entries[i]) + ", which the table names";
    }
  }
  return "";
}

// ---- 261 ----

// The inverted line-column code of 256 bytes as the spare area holds it: LP7..LP0,
// LP15..LP8, CP5..CP0 1 1.
inline std::array<u8, 3> quarter_code(const u8* d) {
  const sim::test::LineColumnParities p = sim::test::line_column_parities(d, 256);
  const u32 lp = p.lp, cp = p.cp;
  return {static_cast<u8>(~lp), static_cast<u8>(~(lp >> 8)), static_cast<u8>(~(cp << 2))};
}

// Page 0 of block 0 of a socket: the image page's main bytes with the 32 entries, the codes.
inline std::vector<u8> boot_page(const Geometry& g, const std::vector<u8>& image_page, const std::vector<u32>& listed) {
  std::vector<u8> out(g.page_bytes(), 0xFF);
  std::copy(image_page.begin(), image_page.begin() + g.main_bytes, out.begin());
  const std::vector<u32> map = sim::test::skip_map(listed, g.blocks, 33);
  for (u32 i = 0; i < 32; ++i) out[9 + i] = static_cast<u8>(map[i + 1]);
  for (u32 j = 0; j < g.main_bytes / 256; ++j) {
    const std::array<u8, 3> c = quarter_code(out.data() + 256 * j);
    std::copy(c.begin(), c.end(), out.begin() + g.main_bytes + 4 * j);
  }
  return out;
}

}  // namespace b0ttest
