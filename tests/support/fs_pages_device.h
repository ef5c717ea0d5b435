// Pages that the file-system image schemes with header and list pages write of their own,
// as their targets read them, written from the formats' definitions and sharing nothing
// with the schemes' code: builders of the bytes each page must hold and readers that check
// every field of a page read back from a device.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "gbbm_device.h"
#include "geometries.h"

namespace fspages {

using fixtures::Geometry;

// A generated page as the device holds it and as the target reads it: the conformance jobs
// store image words most significant byte first, so on a 16-bit device the bytes of every
// pair of a generated page are exchanged. The same exchange turns either into the other.
inline std::vector<u8> target_view_of(u32 bus_width, const std::vector<u8>& bytes) {
  return gbbmtest::structure_order(bytes, bus_width);
}
inline std::vector<u8> target_view(const Geometry& g, const std::vector<u8>& bytes) {
  return target_view_of(g.bus_width, bytes);
}

inline u32 le32_at(const std::vector<u8>& b, std::size_t at) {
  return static_cast<u32>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<u32>(b[at + 3]) << 24);
}
inline void le32_put(std::vector<u8>& b, std::size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<u8>(v >> (8 * i));
}
inline void le16_put(std::vector<u8>& b, std::size_t at, u32 v) {
  b[at] = static_cast<u8>(v);
  b[at + 1] = static_cast<u8>(v >> 8);
}

// ---- 166: the HCC EFFS information page ----

namespace effs {

// The file system's check word: a register from 1, each byte's bits from the least
// significant; register = (register >> 1) ^ 0x84088000 when (register ^ bit) is odd.
inline u32 check_word(const u8* data, std::size_t n) {
  u32 reg = 1;
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 8; ++k) {
      const bool odd = ((reg ^ (data[i] >> k)) & 1u) != 0;
      reg = (reg >> 1) ^ (odd ? 0x84088000u : 0u);
    }
  return reg;
}

// The XOR of (n << 16) | (0xFFFF - n) over every set bit n of the 2,048 main bytes.
inline u32 xor_index(const u8* data, std::size_t n) {
  u32 e = 0;
  for (u32 bit = 0; bit < 8 * n; ++bit)
    if ((data[bit / 8] >> (bit % 8) & 1) != 0) e ^= bit << 16 | (0xFFFFu - bit);
  return e;
}

// The page a socket with these listed bad blocks must hold, as the target reads it.
inline std::vector<u8> info_page(const Geometry& g, const std::vector<u32>& listed) {
  std::vector<u8> p(g.page_bytes(), 0xFF);
  const u8 head[4] = {0x42, 0x23, 0x1A, 0xBB};
  const u8 tail[4] = {0x53, 0x74, 0x98, 0x78};
  std::copy(head, head + 4, p.begin());
  std::copy(tail, tail + 4, p.begin() + 2056);
  le16_put(p, 8, static_cast<u32>(listed.size()));
  for (std::size_t k = 0; k < listed.size(); ++k) le16_put(p, 10 + 2 * k, listed[k] & 0xFFFF);
  le32_put(p, 4, check_word(p.data() + 8, 2040));
  le32_put(p, 2052, xor_index(p.data(), 2048));
  return p;
}

