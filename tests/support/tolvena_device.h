// A reader of the reserved-area remap table scheme with read-back (222), written from the
// pages' definition. Image blocks lie 1:1 below the reserve D - R .. D - 1; listed bad block
// i (ascending) is replaced by N - 1 - i (N = D), a listed replacement by its own in turn.
// Block 0's page 0 holds the image page with the header's fields (u32 in the swap mode's
// order: 2 little-endian, 1 little-endian with the halves exchanged, others big-endian):
// 68 manufacturer + 256 x device ID, 72 block size (main words x pages), 76 device size, 104
// the allowed bad blocks, 108 the list's offset (15360 or 130048), 132 main bytes. Its list
// page (30 on 512-byte main areas, from byte 0; 63 on 2,048-byte ones, from byte 1024) holds
// entry i = bad x 65536 + replacement, the image's bytes after the last. Each page carries a
// check block over a 512-byte piece (page 0 and 30 main bytes 0..511, page 63 1024..1535)
// taken in groups of four bytes reversed: 00, the CRC's low byte three times, the ECC word
// (even parity word x 65536 + odd parity word of the line-column code) three times
// little-endian; at spare byte 0 (pages 0 and 30) or 32 (page 63). CRC-16/MCRF4XX:
// reflected 0x8408 from 0xFFFF, no final XOR. On 16-bit devices the structure's bytes stand
// in the device's words pair by pair exchanged (structure_order).
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gbbm_device.h"
#include "line_column_ref.h"

