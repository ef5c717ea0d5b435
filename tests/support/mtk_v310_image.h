// The MTK V310 image scheme (232) in tests, written from the format's definition: an IM
// file built from a description (header, boot and image tables, control list, file-system
// regions with their headers, block tables and mapping tables), the placement a socket's
// bad blocks give, and the pages the device must hold: the interleaved sector layout, the
// rebuilt pages with their fields and a four-error BCH parity computed by a bit-serial
// division, the remark block.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "code_refs.h"
#include "geometries.h"

namespace v310 {

using Bytes = std::vector<u8>;
using fixtures::Geometry;

inline constexpr u32 kId = 232;
inline constexpr u32 kNone = 0xFFFFFFFFu;
inline constexpr u32 kSector = 528;

struct Entry {
  u32 start, count, attr, max;
};

// A region: L leading blocks, GroupNum, DataBlknum, RvdBlkStartAddr, M, and the block
// table (entry = block << 8 | group).
struct Region {
  u32 leading, groups, data, rvd, table_bytes;
  std::vector<u32> entries;
};

struct ImFile {
  std::vector<Entry> boot;
  std::vector<Entry> code;
  // File-system images, one after the other from fs_start; each a run of regions.
  u32 fs_start = 0;
  std::vector<std::vector<Region>> fs;
  std::vector<u32> ctrl;  // control list
  u32 boot_table_at = 64;  // main-area positions in block 0
  // Header words as built (set by build_image); a test may change them through edit.
  u32 header[12] = {};
};

inline u32 table_blocks(const Geometry& g, const Region& r) {
  const u32 per = g.pages_per_block * g.main_bytes;
  return (r.table_bytes + per - 1) / per;
}
inline u32 region_span(const Geometry& g, const Region& r) { return r.leading + table_blocks(g, r) + r.data; }

// The image entries: code images, then one per file-system image (attribute 0x04).
inline std::vector<Entry> image_entries(const Geometry& g, const ImFile& s) {
  std::vector<Entry> e = s.code;
  u32 at = s.fs_start;
  for (const auto& regions : s.fs) {
    u32 n = 0;
    for (const Region& r : regions) n += region_span(g, r);
    e.push_back({at, n, 0x04, 0});
    at += n;
  }
  return e;
}

inline void put_le32(u8* p, u32 v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}
inline u32 le32(const u8* p) {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[3]) << 24;
}
inline void pairs_exchange(u8* p, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; i += 2) std::swap(p[i], p[i + 1]);
}

// Whether the image file holds 16-bit words most significant byte first (a 16-bit device
// without the job's byte swap): its 32-bit little-endian words then stand with each pair
// exchanged.
inline bool swaps(const Geometry& g, bool byte_swap) { return g.bus_width == 16 && !byte_swap; }

// Writes 32-bit words at main-area position pos of block 0 (spare bytes skipped).
inline void put_main_words(const Geometry& g, Bytes& image, u32 pos, const std::vector<u32>& words, bool swapped) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    u8 b[4];
    put_le32(b, words[i]);
    if (swapped) pairs_exchange(b, 4);
    for (u32 k = 0; k < 4; ++k) {
      const u32 at = pos + 4 * static_cast<u32>(i) + k;
      image[(at / g.main_bytes) * g.page_bytes() + at % g.main_bytes] = b[k];
    }
  }
}