// Reads the information page and checks every field: "" when it names exactly these blocks.
inline std::string read_info_page(const std::vector<u8>& p, const std::vector<u32>& listed) {
  if (p.size() < 2060) return "page shorter than 2060 bytes";
  if (!(p[0] == 0x42 && p[1] == 0x23 && p[2] == 0x1A && p[3] == 0xBB)) return "no signature at bytes 0-3";
  if (!(p[2056] == 0x53 && p[2057] == 0x74 && p[2058] == 0x98 && p[2059] == 0x78)) return "no spare signature";
  if (le32_at(p, 4) != check_word(p.data() + 8, 2040)) return "check word does not cover bytes 8-2047";
  if (le32_at(p, 2052) != xor_index(p.data(), 2048)) return "XOR-index ECC does not cover bytes 0-2047";
  const u32 n = static_cast<u32>(p[8] | p[9] << 8);
  if (n != listed.size()) return "count " + std::to_string(n) + " for " + std::to_string(listed.size()) + " blocks";
  for (u32 k = 0; k < n; ++k) {
    const u32 e = static_cast<u32>(p[10 + 2 * k] | p[11 + 2 * k] << 8);
    if (e != (listed[k] & 0xFFFF)) return "entry " + std::to_string(k) + " is " + std::to_string(e);
  }
  for (std::size_t i = 10 + 2 * n; i < p.size(); ++i) {
    if (i >= 2052 && i < 2060) continue;
    if (p[i] != 0xFF) return "byte " + std::to_string(i) + " is not erased";
  }
  return "";
}

}  // namespace effs

// ---- 39: the CindralOne list page ----

namespace cindral {

// The plain CRC-32 of the polynomial 0x04C11DB7: register from 0xFFFFFFFF, most significant
// bit first, final XOR 0xFFFFFFFF (check value 0xFC891918 for "123456789").
inline u32 crc32_msb(const u8* data, std::size_t n) {
  u32 reg = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    reg ^= static_cast<u32>(data[i]) << 24;
    for (int k = 0; k < 8; ++k) reg = (reg & 0x80000000u) != 0 ? reg << 1 ^ 0x04C11DB7u : reg << 1;
  }
  return reg ^ 0xFFFFFFFFu;
}

// The list page's CRC: the plain CRC of the main bytes but the last four, XOR those four
// taken most significant byte first.
inline u32 page_crc(const u8* main, std::size_t n) {
  const u8* t = main + n - 4;
  return crc32_msb(main, n - 4) ^ (static_cast<u32>(t[0]) << 24 | t[1] << 16 | t[2] << 8 | t[3]);
}

// Where the CRC lies: spare bytes 1-4 on pages of 2,048 main words, else 0-3.
inline std::size_t crc_at(const Geometry& g) { return g.main_bytes + (g.main_words() == 2048 ? 1 : 0); }

// The page a socket with these listed bad blocks must hold, as the target reads it.
inline std::vector<u8> list_page(const Geometry& g, const std::vector<u32>& listed) {
  std::vector<u8> p(g.page_bytes(), 0xFF);
  const u8 head[4] = {0xCE, 0xFA, 0xAD, 0xBA};
  const u8 tail[4] = {0xAF, 0xDE, 0xFE, 0xCA};
  std::copy(head, head + 4, p.begin());
  le32_put(p, 4, static_cast<u32>(listed.size()));
  for (std::size_t k = 0; k < listed.size(); ++k) le32_put(p, 8 + 4 * k, listed[k] & 0xFFFF);
  std::copy(tail, tail + 4, p.begin() + static_cast<std::ptrdiff_t>(8 + 4 * listed.size()));
  le32_put(p, crc_at(g), page_crc(p.data(), g.main_bytes));
  return p;
}

// Reads the list page and checks every field: "" when it names exactly these blocks.
inline std::string read_list_page(const Geometry& g, const std::vector<u8>& p, const std::vector<u32>& listed) {
  if (p.size() != g.page_bytes()) return "page of " + std::to_string(p.size()) + " bytes";
  if (!(p[0] == 0xCE && p[1] == 0xFA && p[2] == 0xAD && p[3] == 0xBA)) return "no head magic";
  const u32 n = le32_at(p, 4);
  if (n != listed.size()) return "count " + std::to_string(n) + " for " + std::to_string(listed.size()) + " blocks";
  for (u32 k = 0; k < n; ++k)
    if (le32_at(p, 8 + 4 * k) != (listed[k] & 0xFFFF)) return "entry " + std::to_string(k);
  const std::size_t tail = 8 + 4 * n;
  if (!(p[tail] == 0xAF && p[tail + 1] == 0xDE && p[tail + 2] == 0xFE && p[tail + 3] == 0xCA)) return "no tail magic";
  if (le32_at(p, crc_at(g)) != page_crc(p.data(), g.main_bytes)) return "CRC does not cover the main area";
  for (std::size_t i = tail + 4; i < p.size(); ++i) {
    if (i >= crc_at(g) && i < crc_at(g) + 4) continue;
    if (p[i] != 0xFF) return "byte " + std::to_string(i) + " is not erased";
  }
  return "";
}

}  // namespace cindral

