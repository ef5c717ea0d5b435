// A reference and a reader of the FlashFX volumes (schemes 76, 142, 141, 210, 212 and the
// FlashFX part of 236), written from the volume's definition.
//
// The volume's top R blocks are its reserve (RBA); data blocks 0 .. D - 1 lie on their own
// numbers; two adjacent good RBA blocks carry block-map page copies 0 (lower) and 1 (upper)
// in page 0, their other pages erased. The block-map page (a byte string, fields
// little-endian; a 16-bit device holds it with the bytes of each pair exchanged):
// signature DB C0 95 77 7A 5C F7 2C; bytes 8-11 and 16-19 the UBA blocks (bit 31 odd
// parity); 12-13 and 20-21 the erase-block field; 14-15 the copy flag (00 00 / FF FF); 22-23
// the page size (512 or 2048); 24-25 FF FF; 26-27 and 28-29 the reserve count (bit 15 odd
// parity); 30-31 FF FF; from 32 one u32 entry per block from the device's last down
// (FFFFFFFF free, 7FFFFFFE bad, 7FFFFFFF block map, else a replaced block); the spare area
// 0xFF but the codes of the variant.
//
// Walks, in blocks:
//   top-down (76, 210, 212): listed RBA blocks bad; the pair on the highest two adjacent
//     free RBA blocks (none: the socket fails); UBA bad blocks, in ascending order, on the
//     highest free RBA blocks;
//   run (142, 141): from the top, a listed block on the current top c gives up c, one on
//     c - 1 gives up c and c - 1; the pair is then c and c - 1; the UBA bad blocks (from the
//     FS start on; those below it only count) take the blocks below the pair downward,
//     passing over listed blocks (which read bad); every listed RBA block reads bad; a pair
//     block or replacement outside the device, outside the map, or on an image block the job
//     programs fails the socket.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "code_refs.h"
#include "geometries.h"

namespace ffxtest {

using Bytes = std::vector<u8>;
using fixtures::Geometry;
using DeviceView = std::function<std::span<const u8>(u32 block, u32 page)>;
using ImageView = std::function<Bytes(u32 block, u32 page)>;

enum class Walk { top_down, run };
enum class Codes { none, six_byte, v41, omap };

// One volume: the scheme's variant and its settings.
struct Shape {
  Walk walk = Walk::top_down;
  Codes codes = Codes::none;
  u32 blocks = 0;        // the volume's device blocks (its own numbering)
  u32 img_blocks = 0;    // its image blocks
  u32 reserve = 0;       // R
  u32 fs_start = 0;      // 141: the file-system area's first block
  bool ti = false;       // 141's fields and entries
  // 210's keys, as the scheme takes them
  u32 ecc1 = 12, ecc2 = 8, status = 7;
  bool hardware_ecc = false, header_ecc = true;