// The IM file's structures written over image (blocks of flat pages); its header words
// are kept in s.header.
inline void write_structures(const Geometry& g, ImFile& s, Bytes& image, bool swapped) {
  const std::vector<Entry> images = image_entries(g, s);
  const u32 image_at = s.boot_table_at + 16 * static_cast<u32>(s.boot.size());
  const u32 ctrl_at = image_at + 16 * static_cast<u32>(images.size());
  const u32 w[12] = {g.main_bytes | (g.pages_per_block * g.main_bytes / 1024) << 16,
                     0,
                     g.bus_width,
                     0x500 | 3u << 16,
                     1,
                     0,
                     0,
                     0,
                     s.boot_table_at,
                     image_at,
                     ctrl_at,
                     static_cast<u32>(s.boot.size()) | static_cast<u32>(images.size()) << 16};
  std::copy(std::begin(w), std::end(w), s.header);
  put_main_words(g, image, 0, std::vector<u32>(w, w + 12), swapped);
  std::vector<u32> t;
  for (const Entry& e : s.boot) t.insert(t.end(), {e.start, e.count, e.attr, e.max});
  put_main_words(g, image, s.boot_table_at, t, swapped);
  t.clear();
  for (const Entry& e : images) t.insert(t.end(), {e.start, e.count, e.attr, e.max});
  put_main_words(g, image, image_at, t, swapped);
  t = {static_cast<u32>(s.ctrl.size())};
  t.insert(t.end(), s.ctrl.begin(), s.ctrl.end());
  put_main_words(g, image, ctrl_at, t, swapped);
  const u64 bb = static_cast<u64>(g.pages_per_block) * g.page_bytes();
  u32 f = s.fs_start;
  for (const auto& regions : s.fs) {
    for (const Region& r : regions) {
      std::vector<u32> words = {r.leading, r.groups, static_cast<u32>(r.entries.size()), r.data, 0, r.rvd, 0, r.table_bytes,
                                0,         0,        0,                                  0};
      words.insert(words.end(), r.entries.begin(), r.entries.end());
      for (std::size_t i = 0; i < words.size(); ++i) {
        u8* p = &image[f * bb + 4 * i];
        put_le32(p, words[i]);
        if (swapped) pairs_exchange(p, 4);
      }
      f += region_span(g, r);
    }
  }
}

// A seeded image of `blocks` blocks (main and spare bytes) with the structures.
inline Bytes build_image(const Geometry& g, ImFile& s, u32 blocks, bool swapped, u32 seed = 5) {
  Bytes image = codetest::random_bytes(static_cast<std::size_t>(blocks) * g.pages_per_block * g.page_bytes(), seed);
  write_structures(g, s, image, swapped);
  return image;
}

// ---- placement ----

struct Record {
  u32 start_page, end_page, last_page;
};

struct Placement {
  bool fails = false;
  std::vector<u32> map, remap;  // per image block
  std::vector<Record> boot, code;
  u32 img2 = 0, boot_end = 0, boot_last = 0, code_start = 0, code0_last = 0;
  std::vector<Bytes> copies;   // per region: the socket's mapping-table pages (flat, fields little-endian)
  std::vector<u32> fs_bytes;   // per image block
};

// The image's flat pages (main then spare bytes, as the file holds them).
using PageSource = std::function<Bytes(u32 block, u32 page)>;

inline PageSource pages_of(const Geometry& g, const Bytes& image) {
  return [&g, &image](u32 block, u32 page) {
    const std::size_t at = (static_cast<std::size_t>(block) * g.pages_per_block + page) * g.page_bytes();
    if (at + g.page_bytes() > image.size()) return Bytes(g.page_bytes(), 0xFF);
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at), image.begin() + static_cast<std::ptrdiff_t>(at + g.page_bytes()));
  };
}

