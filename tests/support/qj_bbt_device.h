// A reader of the two-copy "BBT" table of the QJ skip schemes (227, 244), written from the
// table's definition: copy 1 on the device's topmost good block, copy 2 on the next one
// below; each copy a header page ("BBT" 00, zeros, the copy's index, 00 02 00 00, the listed
// bad blocks, each little-endian 32 bits; zeros to byte 30; 0xFF) and a table page (two bits
// per block from bit 0 of byte 0, 11 good, 00 bad), each page's spare bytes 0-15 eight 16-bit
// codes (low byte first) over the 256 main bytes from m x (main bytes / 8): bit 0 CP1, 1 CP3,
// 2 CP5, 3-10 LP1, LP3 .. LP15, 12 CP0, 13 CP2, 15 the XOR of bits 1-10 and 13. On a 16-bit
// device the pages stand in the device's words as a byte string of the target's.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "gbbm_device.h"
#include "line_column_ref.h"

namespace qjtest {

using fixtures::Geometry;
using gbbmtest::Bytes;

inline u16 code16(const u8* d) {
  const sim::test::LineColumnParities p = sim::test::line_column_parities(d, 256);
  const auto lp = [&](u32 n) { return (p.lp >> n) & 1; };
  const auto cp = [&](u32 n) { return (p.cp >> n) & 1; };
  u32 c = cp(1) | cp(3) << 1 | cp(5) << 2;
  for (u32 k = 0; k < 8; ++k) c |= lp(2 * k + 1) << (3 + k);
  c |= cp(0) << 12 | cp(2) << 13;
  u32 x = 0;
  for (u32 b = 1; b <= 10; ++b) x ^= (c >> b) & 1;
  x ^= (c >> 13) & 1;
  return static_cast<u16>(c | x << 15);
}

// The topmost and the next good block of a socket.
inline std::array<u32, 2> copies_of(const Geometry& g, const std::vector<u32>& listed) {
  std::array<u32, 2> out{};
  std::size_t n = 0;
  for (u32 b = g.blocks; b-- > 0 && n < 2;)
    if (std::find(listed.begin(), listed.end(), b) == listed.end()) out[n++] = b;
  return out;
}

// Page `page` (0 header, 1 table) of copy `copy` (1 or 2) in the target's byte order.
inline Bytes table_page(const Geometry& g, const std::vector<u32>& listed, int copy, u32 page) {
  Bytes p(g.page_bytes(), 0xFF);
  if (page == 0) {
    std::fill(p.begin(), p.begin() + 31, 0);
    p[0] = 'B', p[1] = 'B', p[2] = 'T';
    p[8] = static_cast<u8>(copy - 1);
    p[13] = 0x02;
    const u32 n = static_cast<u32>(listed.size());
    for (int i = 0; i < 4; ++i) p[16 + i] = static_cast<u8>(n >> (8 * i));
  } else {
    for (u32 b : listed) p[b / 4] = static_cast<u8>(p[b / 4] & ~(3u << (2 * (b % 4))));
  }
  for (u32 m = 0; m < 8; ++m) {
    const u16 c = code16(p.data() + m * (g.main_bytes / 8));
    p[g.main_bytes + 2 * m] = static_cast<u8>(c);
    p[g.main_bytes + 2 * m + 1] = static_cast<u8>(c >> 8);
  }
  return p;
}

// Both copies read from a socket's device. "" when they hold the socket's list.
template <class Device>
std::string decode(const Geometry& g, const std::vector<u32>& listed, const Device& device) {
  const std::array<u32, 2> at = copies_of(g, listed);
  for (int copy = 1; copy <= 2; ++copy) {
    for (u32 page = 0; page < 2; ++page) {
      const Bytes got = gbbmtest::structure_order(device(at[copy - 1], page), g.bus_width);
      if (got != table_page(g, listed, copy, page))
        return "copy " + std::to_string(copy) + " page " + std::to_string(page) + " on block " +
               std::to_string(at[copy - 1]) + " differs";
    }
  }
  return "";
}

}  // namespace qjtest