// ---- 16: the Windows CE forwarding table ----

namespace samms {

// A socket's table by the forwarding rule, with T = blocks - allowed - 1 the table block's
// image block: the table lies in the highest good block, counting the bad blocks passed
// over from the top (at most down to T + 1); every bad device block, in ascending order, is
// counted and forwarded to the next candidate downward from the block below the table
// block, a bad candidate passed over and counted while the count stays within the allowed.
struct Plan {
  u32 table_block = 0;
  u32 count = 0;             // slot 0
  std::vector<u32> slots;    // slot 1 + b for every device block b (0xFFFF: good)
  bool early_fail = false;   // the top's bad blocks reached the allowed count: no table
  bool fails = false;
};

inline Plan plan(u32 blocks, u32 allowed, const std::vector<u32>& listed) {
  const auto bad = [&](u32 b) { return std::find(listed.begin(), listed.end(), b) != listed.end(); };
  Plan p;
  p.slots.assign(blocks, 0xFFFF);
  p.table_block = blocks - 1;
  while (bad(p.table_block) && static_cast<s64>(p.table_block) > static_cast<s64>(blocks) - allowed - 2) {
    ++p.count;
    --p.table_block;
  }
  if (p.count >= allowed) {
    p.early_fail = p.fails = true;
    return p;
  }
  u32 c = (p.table_block - 1) & 0xFFFF;
  for (u32 b = 0; b < blocks; ++b) {
    if (!bad(b)) continue;
    ++p.count;
    while (bad(c) && p.count <= allowed) {
      c = (c - 1) & 0xFFFF;
      ++p.count;
    }
    p.slots[b] = c;
    c = (c - 1) & 0xFFFF;
  }
  p.fails = p.count >= allowed;
  return p;
}

// The make_ecc_512 packing of the line-column code: EccGen3's with bits 0 and 1, and 2 and
// 3, of its first byte exchanged (LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1 from the top).
inline std::array<u8, 3> ecc_512(const u8* data) {
  std::array<u8, 3> e = gbbmtest::line_column_code(data, false);
  const u8 b = e[0];
  e[0] = static_cast<u8>((b & 0xF0) | (b >> 1 & 0x05) | (b << 1 & 0x0A));
  return e;
}

// Table pages 1 and on of the table block as the target reads them: the slots low byte first,
// main bytes / 2 a page; every page that holds slots carries the image's first spare bytes
// (image_spare, as the target reads them) with 8-10 the code of its first 512 main bytes;
// pages without slots are erased.
inline std::vector<std::vector<u8>> table_pages(const Geometry& g, const Plan& p, const std::vector<u8>& image_spare) {
  const u32 per_page = g.main_bytes / 2;
  std::vector<std::vector<u8>> pages(g.pages_per_block - 1, std::vector<u8>(g.page_bytes(), 0xFF));
  if (p.early_fail) return pages;
  std::vector<u32> all = {p.count};
  all.insert(all.end(), p.slots.begin(), p.slots.end());
  for (std::size_t n = 0; n < all.size(); ++n) le16_put(pages[n / per_page], 2 * (n % per_page), all[n]);
  for (std::size_t k = 0; k * per_page < all.size(); ++k) {
    std::copy(image_spare.begin(), image_spare.end(), pages[k].begin() + g.main_bytes);
    const auto e = ecc_512(pages[k].data());
    std::copy(e.begin(), e.end(), pages[k].begin() + g.main_bytes + 8);
  }
  return pages;
}

// Reads the table from its pages (as the target reads them) and checks it against the plan:
// each slot, then each page's code over the bytes it holds.
inline std::string read_table(const Geometry& g, const std::vector<std::vector<u8>>& pages, const Plan& p,
                              const std::vector<u8>& image_spare) {
  const u32 per_page = g.main_bytes / 2;
  const auto slot = [&](u32 n) { return static_cast<u32>(pages[n / per_page][2 * (n % per_page)] | pages[n / per_page][2 * (n % per_page) + 1] << 8); };
  if (slot(0) != p.count) return "slot 0 holds " + std::to_string(slot(0)) + ", not the count " + std::to_string(p.count);
  for (u32 b = 0; b < p.slots.size(); ++b)
    if (slot(1 + b) != p.slots[b]) return "slot of block " + std::to_string(b) + " holds " + std::to_string(slot(1 + b));
  const u32 used = (static_cast<u32>(p.slots.size()) + 1 + per_page - 1) / per_page;
  for (u32 k = 0; k < used; ++k) {
    const auto e = ecc_512(pages[k].data());
    for (u32 i = 0; i < image_spare.size(); ++i) {
      const u8 want = i >= 8 && i < 11 ? e[i - 8] : image_spare[i];
      if (pages[k][g.main_bytes + i] != want)
        return "table page " + std::to_string(k) + " spare byte " + std::to_string(i) + " differs";
    }
  }
  return "";
}

}  // namespace samms