// The placement on a socket whose listed bad blocks are `bad`.
inline Placement place(const Geometry& g, const ImFile& s, const PageSource& image, const std::vector<u32>& bad, bool swapped) {
  Placement p;
  const u32 ppb = g.pages_per_block;
  p.map.assign(g.blocks, kNone);
  p.remap.assign(g.blocks, kNone);
  p.fs_bytes.assign(g.blocks, 0);
  std::vector<bool> taken(g.blocks, false);
  for (u32 b : bad)
    if (b < g.blocks) taken[b] = true;
  const auto fail = [&] {
    p.fails = true;
    return p;
  };
  // The dummy block.
  u32 top = g.blocks;
  while (top > 0 && taken[top - 1]) --top;
  if (top == 0) return fail();
  taken[top - 1] = true;
  p.map[0] = top - 1;
  const std::vector<u32>& list = s.ctrl;
  const auto over = [&](const Entry& e) {
    u32 n = 0;
    for (u32 b = e.start; b < e.start + e.count && b < g.blocks; ++b) n += taken[b];
    return e.max != 0 && n > e.max;
  };
  // Boot entries.
  u32 x = 0;
  for (std::size_t i = 0; i < s.boot.size(); ++i) {
    const Entry& e = s.boot[i];
    if (over(e)) return fail();
    const u32 first = x;
    for (u32 b = e.start; b < e.start + e.count; ++b) {
      if (i == 0) {
        while (x < g.blocks && taken[x]) ++x;
        if (x >= g.blocks) return fail();
        p.map[b] = x;
      } else {
        while (x < list.size() && taken[list[x]]) ++x;
        if (x >= list.size()) return fail();
        p.map[b] = list[x];
      }
      p.remap[b] = x++;
    }
    if (i == 0 && e.count != 0) {
      const auto it = std::find(list.begin(), list.end(), p.map[e.start + e.count - 1]);
      if (it != list.end()) x = static_cast<u32>(it - list.begin()) + 1;
    }
    Record r;
    r.start_page = (i == 0 ? e.start : e.count != 0 ? p.remap[e.start] : first) * ppb;
    r.last_page = x * ppb - 1;
    r.end_page = e.max != 0 ? r.start_page + e.max * ppb : x * ppb;
    if (e.max != 0 && r.last_page >= r.end_page) return fail();
    x = r.end_page / ppb;
    p.boot.push_back(r);
  }
  p.img2 = s.boot.size() > 1 ? p.boot[1].start_page : p.boot[0].end_page;
  p.boot_end = p.boot.back().end_page;
  // Code images.
  x = p.boot_end / ppb;
  p.boot_last = x - 1;
  p.code_start = x;
  if (!s.code.empty()) {
    u32 y = x + s.code[0].count;
    for (std::size_t u = 0; u < s.code.size(); ++u) {
      const Entry& e = s.code[u];
      if (over(e)) return fail();
      for (u32 b = e.start; b < e.start + e.count; ++b) {
        if (u == 0) {
          if (x >= list.size()) return fail();
          if (!taken[list[x]]) {
            p.map[b] = list[x];
          } else {
            while (y < list.size() && taken[list[y]]) ++y;
            if (y >= list.size()) return fail();
            p.map[b] = list[y++];
          }
        } else {
          while (x < list.size() && taken[list[x]]) ++x;
          if (x >= list.size()) return fail();
          p.map[b] = list[x];
        }
        p.remap[b] = x++;
      }
      if (e.attr & 0x40) {
        // The first block on the last block's nominal place, every other one on its
        // predecessor's.
        std::vector<u32> m(p.map.begin() + e.start, p.map.begin() + e.start + e.count);
        std::vector<u32> r(p.remap.begin() + e.start, p.remap.begin() + e.start + e.count);
        for (u32 k = 0; k < e.count; ++k) {
          const u32 from = k == 0 ? e.count - 1 : k - 1;
          p.map[e.start + k] = m[from];
          p.remap[e.start + k] = r[from];
        }
      }
      if (u == 0) x = y;
      Record r;
      r.start_page = u == 0 ? p.code_start * ppb : p.code[u - 1].end_page + 1;
      r.last_page = x * ppb - 1;
      const u32 v = e.max != 0 ? r.start_page + e.max * ppb : x * ppb;
      r.end_page = v - 1;
      if (e.max != 0 && r.last_page > r.end_page) return fail();
      x = v / ppb;
      p.code.push_back(r);
    }
    p.code0_last = s.code[0].max != 0 ? p.code_start + s.code[0].max - 1 : p.code[0].end_page / ppb;
  }
  // File-system regions.
  u32 f = s.fs_start;
  for (const auto& regions : s.fs) {
    for (const Region& rg : regions) {
      const u32 ts = f + rg.leading;
      const u32 tb = table_blocks(g, rg);
      const u32 ds = ts + tb;
      const u32 pages = (rg.table_bytes + g.main_bytes - 1) / g.main_bytes;
      Bytes copy;
      for (u32 q = 0; q < pages; ++q) {
        const Bytes pg = image(ts + q / ppb, q % ppb);
        copy.insert(copy.end(), pg.begin(), pg.end());
      }
      if (swapped) pairs_exchange(copy.data(), copy.size());
      const auto put16 = [&](u32 pos, u32 v) {
        for (u32 k = 0; k < 2; ++k) copy[((pos + k) / g.main_bytes) * g.page_bytes() + (pos + k) % g.main_bytes] = static_cast<u8>(v >> (8 * k));
      };
      std::vector<u32> rvd(rg.groups, rg.rvd);
      bool replaced = false;
      const auto blk = [](u32 e) { return e >> 8; };
      const auto grp = [](u32 e) { return e & 0xFF; };
      p.copies.push_back(copy);
      for (u32 j = 0; j < rg.data; ++j) {
        const u32 e = rg.entries[j];
        if (!taken[blk(e)]) {
          p.map[ds + j] = blk(e);
          continue;
        }
        u32 k = rvd[grp(e)];
        while (k < rg.entries.size() && (grp(rg.entries[k]) != grp(e) || taken[blk(rg.entries[k])])) ++k;
        if (k >= rg.entries.size()) return fail();
        p.map[ds + j] = blk(rg.entries[k]);
        put16(2 * j, k / rg.groups);
        put16(rg.table_bytes - 16 + 2 * grp(e), k / rg.groups + 1);
        p.copies.back() = copy;
        rvd[grp(e)] = k + 1;
        replaced = true;
      }
      if (replaced) {
        const u32 per = ppb * g.main_bytes;
        for (u32 t = 0; t < tb; ++t) p.fs_bytes[ts + t] = std::min(per, rg.table_bytes - t * per);
      }
      u32 k = static_cast<u32>(rg.entries.size());
      for (u32 t = 0; t < tb; ++t) {
        for (;;) {
          if (k == 0 || k - 1 < rvd[0]) return fail();
          --k;
          if (grp(rg.entries[k]) == 0 && !taken[blk(rg.entries[k])]) break;
        }
        p.map[ts + t] = blk(rg.entries[k]);
      }
      f += region_span(g, rg);
    }
  }
  return p;
}

