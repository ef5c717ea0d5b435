// The MTK file-transfer format (99) in this group's tests: its keys, images that carry a
// file-system table, and a reader of its devices written from the format's definition
// (the boot page, the partition table, the block-map pages, the marker pages, every
// generated page's spare codes, and the image through the socket's map).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "mtk_pages.h"
#include "writer_support.h"

namespace mtktest {

inline constexpr u32 kFileTrans = 99;

// One partition's four keys: Start, Size, CodeFlag, MFlag.
struct Part {
  u32 start, size, code, flag;
};

// The keys of up to 16 partitions (the others unused) and the common ones.
// On pages of 512 bytes the engine judges the bad-block mark at spare byte 5, where
// small-page devices carry it (a marker page's code lies in spare bytes 0 to 3).
inline Features image_keys(const std::vector<Part>& parts, u32 allowed = 20, u32 main_bytes = 512) {
  Features k{{"Bad block handling type", kFileTrans}, {"BB: max allowed", allowed}};
  if (main_bytes == 512) k["BB: mark position"] = 5u;
  char key[64];
  const char* names[4] = {"Start", "Size", "CodeFlag", "MFlag"};
  for (u32 n = 1; n <= 16; ++n) {
    const Part p = n <= parts.size() ? parts[n - 1] : Part{0xFFFFFFFFu, 0, 1, 0};
    const u32 v[4] = {p.start, p.size, p.code, p.flag};
    for (int f = 0; f < 4; ++f) {
      std::snprintf(key, sizeof key, "MTK Partition %u %s", n, names[f]);
      k[key] = v[f];
    }
  }
  return k;
}

// An image of `blocks` blocks: seeded main bytes, erased spare bytes, and the file-system
// table's values as 32-bit little-endian numbers from the start of block `table_block`.
inline std::vector<u8> table_image(const Geometry& g, u32 blocks, u32 table_block, const std::vector<u32>& values) {
  std::vector<u8> b(static_cast<std::size_t>(blocks) * g.pages_per_block * g.page_bytes(), 0xFF);
  u32 x = 12345;
  for (std::size_t page = 0; page < static_cast<std::size_t>(blocks) * g.pages_per_block; ++page)
    for (u32 i = 0; i < g.main_bytes; ++i) {
      x = x * 1103515245u + 12345u;
      b[page * g.page_bytes() + i] = static_cast<u8>(x >> 16);
    }
  const std::size_t at = static_cast<std::size_t>(table_block) * g.pages_per_block * g.page_bytes();
  for (std::size_t l = 0; l < values.size(); ++l) mtkpages::put_le32(&b[at + 4 * l], values[l]);
  return b;
}

// What a socket's device must hold: the block of each image block (code area, logical
// blocks, markers) and each region's marker value.
struct ImagePlan {
  std::vector<Part> parts;
  u32 fs_start, logical, regions;
  std::vector<u32> place;    // per image block, kNoBlock where it has none
  std::vector<u32> markers;  // per region: bad blocks + 12
};

inline constexpr u32 kNoBlock = 0xFFFFFFFFu;

// The reader: "" when the device holds the plan, else the first difference.
inline std::string image_mismatch(const DeviceJob& job, const Geometry& g, int d, const ImagePlan& plan) {
  const auto phys = [&](u64 b) { return b < plan.place.size() ? plan.place[b] : kNoBlock; };
  const auto page_of = [&](u32 image_block, u32 page) {
    const auto raw = job.page(d, phys(image_block), page);
    return Bytes(raw.begin(), raw.end());
  };
  const u32 main = g.main_bytes;
  const auto ordinary_spare = [&](const Bytes& b) {
    Bytes c = b;
    mtkpages::spare_v1(c.data(), main, g.spare_bytes, false, 0);
    return c == b;
  };
  // Main bytes outside the fields keep the image's; the spare bytes its layout leaves too.
  const auto same_outside = [&](const Bytes& got, u32 image_block, u32 page, std::vector<std::pair<u32, u32>> fields) {
    const Bytes img = job.image_view(image_block, page);
    for (u32 i = 0; i < main; ++i) {
      bool inside = false;
      for (const auto& [from, to] : fields) inside = inside || (i >= from && i < to);
      if (!inside && got[i] != img[i]) return false;
    }
    return true;
  };
  const std::vector<Part>& p = plan.parts;
  u32 codeparts = 0;
  while (codeparts < p.size() && p[codeparts].code != 0) ++codeparts;

  // Boot page: eight copies of the blocks of image blocks 1 to 6 (below partition 1's Size).
  const Bytes boot = page_of(0, 0);
  for (u32 c = 0; c < 8; ++c)
    for (u32 j = 1; j <= 6; ++j)
      if (mtkpages::le16(&boot[64 * c + 50 + 2 * (j - 1)]) != (j < p[0].size ? phys(j) & 0xFFFF : 0))
        return "boot page copy " + std::to_string(c) + " entry " + std::to_string(j);
  if (!ordinary_spare(boot)) return "boot page spare";
  std::vector<std::pair<u32, u32>> boot_fields;
  for (u32 c = 0; c < 8; ++c) boot_fields.push_back({64 * c + 50, 64 * c + 62});
  if (!same_outside(boot, 0, 0, boot_fields)) return "boot page outside its entries";

  // Partition table: the last page of partition 2's Start block.
  if (p.size() > 1 && p[1].start < plan.fs_start) {
    const Bytes t = page_of(p[1].start, g.pages_per_block - 1);
    const Bytes img = job.image_view(p[1].start, g.pages_per_block - 1);
    for (u32 j = 1; j <= 10; ++j) {
      const u8* e = &t[16 * (j - 1)];
      if (mtkpages::le32(e + 8) != (j < codeparts ? phys(p[j].start) : 0)) return "partition table entry " + std::to_string(j);
      const bool enfb = j < p.size() && p[j].flag == 1;
      if (enfb ? std::string(e + 12, e + 16) != "ENFB" : !std::equal(e + 12, e + 16, &img[16 * (j - 1) + 12]))
        return "partition table tag " + std::to_string(j);
    }
    if (mtkpages::le16(&t[160]) != ((codeparts - 1) & 0xFFFF)) return "partition table count";
    if (!ordinary_spare(t)) return "partition table spare";
  }

  // Block-map pages of the mapped code partitions: entry k = the block of Start + 1 + k.
  const u32 e = main / 4;
  for (u32 u = 0; u < codeparts; ++u) {
    if (p[u].code != 1 || p[u].flag != 1) continue;
    for (u32 page = 0; page * e <= p[u].size && page < g.pages_per_block; ++page) {
      const Bytes t = page_of(p[u].start, page);
      for (u32 k = page * e; k < (page + 1) * e && k < p[u].size; ++k)
        if (mtkpages::le32(&t[4 * (k - page * e)]) != phys(p[u].start + 1 + k))
          return "block map of partition " + std::to_string(u + 1) + " entry " + std::to_string(k);
      if (!ordinary_spare(t)) return "block map page spare";
      const u32 n = std::min(e, p[u].size - page * e);
      if (!same_outside(t, p[u].start, page, {{0, 4 * n}})) return "block map page outside its entries";
    }
  }

  // Marker pages: the value at main 64 and 320 and in the spare's marker layout.
  for (u32 r = 0; r < plan.regions; ++r) {
    const u32 m = plan.fs_start + plan.logical + r;
    const Bytes t = page_of(m, 0);
    const u32 v = plan.markers[r];
    if (mtkpages::le32(&t[64]) != v || mtkpages::le32(&t[320]) != v) return "marker page " + std::to_string(r) + " value";
    Bytes c = t;
    mtkpages::spare_v1(c.data(), main, g.spare_bytes, true, v);
    if (c != t) return "marker page " + std::to_string(r) + " spare";
    Bytes img = job.image_view(m, 0);
    mtkpages::put_le32(&img[64], v);
    mtkpages::put_le32(&img[320], v);
    mtkpages::spare_v1(img.data(), main, g.spare_bytes, true, v);
    if (img != t) return "marker page " + std::to_string(r) + " beside its fields";
  }

  // The file-system logical blocks, whole, through the map.
  for (u32 l = 0; l < plan.logical; ++l)
    for (u32 page = 0; page < g.pages_per_block; ++page) {
      const auto got = job.page(d, phys(plan.fs_start + l), page);
      const Bytes want = job.image_view(plan.fs_start + l, page);
      if (!std::equal(got.begin(), got.end(), want.begin(), want.end())) return "logical block " + std::to_string(l);
    }
  return "";
}

}  // namespace mtktest