// ---- 250: the UBI image header and erase-counter header pages ----

namespace ubi {

struct Partition {
  u32 lstart;  // image blocks lstart + 1 .. lstart + lsize
  u32 lsize;
  u32 pstart;  // device blocks pstart .. pstart + psize - 1
  u32 psize;
  bool ubi;
};

inline constexpr u32 kBlockBytes = 64 * 2112;

// Writes the image header into image block 0 (the image as the image file holds it): the
// count at 4, the table at 512 and the UBI flags at 752, least significant byte first; on a
// 16-bit device whose host stores words most significant byte first, the table as the target
// reads it, so each pair exchanged in the file. count: the count written (the partitions'
// number when ~0).
inline void write_header(std::vector<u8>& image, const Geometry& g, const std::vector<Partition>& parts,
                         u32 count = ~0u, bool byte_swap = false) {
  std::vector<u8> table(240, 0);
  for (std::size_t u = 0; u < parts.size() && u < 15; ++u) {
    const Partition& p = parts[u];
    le32_put(table, 16 * u, p.lstart);
    le32_put(table, 16 * u + 4, p.lsize);
    le32_put(table, 16 * u + 8, p.pstart);
    le32_put(table, 16 * u + 12, p.psize);
  }
  if (g.bus_width == 16 && !byte_swap) table = target_view(g, table);
  std::vector<u8> count_bytes(4, 0);
  le32_put(count_bytes, 0, count == ~0u ? static_cast<u32>(parts.size()) : count);
  std::copy(count_bytes.begin(), count_bytes.end(), image.begin() + 4);
  std::copy(table.begin(), table.end(), image.begin() + 512);
  for (std::size_t u = 0; u < 15; ++u) image[752 + u] = u < parts.size() && parts[u].ubi ? 1 : 0;
}

// Erases a page of the image.
inline void erase_page(std::vector<u8>& image, const Geometry& g, u32 block, u32 page) {
  const std::size_t at = (static_cast<std::size_t>(block) * g.pages_per_block + page) * g.page_bytes();
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(at), image.begin() + static_cast<std::ptrdiff_t>(at + g.page_bytes()),
            u8{0xFF});
}