// Image blocks the scheme programs: the boot and code entries, every region's table and
// data blocks, and block 0.
inline std::vector<bool> selected(const Geometry& g, const ImFile& s) {
  std::vector<bool> sel(g.blocks, false);
  sel[0] = true;
  for (const Entry& e : s.boot)
    for (u32 b = e.start; b < e.start + e.count; ++b) sel[b] = true;
  for (const Entry& e : s.code)
    for (u32 b = e.start; b < e.start + e.count; ++b) sel[b] = true;
  u32 f = s.fs_start;
  for (const auto& regions : s.fs)
    for (const Region& r : regions) {
      for (u32 b = f + r.leading; b < f + region_span(g, r); ++b) sel[b] = true;
      f += region_span(g, r);
    }
  return sel;
}

// ---- pages ----

// Plain page -> interleaved sectors of 512 main and 16 spare bytes; bytes past the last
// whole sector keep their place.
inline Bytes interleave(const Geometry& g, const Bytes& flat) {
  Bytes out = flat;
  const u32 n = g.page_bytes() / kSector;
  for (u32 k = 0; k < n; ++k) {
    std::copy(flat.begin() + 512 * k, flat.begin() + 512 * (k + 1), out.begin() + kSector * k);
    std::copy(flat.begin() + g.main_bytes + 16 * k, flat.begin() + g.main_bytes + 16 * (k + 1), out.begin() + kSector * k + 512);
  }
  return out;
}

inline Bytes deinterleave(const Geometry& g, const u8* dev) {
  Bytes flat(dev, dev + g.page_bytes());
  const u32 n = g.page_bytes() / kSector;
  for (u32 k = 0; k < n; ++k) {
    std::copy(dev + kSector * k, dev + kSector * k + 512, flat.begin() + 512 * k);
    std::copy(dev + kSector * k + 512, dev + kSector * (k + 1), flat.begin() + g.main_bytes + 16 * k);
  }
  return flat;
}