  u32 rba() const { return blocks - reserve; }
  u32 data() const { return img_blocks - reserve; }
};

inline Shape v3_shape(const Geometry& g, u32 img_blocks, u32 blocks = 0) {
  Shape s;
  s.blocks = blocks != 0 ? blocks : g.blocks;
  s.img_blocks = img_blocks;
  s.reserve = s.blocks * 24 / 1024;
  return s;
}

// What the walk gives one socket.
struct Plan {
  std::string fail;              // the line of the socket's first failure of the volume, "" none
  u32 lower = 0, upper = 0;      // the pair: copy 0 and copy 1
  std::map<u32, u32> repl;       // UBA bad block -> its replacement
  std::vector<u32> table;        // the map entries
};

inline u32 odd_parity(u32 v, int bit) {
  v &= ~(1u << bit);
  if (__builtin_popcount(v) % 2 == 0) v |= 1u << bit;
  return v;
}

// image_home(b): the image block the job programs whose home is block b below the RBA, or
// none.
inline Plan plan_of(const Geometry& g, const Shape& sp, const std::vector<u32>& listed, int host_socket,
                    const std::function<std::optional<u32>(u32)>& image_home) {
  Plan p;
  const u32 d = sp.blocks;
  const u32 entries = (g.main_bytes - 32) / 4;
  p.table.assign(entries, 0xFFFFFFFFu);
  const std::set<u32> bad(listed.begin(), listed.end());
  char line[160];
  const auto fail = [&](const char* text) {
    if (p.fail.empty()) p.fail = text;
  };
  if (listed.size() + 2 > sp.reserve) {
    std::snprintf(line, sizeof line, "Reserved block array too small, need:%zu blocks on DUT%d \n", listed.size(), host_socket);
    fail(line);
  }
  const auto set = [&](long long blk, u32 v) {
    const long long k = static_cast<long long>(d) - 1 - blk;
    if (k >= 0 && k < static_cast<long long>(entries)) p.table[static_cast<std::size_t>(k)] = v;
  };
  if (sp.walk == Walk::top_down) {
    for (u32 b : listed)
      if (b >= sp.rba()) set(b, 0x7FFFFFFE);
    bool paired = false;
    for (u32 hi = d - 1; hi >= sp.rba() + 2; --hi) {
      if (bad.count(hi) == 0 && bad.count(hi - 1) == 0) {
        p.upper = hi, p.lower = hi - 1, paired = true;
        break;
      }
    }
    if (!paired) {
      p.upper = d - 1, p.lower = d - 2;
      std::snprintf(line, sizeof line, "No two adjacent free blocks for the block map in the reserved area on DUT%d \n",
                    host_socket);
      fail(line);
    } else {
      set(p.upper, 0x7FFFFFFF);
      set(p.lower, 0x7FFFFFFF);
    }
    u32 c = d - 1;
    for (u32 b : listed) {
      if (b >= sp.rba()) continue;
      while (c >= sp.rba() && (bad.count(c) != 0 || (paired && (c == p.upper || c == p.lower)))) --c;
      if (c < sp.rba()) break;
      p.repl[b] = c;
      set(c, 0x80000000u | b);
      --c;
    }
    return p;
  }
  // The run walk.
  long long c = static_cast<long long>(d) - 1;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    if (*it == c) {
      set(c, 0x7FFFFFFE);
      c -= 1;
    } else if (*it == c - 1) {
      set(c, 0x7FFFFFFE);
      set(c - 1, 0x7FFFFFFE);
      c -= 2;
    } else {
      break;
    }
  }
  set(c, 0x7FFFFFFF);
  set(c - 1, 0x7FFFFFFF);
  p.upper = static_cast<u32>(c);
  p.lower = static_cast<u32>(c - 1);
  bool holds = true;
  const auto placed = [&](long long blk, const char* what, u32 for_block) {
    const long long k = static_cast<long long>(d) - 1 - blk;
    const bool inside = blk >= 0 && blk < static_cast<long long>(d) && k < static_cast<long long>(entries);
    std::optional<u32> home;
    if (inside && blk < sp.rba()) home = image_home(static_cast<u32>(blk));
    if (inside && !home) return true;
    if (std::string(what) == "pair") {
      if (inside)
        std::snprintf(line, sizeof line, "Block map block %lld lands on image block %u on DUT%d \n", blk, *home, host_socket);
      else
        std::snprintf(line, sizeof line, "Block map block %lld lies outside the device or the block map on DUT%d \n", blk,
                      host_socket);
    } else if (inside) {
      std::snprintf(line, sizeof line, "Replacement block %lld of bad block %u lands on image block %u on DUT%d \n", blk,
                    for_block, *home, host_socket);
    } else {
      std::snprintf(line, sizeof line,
                    "Replacement block %lld of bad block %u lies outside the device or the block map on DUT%d \n", blk,
                    for_block, host_socket);
    }
    fail(line);
    return false;
  };
  holds = placed(c, "pair", 0) && placed(c - 1, "pair", 0);
  long long next = c - 2;
  if (!listed.empty() && listed.front() <= sp.rba()) {
    for (u32 b : listed) {
      if (b > sp.rba()) break;
      if (b < sp.fs_start) continue;
      while (next >= 0 && bad.count(static_cast<u32>(next)) != 0) set(next--, 0x7FFFFFFE);
      holds = holds && placed(next, "replacement", b);
      if (holds) p.repl[b] = static_cast<u32>(next);
      if (b < sp.rba()) set(next, sp.ti ? odd_parity(b - sp.fs_start, 31) : (0x80000000u | b));
      --next;
    }
  }
  for (u32 b : listed)
    if (b >= sp.rba() && b < d) set(b, 0x7FFFFFFE);
  return p;
}

// The three-byte ECC of a 512-byte sector of the 4.1 pages: every parity complemented,
// LP8-LP15, LP0-LP7, then 1, 1, CP0-CP5 from bit 0.
inline Bytes v41_ecc(const u8* sector) {
  const codetest::LineColumn c = codetest::line_column(sector, 512);
  Bytes e(3, 0);
  for (int j = 0; j < 8; ++j) {
    e[0] |= static_cast<u8>((c.lp[static_cast<std::size_t>(8 + j)] ^ 1) << j);
    e[1] |= static_cast<u8>((c.lp[static_cast<std::size_t>(j)] ^ 1) << j);
  }
  e[2] = 3;
  for (int j = 0; j < 6; ++j) e[2] |= static_cast<u8>((c.cp[static_cast<std::size_t>(j)] ^ 1) << (j + 2));
  return e;
}