// The four-error BCH code over GF(2^14) by its generator 0x1B98B3A06375B75, one message bit
// at a time from byte 0's bit 7: 56 parity bits, the highest first.
inline std::array<u8, 7> bch_ecc(const u8* data, std::size_t n) {
  const u64 g = 0x1B98B3A06375B75ull & ((1ull << 56) - 1);
  u64 r = 0;
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 7; k >= 0; --k) {
      const bool fb = ((data[i] >> k & 1) ^ (r >> 55 & 1)) != 0;
      r = (r << 1) & ((1ull << 56) - 1);
      if (fb) r ^= g;
    }
  std::array<u8, 7> out{};
  for (int i = 0; i < 7; ++i) out[static_cast<std::size_t>(i)] = static_cast<u8>(r >> (48 - 8 * i));
  return out;
}

// UBI's CRC-32: reflected 0xEDB88320 from 0xFFFFFFFF, without the final complement.
inline u32 ubi_crc(const u8* data, std::size_t n) {
  u32 c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) != 0 ? 0xEDB88320u : 0u);
  }
  return c;
}

// The public erase-counter header (UBI's own byte order, big-endian fields) with this image
// sequence number, its CRC over bytes 0-59 at 60-63.
inline std::vector<u8> public_header(u32 image_seq) {
  std::vector<u8> h(64, 0);
  const u8 magic[4] = {'U', 'B', 'I', '#'};
  std::copy(magic, magic + 4, h.begin());
  h[4] = 1;  // version
  h[18] = 0x08;  // VID header offset 2048
  h[22] = 0x10;  // data offset 4096
  for (int i = 0; i < 4; ++i) h[24 + static_cast<std::size_t>(i)] = static_cast<u8>(image_seq >> (24 - 8 * i));
  const u32 crc = ubi_crc(h.data(), 60);
  for (int i = 0; i < 4; ++i) h[60 + static_cast<std::size_t>(i)] = static_cast<u8>(crc >> (24 - 8 * i));
  return h;
}

// The page as stored, as the target reads it: the public header with every 4-byte group
// reversed, 0xFF to the page's end but for each sector's code at spare bytes 16n + 9.
inline std::vector<u8> header_page(const Geometry& g, u32 image_seq) {
  std::vector<u8> p(g.page_bytes(), 0xFF);
  const std::vector<u8> h = public_header(image_seq);
  for (std::size_t i = 0; i < 64; ++i) p[i] = h[(i & ~std::size_t{3}) + 3 - (i & 3)];
  for (u32 n = 0; 512 * n < g.main_bytes; ++n) {
    std::vector<u8> m(p.begin() + 512 * n, p.begin() + 512 * (n + 1));
    m.insert(m.end(), 9, 0xFF);
    const auto e = bch_ecc(m.data(), m.size());
    std::copy(e.begin(), e.end(), p.begin() + g.main_bytes + 16 * n + 9);
  }
  return p;
}

// Reads a page (as the target reads it) as an erase-counter header: "" when it is the one of
// this sequence number, its CRC and every sector's code right.
inline std::string read_header_page(const Geometry& g, const std::vector<u8>& p, u32 image_seq) {
  std::vector<u8> h(64);
  for (std::size_t i = 0; i < 64; ++i) h[i] = p[(i & ~std::size_t{3}) + 3 - (i & 3)];
  if (!(h[0] == 'U' && h[1] == 'B' && h[2] == 'I' && h[3] == '#')) return "no UBI# magic";
  if (h[4] != 1) return "version " + std::to_string(h[4]);
  const u32 crc = static_cast<u32>(h[60]) << 24 | h[61] << 16 | h[62] << 8 | h[63];
  if (crc != ubi_crc(h.data(), 60)) return "header CRC";
  const std::vector<u8> want = header_page(g, image_seq);
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != want[i]) return "byte " + std::to_string(i) + (i >= g.main_bytes ? " (spare)" : "");
  return "";
}

}  // namespace ubi

}  // namespace fspages