// The 52 parity bits of a sector: bytes 0-519 from bit 0 of byte 0 (the highest
// coefficient), times x^52 mod g; parity bit k = r(51 - k) at byte 520 + k / 8, bit k % 8.
inline void bch_parity(u8* sector) {
  static const codetest::Gf2 gen = codetest::poly_from_mask(0x14523043AB86ABull);
  const codetest::Gf2 r = codetest::bch_remainder(codetest::bits_of(Bytes(sector, sector + 520), true), gen);
  for (u32 k = 0; k < 52; ++k) {
    u8& b = sector[520 + k / 8];
    b = static_cast<u8>((b & ~(1u << (k % 8))) | (r[51 - k] ? 1u << (k % 8) : 0u));
  }
}

// Whether a device sector carries its parity.
inline bool parity_holds(const u8* sector) {
  u8 s[kSector];
  std::copy(sector, sector + kSector, s);
  bch_parity(s);
  return std::equal(s, s + kSector, sector);
}

// A rebuilt page with its fields little-endian -> the bytes the device holds (the parity
// over them, each pair exchanged on a 16-bit bus) and the scheme hands out (pairs back
// again where the job's byte swap exchanges them on the way).
inline Bytes generated(const Geometry& g, const Bytes& flat_le, bool swapped, bool device_form = false) {
  Bytes out = interleave(g, flat_le);
  const bool wide = g.bus_width == 16;
  if (wide) pairs_exchange(out.data(), out.size());
  for (u32 k = 0; k < g.page_bytes() / kSector; ++k) bch_parity(out.data() + kSector * k);
  if (wide && !swapped && !device_form) pairs_exchange(out.data(), out.size());
  return out;
}

// The remark block's page: text from byte 0, the remark value at byte 512 little-endian;
// on a 16-bit bus each pair exchanged as the device holds it.
inline Bytes remark_page(const Geometry& g, u32 page, const std::string& text, u16 value, bool swapped) {
  Bytes b(g.page_bytes(), 0xFF);
  if (page != 0) return b;
  std::copy(text.begin(), text.end(), b.begin());
  b[512] = static_cast<u8>(value);
  b[513] = static_cast<u8>(value >> 8);
  if (swapped) pairs_exchange(b.data(), b.size());
  return b;
}

struct Sockets {
  Placement p[4];
  bool fails[4] = {};  // left out of the power-up (failed before or by the scheme)
};