namespace tolvenatest {

using gbbmtest::Bytes;
using fixtures::Geometry;

inline u16 crc16_mcrf4xx(const u8* d, u32 n) {
  u16 crc = 0xFFFF;
  for (u32 i = 0; i < n; ++i) {
    crc ^= d[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? static_cast<u16>((crc >> 1) ^ 0x8408) : static_cast<u16>(crc >> 1);
  }
  return crc;
}

// The ECC word: E bit 0 CP0, 1 CP2, 2 CP4, 3.. LP0, LP2, ..., LP16; O the odd ones.
inline u32 ecc_word(const u8* d) {
  const sim::test::LineColumnParities p = sim::test::line_column_parities(d, 512);
  u32 e = 0, o = 0;
  for (int k = 0; k < 3; ++k) {
    e |= ((p.cp >> (2 * k)) & 1u) << k;
    o |= ((p.cp >> (2 * k + 1)) & 1u) << k;
  }
  for (int k = 0; k < 9; ++k) {
    e |= ((p.lp >> (2 * k)) & 1u) << (3 + k);
    o |= ((p.lp >> (2 * k + 1)) & 1u) << (3 + k);
  }
  return e << 16 | o;
}

inline std::array<u8, 16> check_block(const u8* piece) {
  u8 taken[512];
  for (u32 k = 0; k < 512; ++k) taken[k] = piece[k ^ 3u];
  const u8 crc = static_cast<u8>(crc16_mcrf4xx(taken, 512));
  const u32 ecc = ecc_word(taken);
  std::array<u8, 16> b = {0x00, crc, crc, crc};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 4; ++j) b[static_cast<std::size_t>(4 + 4 * k + j)] = static_cast<u8>(ecc >> (8 * j));
  return b;
}

inline std::array<u8, 4> field(u32 v, u32 mode) {
  const std::array<u8, 4> le = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
  if (mode == 2) return le;
  if (mode == 1) return {le[2], le[3], le[0], le[1]};
  return {le[3], le[2], le[1], le[0]};
}

struct Setup {
  u32 reserved;  // R
  u32 mode = 2;
  u32 maker = 255, device = 255;
  u32 allowed = 0;  // m_blk_bad_max
};

inline u32 list_page(const Geometry& g) { return g.main_bytes == 512 ? 30 : g.main_bytes == 2048 ? 63 : 0; }

// Listed block i's replacement: N - (listed blocks up to it).
inline std::vector<u32> replacements(const Geometry& g, const std::vector<u32>& listed) {
  std::vector<u32> r;
  for (u32 b : listed) r.push_back(g.blocks - static_cast<u32>(std::count_if(listed.begin(), listed.end(), [&](u32 x) { return x <= b; })));
  return r;
}

// Where image block k lands: its chain of replacements, at most one step per entry.
inline u32 home(const Geometry& g, const std::vector<u32>& listed, u32 k) {
  const std::vector<u32> r = replacements(g, listed);
  u32 b = k;
  for (std::size_t step = 0; step < listed.size(); ++step) {
    const auto it = std::find(listed.begin(), listed.end(), b);
    if (it == listed.end()) break;
    b = r[static_cast<std::size_t>(it - listed.begin())];
  }
  return b;
}

// Block 0's page (0 or the list page) in structure order, from the image's (structure
// order too).
inline Bytes block0_page(const Geometry& g, const Setup& s, const std::vector<u32>& listed, Bytes page, u32 p) {
  const auto put = [&](u32 at, u32 v) {
    const std::array<u8, 4> f = field(v, s.mode);
    std::copy(f.begin(), f.end(), page.begin() + at);
  };
  const u32 piece = g.main_bytes == 2048 && p != 0 ? 1024 : 0;
  if (p == 0) {
    const u32 block_size = g.main_words() * g.pages_per_block;
    put(68, (s.maker & 0xFF) + 256 * (s.device & 0xFF));
    put(72, block_size);
    put(76, g.blocks * block_size);
    put(104, s.allowed);
    put(108, g.main_bytes == 512 ? 15360 : 130048);
    put(132, g.main_bytes);
  } else {
    const std::vector<u32> r = replacements(g, listed);
    for (std::size_t i = 0; i < listed.size(); ++i) put(piece + 4 * static_cast<u32>(i), listed[i] * 65536 + r[i]);
  }
  const std::array<u8, 16> c = check_block(page.data() + piece);
  std::copy(c.begin(), c.end(), page.begin() + g.main_bytes + (g.main_bytes == 2048 && p != 0 ? 32 : 0));
  return page;
}

// The device's view of block 0's page p, from the device's view of the image page.
inline Bytes device_block0_page(const Geometry& g, const Setup& s, const std::vector<u32>& listed,
                                std::span<const u8> image_view, u32 p) {
  const Bytes structure = gbbmtest::structure_order(image_view, g.bus_width);
  return gbbmtest::structure_order(block0_page(g, s, listed, structure, p), g.bus_width);
}

// Block 0's two pages read from a socket's device and compared with the definition, the
// list's entries decoded back and every listed data block followed to the image. "" when
// all holds.
template <class Device, class Image>
std::string decode(const Geometry& g, const Setup& s, const std::vector<u32>& listed, u32 prog, const Device& device,
                   const Image& image) {
  const u32 lp = list_page(g);
  if (lp == 0) return "";
  for (u32 p : {0u, lp}) {
    const Bytes got = gbbmtest::structure_order(device(0, p), g.bus_width);
    const Bytes want = block0_page(g, s, listed, gbbmtest::structure_order(image(0, p), g.bus_width), p);
    if (got != want) {
      const auto at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
      return "block 0 page " + std::to_string(p) + " differs at byte " + std::to_string(at);
    }
  }
  // The list as the target decodes it, and each entry's block holding its image block.
  const Bytes list = gbbmtest::structure_order(device(0, lp), g.bus_width);
  const u32 at = g.main_bytes == 2048 ? 1024 : 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const u8* e = list.data() + at + 4 * i;
    const std::array<u8, 4> le = s.mode == 2   ? std::array<u8, 4>{e[0], e[1], e[2], e[3]}
                                 : s.mode == 1 ? std::array<u8, 4>{e[2], e[3], e[0], e[1]}
                                               : std::array<u8, 4>{e[3], e[2], e[1], e[0]};
    const u32 v = static_cast<u32>(le[0] | le[1] << 8 | le[2] << 16) | static_cast<u32>(le[3]) << 24;
    if (v >> 16 != listed[i]) return "list entry " + std::to_string(i) + " names block " + std::to_string(v >> 16);
    const u32 k = listed[i];
    if (k >= prog) continue;
    const u32 h = home(g, listed, k);
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      if (k == 0 && (page == 0 || page == lp)) continue;
      const Bytes want = image(k, page);
      const auto got = device(h, page);
      if (!std::equal(want.begin(), want.end(), got.begin()))
        return "block " + std::to_string(h) + " page " + std::to_string(page) + " is not image block " + std::to_string(k) + "'s";
    }
  }
  return "";
}

}  // namespace tolvenatest
