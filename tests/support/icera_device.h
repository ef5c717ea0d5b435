// The ICERA header and bitmap pages (schemes 152 and 240) as their boot loader reads them,
// written from the formats' definitions and sharing nothing with the schemes' code: the
// layout that the settings give, the checksum and both sector codes, builders of the bytes
// each page must hold and readers that check every field of a page read back.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "geometries.h"

namespace icera {

using fixtures::Geometry;
using Bytes = std::vector<u8>;

// A page as the target reads it (little-endian bus words) from a page as the device holds
// it without the job's byte swap, and the reverse: on a 16-bit device the bytes of every
// pair are exchanged.
inline Bytes target_order(const Geometry& g, Bytes b) {
  if (g.bus_width == 16)
    for (std::size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
  return b;
}

inline u32 le32(const Bytes& b, std::size_t at) {
  return static_cast<u32>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<u32>(b[at + 3]) << 24;
}
inline void put_le32(Bytes& b, std::size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (8 * i));
}

// ---- the codes ----

// Sum of g1 << 16 | g0 << 8 | g2 per 4-byte group, folded by OR into 16 bits, complemented.
inline u32 checksum(const u8* p, std::size_t n) {
  u32 sum = 0;
  for (std::size_t i = 0; i < n; i += 4) sum += static_cast<u32>(p[i + 1]) * 65536u + p[i] * 256u + p[i + 2];
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) | (sum >> 16);
  return ~sum;
}

// The 16-bit code of a chunk, bit by bit from its definition.
inline u32 code16(const u8* p, std::size_t n) {
  u32 x = 0, idx = 0;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= p[i];
    if (__builtin_popcount(p[i]) % 2 == 1) idx ^= static_cast<u32>(i);
  }
  const auto par = [x](std::initializer_list<int> bits) {
    u32 v = 0;
    for (int b : bits) v ^= (x >> b) & 1;
    return v;
  };
  return par({0, 1, 5, 6, 7}) | par({1, 3, 4, 7}) << 1 | par({0, 1, 2, 4, 6}) << 2 | par({0, 2, 3, 5}) << 3 | idx << 4;
}

// The 4-bit code: a 52-bit register fed bit 0 first, feedback 0x974798D860000.
inline u64 code4(const u8* p, std::size_t n) {
  u64 r = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 8; ++b) {
      const u64 f = ((p[i] >> b) ^ r) & 1;
      r >>= 1;
      if (f) r ^= 0x974798D860000ull;
    }
  }
  return r;
}

enum class Code { bits16, bits4 };

// Writes every chunk's check bytes (page in target order).
inline void place_codes(Code code, Bytes& page, const Geometry& g) {
  const std::size_t n = page.size() / 528;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t at = g.main_bytes + 16 * j + 8;
    if (code == Code::bits16) {
      page[at] = page[at + 1] = 0;
      const u32 c = code16(page.data() + 528 * j, 528);
      page[at] = static_cast<u8>(c);
      page[at + 1] = static_cast<u8>(c >> 8);
    } else {
      const u64 c = code4(page.data() + 528 * j, j + 1 == n ? 520 : 528);
      for (int i = 0; i < 8; ++i) page[at + static_cast<std::size_t>(i)] = static_cast<u8>(c >> (8 * i));
    }
  }
}

// "" when every chunk's check bytes are right, else the first chunk that is not.
inline std::string check_codes(Code code, const Bytes& page, const Geometry& g) {
  Bytes again = page;
  place_codes(code, again, g);
  const std::size_t n = page.size() / 528;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t at = g.main_bytes + 16 * j + 8;
    const std::size_t len = code == Code::bits16 ? 2 : 8;
    if (!std::equal(page.begin() + static_cast<std::ptrdiff_t>(at), page.begin() + static_cast<std::ptrdiff_t>(at + len),
                    again.begin() + static_cast<std::ptrdiff_t>(at)))
      return "check bytes of chunk " + std::to_string(j) + " are wrong";
  }
  return "";
}

// ---- the layout ----

struct Settings {
  u32 headers = 4, boot_blocks = 1, boot_copies = 4, fs_start = 16, max_header_bad = 0;
  std::array<u32, 5> start_key{};   // partitions 1-4 (entry 0 unused); 0: absent
  std::array<u32, 5> blocks_key{};  // 0: absent
};

struct Layout {
  Settings set;
  u32 usable = 0;  // image blocks programmed: min(image blocks, device blocks - allowed)
  std::array<u32, 5> start{}, blocks{}, reserve{};
  u32 boot_reserve = 0;

  bool valid(u32 k) const { return start[k] < usable && blocks[k] != 0; }
  int partition_of(u32 b) const {
    for (u32 k = 0; k < 5; ++k)
      if (valid(k) && b >= start[k] && b - start[k] < blocks[k]) return static_cast<int>(k);
    return -1;
  }
  // Whether image block b is programmed: header and boot blocks, partition data.
  bool programmed(u32 b) const {
    if (b < set.fs_start) return b < set.fs_start - boot_reserve;
    return partition_of(b) >= 0;
  }
  // The image block from which block b skips, or ~0 for a header block.
  u32 skip_start(u32 b) const {
    if (b < set.headers) return ~0u;
    if (b < set.fs_start) return set.headers;
    const int k = partition_of(b);
    return k >= 0 ? start[static_cast<std::size_t>(k)] : set.fs_start;
  }
};