// The Monahans six-byte ECC of a 512-byte sector of a byte string: the sector's 256 words
// (low byte first), their even and odd bits as two streams of 256 bytes, each stream's
// line-column code, the two interleaved bit by bit.
inline Bytes six_byte_ecc(const u8* sector) {
  Bytes even(256), odd(256);
  for (int k = 0; k < 256; ++k) {
    const u32 w = sector[2 * k] | static_cast<u32>(sector[2 * k + 1]) << 8;
    u8 e = 0, o = 0;
    for (int j = 0; j < 8; ++j) {
      e |= static_cast<u8>(((w >> (2 * j)) & 1) << j);
      o |= static_cast<u8>(((w >> (2 * j + 1)) & 1) << j);
    }
    even[static_cast<std::size_t>(k)] = e;
    odd[static_cast<std::size_t>(k)] = o;
  }
  const auto order = [](const codetest::LineColumn& c) {
    std::vector<int> bits = {c.cp[0], c.cp[2], c.cp[4]};
    for (int n = 0; n < 16; n += 2) bits.push_back(c.lp[static_cast<std::size_t>(n)]);
    bits.insert(bits.end(), {c.cp[1], c.cp[3], c.cp[5]});
    for (int n = 1; n < 16; n += 2) bits.push_back(c.lp[static_cast<std::size_t>(n)]);
    return bits;
  };
  const std::vector<int> e = order(codetest::line_column(even)), o = order(codetest::line_column(odd));
  std::vector<int> bits;
  for (std::size_t i = 0; i < e.size(); ++i) bits.insert(bits.end(), {e[i], o[i]});
  return codetest::pack_lsb_first(bits, 6);
}

// One block-map page copy as a byte string.
inline Bytes bmp_page(const Geometry& g, const Shape& sp, const Plan& p, int copy) {
  Bytes b(g.page_bytes(), 0xFF);
  const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
  std::copy(sig, sig + 8, b.begin());
  const auto le16 = [&](u32 at, u32 v) { b[at] = static_cast<u8>(v), b[at + 1] = static_cast<u8>(v >> 8); };
  const auto le32 = [&](u32 at, u32 v) { le16(at, v & 0xFFFF), le16(at + 2, v >> 16); };
  u32 uba = sp.blocks - sp.reserve, reserve = sp.reserve, erase = 0;
  if (sp.ti) {
    const u32 f = sp.blocks - sp.fs_start;
    uba = f - f * 3 / 128;
    reserve = f * 3 / 128;
    erase = odd_parity((g.main_words() * g.pages_per_block) & 0xFFFF, 15) & 0xFFFF;
  } else {
    const u32 bytes = g.main_bytes * g.pages_per_block;
    erase = bytes;
    for (u32 n = 15; n <= 21; ++n)
      if (bytes == 1u << n) erase = n;
    erase = odd_parity(erase, 15) & 0xFFFF;
  }
  for (u32 at : {8u, 16u}) {
    le32(at, odd_parity(uba, 31));
    le16(at + 4, erase);
  }
  le16(14, copy == 0 ? 0 : 0xFFFF);
  le16(22, g.main_bytes <= 512 ? 512 : 2048);
  le16(26, odd_parity(reserve, 15) & 0xFFFF);
  le16(28, odd_parity(reserve, 15) & 0xFFFF);
  for (std::size_t k = 0; k < p.table.size(); ++k) le32(static_cast<u32>(32 + 4 * k), p.table[k]);
  u8* spare = b.data() + g.main_bytes;
  const u32 sectors = g.main_bytes / 512;
  switch (sp.codes) {
    case Codes::none: break;
    case Codes::six_byte:
      for (u32 n = 0; n < sectors; ++n) {
        const Bytes e = six_byte_ecc(b.data() + 512 * n);
        std::copy(e.begin(), e.end(), spare + 40 + 6 * n);
      }
      break;
    case Codes::omap: spare[3] = 0; break;
    case Codes::v41: {
      if (!sp.header_ecc) break;
      // The status byte in the target's buffer: the other byte of its word on 16 bits.
      if (sp.status < g.spare_bytes) spare[g.bus_width == 16 ? sp.status ^ 1 : sp.status] = 0x0F;
      if (sp.hardware_ecc) break;
      const u32 gap = sp.ecc1 > sp.ecc2 ? sp.ecc1 - sp.ecc2 : sp.ecc2 - sp.ecc1;
      for (u32 n = 0; n < sectors && 3 * n + 3 <= gap; ++n) {
        const Bytes e = v41_ecc(b.data() + 512 * n);
        for (u32 at : {sp.ecc1, sp.ecc2})
          if (at + 3 * n + 3 <= g.spare_bytes) std::copy(e.begin(), e.end(), spare + at + 3 * n);
      }
      break;
    }
  }
  return b;
}