// The flat page (fields little-endian) that socket d's placement makes of image page
// (blk, page), and whether the page is rebuilt; `carried` is the decision of the socket
// before (the rebuilt decision goes on from socket to socket).
inline bool rebuilt_page(const Geometry& g, const ImFile& s, const Placement& p, const PageSource& image, u32 blk, u32 page,
                         bool carried, bool swapped, Bytes& flat) {
  const u32 ppb = g.pages_per_block;
  flat = image(blk, page);
  if (swapped) pairs_exchange(flat.data(), flat.size());
  bool gen = carried;
  if (!s.boot.empty() && blk == s.boot[0].start && page == 1) {
    put_le32(&flat[12], p.img2);
    put_le32(&flat[16], p.boot_end);
    for (std::size_t i = 1; i < s.boot.size(); ++i) {
      put_le32(&flat[28 + 20 * (i - 1)], p.boot[i].start_page);
      put_le32(&flat[32 + 20 * (i - 1)], p.boot[i].end_page);
    }
    gen = true;
  }
  const std::size_t n = s.code.size();
  if (n != 0 && blk == s.code[0].start && page < 4) {
    if (page == 0) put_le32(&flat[64], p.code_start);
    if (page == 2) {
      put_le32(&flat[20], p.boot_last);
      put_le32(&flat[24], p.code_start);
      put_le32(&flat[28], p.code0_last);
      const std::size_t listed = n - ((s.code.back().attr & 0x80) ? 1 : 0);
      for (std::size_t u = 1; u < listed; ++u) {
        if (s.code[u].attr & 0x10) continue;
        put_le32(&flat[36 + 16 * u], p.code[u].start_page);
        put_le32(&flat[40 + 16 * u], p.code[u].end_page);
      }
    }
    if (page == 3) {
      int ui = -1;
      for (std::size_t u = 0; u < n; ++u)
        if (s.code[u].attr & 0x10) ui = static_cast<int>(u);
      put_le32(&flat[128], ui >= 0 ? p.code[ui].start_page / ppb : kNone);
      put_le32(&flat[132], ui >= 0 ? p.code[ui].last_page / ppb : kNone);
      const bool bi = (s.code.back().attr & 0x80) != 0;
      put_le32(&flat[136], bi ? p.code.back().start_page / ppb : kNone);
      put_le32(&flat[140], bi ? p.code.back().last_page / ppb : kNone);
      for (std::size_t u = 1; u <= 20 && u < n; ++u) {
        if (s.code[u].attr & 0x90) continue;
        const std::size_t at = u <= 10 ? 8 + 12 * (u - 1) : 144 + 12 * (u - 11);
        const u32 first = p.code[u].start_page / ppb;
        put_le32(&flat[at], first);
        put_le32(&flat[at + 4], p.code[u].last_page / ppb);
        put_le32(&flat[at + 8], s.code[u].max != 0 ? first + s.code[u].max - 1 : p.code[u].last_page / ppb);
      }
      u32 sum = 0;
      for (u32 i = 0; i < 268; i += 4) sum += le32(&flat[i]);
      put_le32(&flat[268], sum);
    }
    gen = page != 1;
  }
  for (std::size_t u = 1; u < n; ++u) {
    const Entry& e = s.code[u];
    if (!(e.attr & 0x41) || e.start != blk) continue;
    gen = false;
    if ((e.attr & 0x20) && page == 0) continue;
    const u32 q = (e.attr & 0x20) ? page - 1 : page;
    const u32 per = g.main_bytes / 4;
    if (q * per >= e.count) continue;
    for (u32 k = q * per; k < std::min(q * per + per, e.count); ++k)
      put_le32(&flat[4 * (k - q * per)], e.start + 1 + k < g.blocks ? p.remap[e.start + 1 + k] : kNone);
    gen = true;
  }
  const u32 bytes = p.fs_bytes[blk];
  if (bytes != 0 && page < (bytes + g.main_bytes - 1) / g.main_bytes) {
    u32 f = s.fs_start, r = 0;
    for (const auto& regions : s.fs)
      for (const Region& rg : regions) {
        const u32 ts = f + rg.leading;
        if (blk >= ts && blk < ts + table_blocks(g, rg)) {
          const std::size_t at = static_cast<std::size_t>((blk - ts) * ppb + page) * g.page_bytes();
          flat.assign(p.copies[r].begin() + static_cast<std::ptrdiff_t>(at),
                      p.copies[r].begin() + static_cast<std::ptrdiff_t>(at + g.page_bytes()));
        }
        f += region_span(g, rg);
        ++r;
      }
    gen = true;
  }
  return gen;
}

// The bytes the scheme hands out for socket d at image page (blk, page) (and the device
// holds, without the job's byte swap).
inline Bytes expected_page(const Geometry& g, const ImFile& s, const Sockets& all, const PageSource& image, int d, u32 blk,
                           u32 page, bool swapped, const std::string& text = "REMARKED BLOCK", u16 value = 0x1234) {
  if (blk == 0) return remark_page(g, page, text, value, swapped);
  bool carried = false;
  Bytes flat;
  for (int k = 0; k <= d; ++k) {
    static const Placement none = [] {
      Placement p;
      p.fs_bytes.assign(1u << 16, 0);
      p.remap.assign(1u << 16, kNone);
      return p;
    }();
    // A socket left out of the power-up has no copies, but its rules still decide.
    const Placement& pk = all.fails[k] && all.p[k].fs_bytes.empty() ? none : all.p[k];
    Placement filled = pk;
    if (filled.code.size() < s.code.size()) filled.code.resize(s.code.size(), Record{0, 0, 0});
    if (filled.boot.size() < s.boot.size()) filled.boot.resize(s.boot.size(), Record{0, 0, 0});
    if (filled.fs_bytes.size() < g.blocks) filled.fs_bytes.resize(g.blocks, 0);
    if (filled.remap.size() < g.blocks) filled.remap.resize(g.blocks, kNone);
    carried = rebuilt_page(g, s, filled, image, blk, page, carried, swapped, flat);
  }
  if (!carried) return interleave(g, image(blk, page));
  return generated(g, flat, swapped);
}

}  // namespace v310