inline Layout layout(const Settings& set, u32 image_blocks, u32 device_blocks, u32 allowed) {
  Layout l;
  l.set = set;
  l.usable = std::min(image_blocks, device_blocks - allowed);
  for (u32 k = 0; k < 5; ++k) {
    l.start[k] = k == 0 ? set.fs_start : l.usable;
    if (k > 0 && set.start_key[k] != 0 && set.start_key[k] > l.start[k - 1] && set.start_key[k] < l.usable)
      l.start[k] = set.start_key[k];
    const u32 room = l.start[k] < l.usable ? l.usable - l.start[k] : 0;
    l.blocks[k] = set.blocks_key[k] != 0 && set.blocks_key[k] < room ? set.blocks_key[k] : room;
  }
  for (u32 j = 0; j < 5; ++j) {
    l.reserve[j] = allowed;
    for (u32 k = 0; k < 5; ++k) {
      if (l.valid(j) && l.valid(k) && l.start[k] > l.start[j]) {
        l.reserve[j] = l.start[k] - l.start[j] - l.blocks[j];
        break;
      }
    }
  }
  l.boot_reserve = set.fs_start - set.headers - set.boot_blocks * set.boot_copies;
  return l;
}

// The k-th good block from start on a socket with these bad blocks (ascending).
inline u32 skip(const std::vector<u32>& bad, u32 b, u32 start) {
  u32 p = start, left = b - start;
  for (;; ++p) {
    if (std::binary_search(bad.begin(), bad.end(), p)) continue;
    if (left == 0) return p;
    --left;
  }
}

// The block image block b lands on (header blocks on themselves).
inline u32 home(const Layout& l, const std::vector<u32>& bad, u32 b) {
  const u32 from = l.skip_start(b);
  return from == ~0u ? b : skip(bad, b, from);
}

// ---- the pages ----

// Header copy a as the target reads it, from the image's page 0 in target order.
inline Bytes header_page(const Layout& l, const Geometry& g, Code code, const std::vector<u32>& bad, u32 a,
                         Bytes image_page) {
  Bytes& p = image_page;
  put_le32(p, 16, g.blocks);
  put_le32(p, 20, a);
  for (u32 k = 0; k < 4; ++k) put_le32(p, 24 + 4 * k, skip(bad, l.set.headers + k * l.set.boot_blocks, l.set.headers));
  if (code == Code::bits4)
    put_le32(p, 56, skip(bad, l.set.headers + 4 * l.set.boot_blocks - 1, l.set.headers));
  put_le32(p, 0, checksum(p.data() + 4, 56));
  place_codes(code, p, g);
  return p;
}

// The bitmap page as the target reads it.
inline Bytes bitmap_page(const Geometry& g, Code code, const std::vector<u32>& bad) {
  Bytes p(g.page_bytes(), 0xFF);
  std::fill(p.begin(), p.begin() + g.main_bytes, u8{0});
  for (u32 b : bad) p[b / 8] = static_cast<u8>(p[b / 8] | 1u << (b % 8));
  place_codes(code, p, g);
  return p;
}

// Reads header copy a (target order): its check bytes and checksum, its device size and
// copy number, and each boot-copy entry against where the boot copies landed (boot[k], and
// boot[4] the last block of copy 3 for the 4-bit scheme). "" when all holds.
inline std::string read_header(const Geometry& g, Code code, const Bytes& p, u32 a, const std::array<u32, 5>& boot) {
  std::string e = check_codes(code, p, g);
  if (!e.empty()) return e;
  char msg[120];
  if (le32(p, 0) != checksum(p.data() + 4, 56)) return "checksum is wrong";
  if (le32(p, 16) != g.blocks) return "device blocks " + std::to_string(le32(p, 16));
  if (le32(p, 20) != a) return "copy number " + std::to_string(le32(p, 20));
  for (u32 k = 0; k < (code == Code::bits4 ? 5u : 4u); ++k) {
    const u32 at = k < 4 ? 24 + 4 * k : 56;
    if (le32(p, at) != boot[k]) {
      std::snprintf(msg, sizeof msg, "entry at %u names block %u, not %u", at, le32(p, at), boot[k]);
      return msg;
    }
  }
  return "";
}

// Reads a bitmap page (target order): its check bytes, the blocks it marks bad (of the
// device's blocks) against the list, and the bits past the device clear. "" when all holds.
inline std::string read_bitmap(const Geometry& g, Code code, const Bytes& p, const std::vector<u32>& bad) {
  std::string e = check_codes(code, p, g);
  if (!e.empty()) return e;
  std::vector<u32> marked;
  for (u32 b = 0; b < 8 * g.main_bytes; ++b)
    if ((p[b / 8] >> (b % 8)) & 1) marked.push_back(b);
  if (marked != bad) {
    std::string t = "bitmap marks";
    for (u32 b : marked) {
      t += ' ';
      t += std::to_string(b);
    }
    return t;
  }
  for (u32 j = 0; j < g.spare_bytes; ++j) {
    const bool check = (j % 16) >= 8 && (j % 16) < 8 + (code == Code::bits16 ? 2u : 8u);
    if (!check && p[g.main_bytes + j] != 0xFF) return "spare byte " + std::to_string(j) + " is not erased";
  }
  return "";
}

}  // namespace icera