// A byte string as the device holds it: the bytes of each pair exchanged on 16 bits.
inline Bytes device_order(Bytes b, const Geometry& g) {
  if (g.bus_width == 16)
    for (std::size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
  return b;
}

inline u32 le32_at(const Bytes& b, u32 at) {
  return static_cast<u32>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<u32>(b[at + 3]) << 24;
}

// Reads socket's volume: finds the two copies by their signature from the top of the
// volume down (offset: the volume's first device block), checks each against the plan's
// page, and, through the map entries, that each replacement block holds its bad block's
// image data (pages 0 and last). "" when all holds, else the first difference.
// expect_edit, when given, changes each expected copy (a byte string) before the comparison;
// map_image_block, when given, is the image block of copy 0 whose pages from 1 on the copies'
// blocks hold (else those pages are erased).
inline std::string decode(const Geometry& g, const Shape& sp, const Plan& want, const DeviceView& device,
                          const ImageView& image, u32 offset = 0, const std::function<void(Bytes&)>& expect_edit = {},
                          std::optional<u32> map_image_block = std::nullopt) {
  const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
  std::vector<std::pair<u32, Bytes>> found;
  const u32 entries = (g.main_bytes - 32) / 4;
  for (u32 k = 0; k < std::min(sp.blocks, entries); ++k) {
    const u32 b = sp.blocks - 1 - k;
    const Bytes page = device_order(Bytes(device(offset + b, 0).begin(), device(offset + b, 0).end()), g);
    if (std::equal(sig, sig + 8, page.begin())) found.emplace_back(b, page);
  }
  if (found.size() != 2) return "found " + std::to_string(found.size()) + " block-map copies";
  if (found[0].first != want.upper || found[1].first != want.lower)
    return "block-map copies on " + std::to_string(found[1].first) + "/" + std::to_string(found[0].first) + ", expected " +
           std::to_string(want.lower) + "/" + std::to_string(want.upper);
  for (int c = 0; c < 2; ++c) {
    const Bytes& got = found[static_cast<std::size_t>(1 - c)].second;
    Bytes expect = bmp_page(g, sp, want, c);
    if (expect_edit) expect_edit(expect);
    for (std::size_t i = 0; i < expect.size(); ++i)
      if (got[i] != expect[i])
        return "block-map copy " + std::to_string(c) + " differs at byte " + std::to_string(i);
    for (u32 pg = 1; pg < g.pages_per_block; ++pg) {
      const auto other = device(offset + found[static_cast<std::size_t>(1 - c)].first, pg);
      if (map_image_block) {
        const Bytes img = image(*map_image_block + static_cast<u32>(c), pg);
        if (!std::equal(img.begin(), img.end(), other.begin()))
          return "block-map copy " + std::to_string(c) + " page " + std::to_string(pg) + " does not hold the image's page";
      } else if (!std::all_of(other.begin(), other.end(), [](u8 v) { return v == 0xFF; })) {
        return "block-map copy " + std::to_string(c) + " page " + std::to_string(pg) + " is not erased";
      }
    }
    if (c != 0) continue;
    // Through the map: each replacement entry names the bad block whose data it holds.
    for (u32 k = 0; k < entries; ++k) {
      const u32 v = le32_at(got, 32 + 4 * k);
      if (v == 0xFFFFFFFFu || v == 0x7FFFFFFEu || v == 0x7FFFFFFFu) continue;
      const u32 bad = sp.ti ? (v & 0x7FFFFFFFu) + sp.fs_start : v & 0x7FFFFFFFu;
      const u32 home = sp.blocks - 1 - k;
      if (bad >= sp.data()) continue;
      for (u32 pg : {0u, g.pages_per_block - 1}) {
        const auto dev = device(offset + home, pg);
        const Bytes img = image(offset + bad, pg);
        if (!std::equal(img.begin(), img.end(), dev.begin()))
          return "replacement block " + std::to_string(home) + " does not hold image block " + std::to_string(bad);
      }
    }
  }
  return "";
}

}  // namespace ffxtest
