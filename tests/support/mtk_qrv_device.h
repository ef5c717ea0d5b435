// The MTK QRV/KB7/JN4 schemes (178 and its revision 185), written here from their
// definitions for the tests and the conformance run: the keys, the images' structures
// (FMD 4 map table and pattern page, FMD 5 regions with their block tables and the remap
// table), each socket's placement with its failure lines, and the pages the schemes rebuild
// with their spare layouts. Nothing here calls the schemes' code.
//
// Byte views: a page as the device holds it (the image file's layout) and its little-endian
// view, in which the structures are defined: the same bytes on an 8-bit device, the bytes
// of every pair exchanged on a 16-bit one (the job's byte swap off).
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mtk_pages.h"
#include "nandtypes.h"

namespace qrvdev {

using Bytes = std::vector<u8>;
// The value doubles as the contents of an erased word and as the answer to a read past the image,
// so a table walk stops at either one without telling them apart.
inline constexpr u32 kNone = 0xFFFFFFFFu;

struct Geo {
  u32 main, spare, ppb, blocks, width;
  u32 page() const { return main + spare; }
  // The product is widened before multiplying, so byte offsets built from it, as in block_at, stay
  // 64 bits wide.
  u64 block_bytes() const { return static_cast<u64>(page()) * ppb; }
};

// The little-endian view of device-order bytes and back (the same exchange).
inline Bytes le_view(Bytes b, const Geo& g) {
  // Exchanging pairs undoes itself, which lets one function serve both directions; an odd last
  // byte would stay where it is.
  if (g.width == 16)
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// ---- Keys ----

struct Keys {
  bool v306 = false;
  u32 fmd = 0, ecc = 0, feature = 0, map_off = 0, ex_block = 0, ex_addr = 0;
  // In modes other than 1, an fs_start of all ones means there is no file system, and layout_of
  // then puts its boundary at the device end.
  u32 fs_start = 0xFFFFFFFFu, fs_phys = 0, fs_blocks = 0;
  u32 parts = 0;
  u32 start[16] = {}, size[16] = {}, attr[16] = {}, max[16] = {};

  // The low two bits of the feature word choose the mode, 0 to 3; 0x12, for example, gives mode 2.
  u32 mode() const { return feature & 3; }
  bool fmd5() const { return fmd == 0x500; }

  std::map<std::string, u32> features() const {
    std::map<std::string, u32> k{{"FMD Version", fmd}, {"ECC Version", ecc}, {"Feature set", feature},
                                 {"Map Table Offset", map_off}, {"Max Partitions", parts}};
    // Mode 1 publishes the ex-header keys instead of the file system keys; place matches this by
    // taking fs_phys as 0 in that mode.
    if (mode() == 1) {
      k["Ex-Header Block"] = ex_block;
      k["Ex-Header Addr"] = ex_addr;
    } else {
      k["FielSystem Start Block"] = fs_start;
      k["FielSystem Start Physical Block"] = fs_phys;
      k["FileSystem Physical number of Blocks"] = fs_blocks;
    }
    char key[64];
    for (u32 n = 0; n < parts && n < 16; ++n) {
      const char* names[4] = {"Start", "Size", "Attribute", "Max Blks"};
      const u32 v[4] = {start[n], size[n], attr[n], max[n]};
      for (int f = 0; f < 4; ++f) {
        // For n = 2 and f = 1 the key reads "MTK Partition 2 Size".
        std::snprintf(key, sizeof key, "MTK Partition %u %s", n, names[f]);
        k[key] = v[f];
      }
    }
    return k;
  }
};

// ---- Images ----

// An image in its little-endian view: seeded main bytes, erased spare bytes; fields are
// written at flat byte offsets or at main-area positions (spare bytes skipped).
struct Image {
  Geo g;
  Bytes b;

  // The buffer starts as all FF and the loop touches main bytes only, so the spare bytes stay
  // erased. One seed reproduces the same image; the byte is taken from bits 16 to 23 because the
  // low bits of such a generator repeat after short periods.
  Image(const Geo& geo, u32 blocks, u32 seed = 7) : g(geo), b(static_cast<std::size_t>(blocks) * geo.block_bytes(), 0xFF) {
    u32 x = seed;
    for (u64 p = 0; p < static_cast<u64>(blocks) * g.ppb; ++p)
      for (u32 i = 0; i < g.main; ++i) {
        x = x * 1103515245u + 12345u;
        b[p * g.page() + i] = static_cast<u8>(x >> 16);
      }
  }
  u64 block_at(u32 blk) const { return blk * g.block_bytes(); }
  // With main 2048 and spare 64, position 2048 maps to 2112, the first main byte of the second
  // page.
  u64 main_pos(u64 p) const { return p + (p / g.main) * g.spare; }
  void put32(u64 at, u32 v) { mtkpages::put_le32(&b[at], v); }
  // Only the word's first byte is mapped, so the word has to lie within one page's main area.
  void put32_main(u64 p, u32 v) { put32(main_pos(p), v); }
  // The image file: the device-order bytes.
  Bytes file() const { return le_view(b, g); }
};

// An FMD 5 region header and block table at image block F.
struct RegionSpec {
  u32 F, L, G, D, RS, M;
  std::vector<u32> table;  // entries: block << 8 | group
};

// The header and table use flat offsets from the block start, as layout_of reads them back:
// lengths in words 0 to 3, RS at byte 20, M at byte 28, entries from byte 48. Entry 3 is thus at
// byte 60.
inline void put_region(Image& im, const RegionSpec& r) {
  const u64 at = im.block_at(r.F);
  const u32 words[8] = {r.L, r.G, static_cast<u32>(r.table.size()), r.D, 0, r.RS, 0, r.M};
  for (u32 i = 0; i < 8; ++i) im.put32(at + 4 * i, words[i]);
  for (u32 i = 8; i < 12; ++i) im.put32(at + 4 * i, 0);
  for (std::size_t k = 0; k < r.table.size(); ++k) im.put32(at + 48 + 4 * k, r.table[k]);
}

// A reader of little-endian image words (offsets in the image's little-endian view).
using Words = std::function<u32(u64 offset)>;

// The returned reader holds a reference to the bytes, so they must outlive it. A word not wholly
// inside them reads as kNone.
inline Words words_of(const Bytes& le) {
  return [&le](u64 at) { return at + 4 <= le.size() ? mtkpages::le32(&le[at]) : kNone; };
}

// ---- Set-up ----

struct Region {
  // PBN is the number of table entries: the first D belong to the data blocks, and the search for
  // reserves starts at entry RS. In the image, L blocks from F are followed by one remap block at
  // F + L and then by the D data blocks.
  u32 F, L, G, PBN, D, RS, M;
  std::vector<u32> table;
};

// What the set-up derives from keys and image; refused = the set-up's error text ("" none).
struct Layout {
  // Here c counts the partitions placed one by one, h is the first image block of partition 0, and
  // fs_l is the image block where the file system begins, or the device's block count when there
  // is none.
  u32 mode = 0, c = 0, nfs = 0, h = 0, fs_l = 0, logical = 0, region_num = 0;
  bool fs = false;
  int u_idx = -1;
  std::vector<Region> regions;        // FMD 5
  std::vector<bool> selected;         // per device block, before a power-up takes any
  std::vector<u32> fs_firsts;         // FMD 5: regions of the first FS partition, count
  u32 first_partition_regions = 0;
};

// Key values and image words are turned into one layout that all sockets share; bad blocks play no
// part until place.
inline Layout layout_of(const Keys& k, const Geo& g, const Words& word) {
  Layout L;
  L.mode = k.mode();
  const u32 dev = g.blocks;
  bool found = false;
  // Mode 1 without v306 starts from no partitions at all, and c becomes nonzero only if the search
  // below finds a file system partition after index 0.
  L.c = L.mode != 1 || k.v306 ? k.parts : 0;
  if (L.mode == 1) {
    for (u32 n = 0; n < k.parts; ++n)
      if (!found && (k.attr[n] & 0x04) != 0) {
        // The first partition with attribute bit 0x04 splits the list: those before it are placed
        // by place, and it and the later ones form the file system.
        found = true;
        L.c = n;
      }
    L.fs = found;
    L.fs_l = found ? k.start[L.c] : dev;
  } else if (k.fs_start == 0xFFFFFFFFu) {
    L.fs_l = dev;
  } else {
    L.fs = true;
    L.fs_l = k.fs_start;
    L.logical = word(k.map_off);
    // A region is 256 blocks and a partial one is dropped: 1000 blocks give 3 regions.
    L.region_num = k.fs_blocks >> 8;
  }
  L.nfs = k.parts - L.c;
  L.h = k.start[0];
  L.selected.assign(dev, true);
  for (u32 b = 0; b < L.h; ++b) L.selected[b] = false;
  if (L.fs && k.fmd5()) {
    // Mode 1 walks each file system partition by its own start and size; the other modes make one
    // walk over the logical block count read from the image.
    const u32 walks = L.mode == 1 ? L.nfs : 1;
    for (u32 d = 0; d < walks; ++d) {
      const u32 start = L.mode == 1 ? k.start[L.c + d] : L.fs_l;
      const u32 length = L.mode == 1 ? k.size[L.c + d] : L.logical;
      for (u64 i = 0; i < length;) {
        Region r;
        r.F = static_cast<u32>(start + i);
        const u64 at = r.F * g.block_bytes();
        r.L = word(at);
        r.G = word(at + 4);
        r.PBN = word(at + 8);
        r.D = word(at + 12);
        r.RS = word(at + 20);
        r.M = word(at + 28);
        for (u32 e = 0; e < r.PBN; ++e) r.table.push_back(word(at + 48 + 4 * e));
        for (u32 b = 0; b < r.L; ++b) L.selected[r.F + b] = false;
        // The L header blocks are deselected, but the remap block right behind them stays
        // selected.
        L.selected[r.F + r.L] = true;
        L.regions.push_back(r);
        if (d == 0) ++L.first_partition_regions;
        // The next region starts after L + D + 1 blocks, the 1 being the remap block: L = 1 and D
        // = 100 advance by 102. The 1 also keeps the walk moving when both lengths are zero.
        i += static_cast<u64>(r.L) + r.D + 1;
      }
    }
  } else if (L.fs) {
    // One pattern block per region follows the logical blocks, and the image blocks after those
    // are not programmed.
    const u32 patterns = L.fs_l + L.logical;
    for (u32 r = 0; r < L.region_num; ++r) L.selected[patterns + r] = true;
    for (u32 b = patterns + L.region_num; b < dev; ++b) L.selected[b] = false;
  }
  for (u32 i = 0; i < L.c; ++i) {
    L.selected[k.start[i]] = true;
    const u32 next = i + 1 < L.c ? k.start[i + 1] : L.fs_l;
    // The gap between a partition's size and the next start is deselected: start 10, size 4 and
    // next start 20 drop blocks 14 to 19.
    for (u64 b = static_cast<u64>(k.start[i]) + k.size[i]; b < next && b < dev; ++b) L.selected[b] = false;
  }
  // The search does not stop at a match, so the highest index with bit 0x10 wins. The last placed
  // partition is left out, though its bit 0x80 is required.
  if (L.mode == 1 && k.v306)
    for (u32 i = 0; i + 1 < L.c; ++i)
      if ((k.attr[i] & 0x10) != 0 && (k.attr[L.c - 1] & 0x80) != 0) L.u_idx = static_cast<int>(i);
  return L;
}

// ---- Placement ----

struct Record {
  // One record stands for one replacement taken: slot is the reserve's table row divided by G, and
  // next is the slot after it. A data block whose first replacement is bad too gets several
  // records with the same index.
  u32 region, index, group, slot, next;
};

struct Socket {
  bool fails = false;
  std::string reason;
  std::vector<u32> map, idx;   // per device block (kNone: none)
  std::vector<u32> region_bad; // FMD 4
  std::vector<Record> records; // FMD 5
};

// Arguments pass as int, so an unmapped kNone would print as -1; a format with fewer fields
// ignores the rest.
inline std::string line(const char* fmt, int a, int b = 0, int c = 0) {
  char s[160];
  std::snprintf(s, sizeof s, fmt, a, b, c);
  return s;
}

// Socket d's placement (bad: its list after the framework's rules, ascending). format3 is
// set when a socket before this one met "Format 3 does not use FMD4x": the mapping ends there
// for every socket. word reads the image's little-endian words, image_end its size.
inline Socket place(const Keys& k, const Layout& L, const Geo& g, const std::vector<u32>& bad, int d, const Words& word,
                    u64 image_end, u32 allowed, bool& format3) {
  Socket o;
  const u32 dev = g.blocks;
  const u32 fs_phys = L.mode == 1 ? 0 : k.fs_phys;  // layout mode 1 reads no FS keys
  // Sockets count from 0 while messages count down from 4, so d = 0 is DUT4.
  const int dut = 4 - d;
  o.map.assign(dev, kNone);
  o.idx.assign(dev, kNone);
  // The binary search relies on bad being in ascending order.
  const auto is_bad = [&](u64 b) { return std::binary_search(bad.begin(), bad.end(), static_cast<u32>(b)); };
  // The n-th good block from `from` (0: the first), kNone past the device.
  const auto nth_good = [&](u64 from, u64 n) -> u32 {
    // The count drops only on good blocks. With block 3 bad, from 2 and n = 1, block 2 uses up the
    // count, 3 is passed over and 4 is returned.
    for (u64 b = from; b < dev; ++b)
      if (!is_bad(b) && n-- == 0) return static_cast<u32>(b);
    return kNone;
  };
  const auto fail = [&](const std::string& why) {
    o.fails = true;
    o.reason = why;
    return o;
  };
  if (format3) return fail("Format 3 does not use FMD4x \n");
  if (L.fs && L.mode != 1) {
    u32 n = 0;
    for (u32 b : bad) n += b >= fs_phys && b < static_cast<u64>(fs_phys) + k.fs_blocks;
    // Each region offers 244 usable blocks: 4 regions with 900 logical blocks leave room for 976 -
    // 900 = 76 bad ones.
    const u32 limit = L.region_num * 244 - L.logical;
    if (n > limit) return fail(line("Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", n, dut, limit));
  }
  const std::string out_of_blocks = line("Not enough blocks on SKT %d \n", dut);
  const u32 c = L.c;
  if (!k.fmd5()) {
    u32 last_phys = kNone;
    // Mode 0 skips this placement, so the blocks below fs_l stay unmapped.
    if (L.mode != 0) {
      u32 f = c;
      // f is the first partition, from index 2 in mode 2 or 4 in mode 1, that has a window size.
      // Those before it are packed over the good blocks; from f on each starts relative to its
      // predecessor. Mode 3 packs them all.
      if (L.mode != 3)
        for (u32 i = L.mode == 2 ? 2 : 4; i < c && f == c; ++i)
          if (k.max[i] != 0) f = i;
      const u32 packed_end = f == c ? L.fs_l : k.start[f];
      const u32 free_from = L.mode == 1 && c > 3 ? k.start[3] : packed_end;
      // Image blocks from partition 3 on in mode 1 skip five good blocks: with h = 0, image block
      // 40 at or past that start takes good block number 45, counting from 0.
      for (u32 b = L.h; b < packed_end && b < dev; ++b) o.map[b] = nth_good(0, b - L.h + (b >= free_from ? 5 : 0));
      for (u32 p = f; p < c; ++p) {
        const u32 first = o.map[k.start[p - 1]];
        const u32 last = o.map[k.start[p - 1] + k.size[p - 1] - 1];
        // A window reserves room whether or not it is filled: first 100 with max 20 puts the next
        // partition at 120, while max 0 continues right after the last block. The 64-bit sum keeps
        // an unmapped kNone beyond the device instead of wrapping to 0.
        u64 q = k.max[p - 1] != 0 ? static_cast<u64>(first) + k.max[p - 1] : static_cast<u64>(last) + 1;
        for (u32 j = 0; j < k.size[p]; ++j, ++q) {
          while (q < dev && is_bad(q)) ++q;
          o.map[k.start[p] + j] = q < dev ? static_cast<u32>(q) : kNone;
        }
      }
      // A window passed would share blocks with the next partition.
      for (u32 p = f == c ? c : f - 1; p < c; ++p) {
        if (k.max[p] == 0 || k.size[p] == 0) continue;
        const u32 first = o.map[k.start[p]], last = o.map[k.start[p] + k.size[p] - 1];
        // For first 100 and max 20 the last block may be at most 119. The check begins at f - 1
        // because that partition's window already sets where f starts.
        if (first == kNone || last == kNone || last >= static_cast<u64>(first) + k.max[p]) return fail(out_of_blocks);
      }
      for (u32 b = L.h; b < L.fs_l && b < dev; ++b)
        if (o.map[b] != kNone && (last_phys == kNone || o.map[b] > last_phys)) last_phys = o.map[b];
    }
    if (!L.fs) return o;
    if (last_phys != kNone && fs_phys <= last_phys)
      return fail(line("FS Image start after %d, on DUT%d, currently %d \n", fs_phys, dut, last_phys));
    if (L.mode == 1) {
      // With fs_phys at 0, the test above already fails once any block is mapped, so this line is
      // reached only when none is. The flag then carries over to later sockets, so they must be
      // placed in order.
      format3 = true;
      return fail("Format 3 does not use FMD4x \n");
    }
    const u32 R = L.region_num;
    o.region_bad.assign(R, 0);
    for (u32 r = 0; r < R; ++r)
      for (u32 b : bad) o.region_bad[r] += b >= fs_phys + 256 * r && b <= fs_phys + 256 * r + 255;
    const auto good_in = [&](u32 r, u32 n) {
      // The search itself runs to the device end, so a result outside the region's 256 blocks has
      // to be turned into kNone.
      const u32 q = nth_good(fs_phys + 256 * r, n);
      return q != kNone && q <= fs_phys + 256 * r + 255 ? q : kNone;
    };
    const u32 patterns = L.fs_l + L.logical;
    bool short_region = false;
    const auto pattern = [&](u32 r) {
      // The pattern block takes the region's first good block, which is why data blocks start at
      // good index 1.
      o.map[patterns + r] = good_in(r, 0);
      short_region = short_region || o.map[patterns + r] == kNone;
    };
    u32 cur = 0, cnt = 0;
    for (u32 j = 0; j < L.logical && !short_region; ++j) {
      const u32 slot = word(k.map_off + 4 + 4ull * j);
      u32 n = 0;
      long long cap = 0;
      for (u32 r = 0; r < R; ++r) {
        cap += 244 - static_cast<long long>(o.region_bad[r]);
        // n counts the regions whose summed capacity does not exceed the slot. Without bad blocks,
        // slot 250 passes 244 but not 488 and falls in region 1; bad blocks in earlier regions
        // push slots onward sooner.
        n += cap <= static_cast<long long>(slot);
      }
      if (n >= R) return fail(line("FS logical block %d (slot %d) lies beyond the FS area, on DUT%d \n", j, slot, dut));
      if (n > cur) {
        // Regions jumped over still need their pattern blocks, and the block count restarts for
        // the new region.
        for (u32 r = cur + 1; r < n; ++r) pattern(r);
        cnt = 0;
      }
      if (cnt == 0) pattern(n);
      cur = n;
      ++cnt;
      // cnt is already raised here, so the third block placed in a region gets good index 3.
      o.map[L.fs_l + j] = good_in(n, cnt);
      short_region = short_region || o.map[L.fs_l + j] == kNone;
    }
    for (u32 r = cur + 1; r < R && !short_region; ++r) pattern(r);
    if (short_region) return fail(out_of_blocks);
    return o;
  }

  // FMD 5: partition 0 packed, the others along the remap table.
  const auto entry = [&](u64 x) -> u32 {
    // Entries follow one leading word, and their positions count main bytes only. With map_off 0,
    // main 2048 and spare 64, entry 511 has position 2048 and is read at byte 2112.
    const u64 p = k.map_off + 4 + 4 * x;
    const u64 at = p + (p / g.main) * g.spare;
    return at + 4 <= image_end ? word(at) : kNone;
  };
  if (c != 0) {
    for (u32 j = 0; j < k.size[0]; ++j) {
      o.map[k.start[0] + j] = nth_good(0, j);
      if (o.map[k.start[0] + j] == kNone) return fail(out_of_blocks);
    }
  }
  if (c >= 2) {
    u64 x = 0;
    if (k.size[0] != 0) {
      // Partition 1 continues in the remap table right after the entry naming partition 0's last
      // physical block, so that entry must exist.
      const u32 last = o.map[k.start[0] + k.size[0] - 1];
      while (entry(x) != last && entry(x) != kNone) ++x;
      if (entry(x) == kNone) return fail(line("Remap table holds no entry for block %d, on DUT%d \n", last, dut));
      ++x;
    }
    for (u32 b = 1; b < c; ++b) {
      if (b >= 2 && k.max[b - 1] != 0 && k.size[b - 1] != 0) x = static_cast<u64>(o.idx[k.start[b - 1]]) + k.max[b - 1];
      // These are the five entries left free in front of partition 3, the counterpart of the five
      // good blocks skipped in the FMD 4 packing.
      if (c > 3 && k.start[b - 1] + k.size[b - 1] == k.start[3]) x += 5;
      for (u32 j = 0; j < k.size[b]; ++j) {
        while (entry(x) != kNone && entry(x) < dev && is_bad(entry(x))) ++x;
        // The end of the table is tested before the range, since kNone would also count as a block
        // beyond the device.
        if (entry(x) == kNone) return fail(out_of_blocks);
        if (entry(x) >= dev)
          return fail(line("Remap table entry %d names block %d beyond the device, on DUT%d \n", static_cast<int>(x), entry(x), dut));
        o.map[k.start[b] + j] = entry(x);
        o.idx[k.start[b] + j] = static_cast<u32>(x);
        ++x;
      }
      // x is already one past the last entry used, so a first index of 30 with max 10 allows x up
      // to 40. This must come before the rotation, which changes the index stored for the
      // partition's first block.
      if (k.max[b] != 0 && k.size[b] != 0 && x > static_cast<u64>(o.idx[k.start[b]]) + k.max[b]) return fail(out_of_blocks);
      if (k.v306 && (k.attr[b] & 0x40) != 0 && k.size[b] > 1) {
        // Blocks start + 1 .. move one place down, the first goes last.
        std::rotate(o.map.begin() + k.start[b], o.map.begin() + k.start[b] + 1, o.map.begin() + k.start[b] + k.size[b]);
        // Indices turn together with the blocks, so value_of still names the entry of the mapped
        // block: 20, 21, 22 become 21, 22, 20.
        std::rotate(o.idx.begin() + k.start[b], o.idx.begin() + k.start[b] + 1, o.idx.begin() + k.start[b] + k.size[b]);
      }
    }
  }
  if (!L.fs) return o;
  for (u32 r = 0; r < L.regions.size(); ++r) {
    const Region& R = L.regions[r];
    // Each group has its own cursor to its next unused reserve entry, all starting at RS.
    std::vector<u32> rvd(8, R.RS);
    const u32 data = R.F + R.L + 1;
    for (u32 j = 0; j < R.D; ++j) {
      const u32 gr = R.table[j] & 0xFF;
      u32 blk = R.table[j] >> 8;
      // A replacement may be bad as well, so the search repeats within the same group until a good
      // block turns up or the group's reserves run out.
      while (is_bad(blk)) {
        u32 e = rvd[gr];
        while (e < R.PBN && (R.table[e] & 0xFF) != gr) ++e;
        if (e >= R.PBN) return fail(line("Found too many bad blocks on DUT%d, no reserve block left in FS region %d \n", dut, r));
        if (o.records.size() >= allowed) return fail(line("Found too many FS remap records on DUT%d, max allowed is %d \n", dut, allowed));
        blk = R.table[e] >> 8;
        // Reserve entry 37 with G = 8 is slot 4, and next becomes 5.
        o.records.push_back({r, j, gr, e / R.G, e / R.G + 1});
        rvd[gr] = e + 1;
      }
      o.map[data + j] = blk;
    }
    if (r < L.first_partition_regions && R.D != 0 && o.map[data] < fs_phys && L.mode != 1)
      return fail(line("FS Image start after %d, on DUT%d, currently %d \n", fs_phys, dut, o.map[data]));
    u32 found = kNone;
    // The remap block is the highest good group 0 entry, sought only after the replacements have
    // moved that group's cursor. With 64 entries and the cursor at 40, entries 63 down to 41 are
    // tried; entry 40 itself is not.
    for (u64 e = R.PBN; e-- > rvd[0] + 1ull && found == kNone;)
      if ((R.table[e] & 0xFF) == 0 && !is_bad(R.table[e] >> 8)) found = R.table[e] >> 8;
    if (found == kNone) return fail(line("Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", dut));
    o.map[R.F + R.L] = found;
  }
  return o;
}

// No two selected image blocks below prog on one block: "" or the scheme's line.
inline std::string one_home(const Socket& o, const std::vector<bool>& selected, u32 prog, u32 dev, int d) {
  std::vector<bool> used(dev, false);
  for (u32 b = 0; b < prog; ++b) {
    const u32 p = o.map[b];
    // Unmapped and unselected image blocks occupy nothing, so they cannot collide.
    if (p >= dev || !selected[b]) continue;
    if (used[p]) {
      char s[160];
      std::snprintf(s, sizeof s, "Image block %u lands on block %u, which holds another image block, on DUT%d \n", b, p, 4 - d);
      return s;
    }
    used[p] = true;
  }
  return "";
}

// ---- Pages ----

// Spare layout 1 or 2, ordinary or map form, over a page in its little-endian view.
inline void spare(u8* page, const Geo& g, u32 ecc, bool map, bool with_value, u32 value) {
  u8* sp = page + g.main;
  const u32 sectors = g.main == 2048 ? 4 : 1;
  // In layout 2 the block value is not written to the spare area, even when with_value is set.
  if (ecc == 2) {
    for (u32 i = 0; i < sectors; ++i) {
      const u32 q = 8 + 16 * i;
      mtkpages::ecc256(page + 512 * i, sp + q);
      mtkpages::ecc256(page + 512 * i + 256, sp + q + 3);
      if (map) mtkpages::ecc8(sp + q - 8, sp + q + 6);
    }
    return;
  }
  for (u32 i = 0; i < sectors; ++i) mtkpages::ecc512(page + 512 * i, sp + (map ? (sectors == 4 ? 8 + 16 * i : 0) : (sectors == 4 ? 44 + 4 * i : 8)));
  // The checksum comes last because it sums the code bytes just written. Only the ordinary form
  // has one; the map form may carry the block value instead.
  if (!map) mtkpages::checksum(sp, g.spare);
  else if (with_value) mtkpages::put_le32(sp + (sectors == 4 ? 4 : 12), value);
}

// The block value of image block b: FMD 4 its physical block, FMD 5 its remap index.
inline u32 value_of(const Keys& k, const Socket& o, u64 b) {
  // A partition end past the device reads as kNone instead of indexing beyond the map.
  if (b >= o.map.size()) return kNone;
  return k.fmd5() ? o.idx[b] : o.map[b];
}

// The socket's ex-header: the image's 128 bytes patched with the block values of partition 1.
inline Bytes ex_header(const Keys& k, const Socket& o, Bytes ex) {
  const u64 end = static_cast<u64>(k.start[1]) + k.size[1];
  const u64 first = (k.ex_block & 0xFFFF) == 0 ? 0 : k.start[1];
  // At most ten values are written, and words past the partition's end keep the image's bytes.
  // With start 4 and size 6, starting at block 4 fills six words, and byte 72 gets the value of
  // block 9.
  for (u32 t = 0; t < 10 && first + t < end; ++t) mtkpages::put_le32(&ex[32 + 4 * t], value_of(k, o, first + t));
  mtkpages::put_le32(&ex[72], end != 0 ? value_of(k, o, end - 1) : kNone);
  return ex;
}

// The image's ex-header bytes (little-endian view of the image).
inline Bytes ex_image(const Keys& k, const Geo& g, const Bytes& le) {
  Bytes ex(128);
  const u32 blk = k.ex_block & 0xFFFF;
  for (u32 i = 0; i < 128; ++i) {
    // Positions count main bytes only, so a header crossing a page end is gathered from both
    // pages.
    const u64 pos = k.ex_addr + i;
    ex[i] = le[blk * g.block_bytes() + (pos / g.main) * g.page() + pos % g.main];
  }
  return ex;
}

// Page `page` of image block `blk` as socket o's device must hold it, in the little-endian
// view; `img` is the image page (little-endian view). Answers whether the page is rebuilt.
inline bool expected_page(const Keys& k, const Layout& L, const Geo& g, const Socket& o, const Bytes& le_image, u32 blk,
                          u32 page, Bytes& pg) {
  // A false answer comes before anything is written, leaving pg as passed in. Rebuilt pages run
  // through done for new spare bytes, except the FOTA title page, which returns early.
  const u32 mode = L.mode, c = L.c;
  const u32 main = g.main;
  const auto val = [&](u64 b) { return value_of(k, o, b); };
  const auto attr = [&](u32 i) { return i < 16 ? k.attr[i] : 0u; };
  bool map = false, with_value = false, ecc = true;
  u32 value = 0;
  const u32 fota = (mode == 1 ? 2u : 1u) < c ? k.start[mode == 1 ? 2 : 1] : kNone;
  // A header ending exactly at a page end makes g2 the next page: ex_addr 1920 with main 2048
  // gives pages 0 and 1. Page 1 then receives no header bytes but still gets its spare codes
  // recomputed.
  const u32 g1 = k.ex_addr / main, g2 = (k.ex_addr + 128) / main;
  const u32 ex0 = k.ex_block & 0xFFFF, ex1 = k.ex_block >> 16;
  const bool B = c != 0 && (attr(c - 1) & 0x80) != 0;
  const bool U = c != 0 && (attr(c - 1) & 0x10) != 0;
  // FOTA parameters.
  u32 e_list = mode == 3 ? 1 : 2, e_space = mode == 1 ? 3 : 2, b = c, list_count = 0, space_count = 0;
  int u = -1;
  if (mode == 3) list_count = c - 1;
  if (mode == 2) list_count = space_count = c - 2;
  if (mode == 1) {
    if (k.v306) {
      if (B) b = c - 1;
      if (L.u_idx > 0 && static_cast<u32>(L.u_idx) < b) u = L.u_idx;
      // A partition singled out by u leaves the ordinary entries, so both counts drop by one.
      list_count = b - 2 - (u >= 0);
      space_count = b - 3 - (u >= 0);
    } else if (U) {
      b = c - 1;
      list_count = c - 3;
      space_count = c - 4;
    } else {
      list_count = c - 2;
      space_count = c - 3;
    }
  }
  if (blk == L.h && page == 0) {
    u32 x = 0;
    if (mode == 1) {
      const Bytes ex = ex_header(k, o, ex_image(k, g, le_image));
      // x folds the patched header's 32 words into one by XOR, which is then mixed into byte 24 of
      // each of the eight 64-byte copies.
      for (u32 w = 0; w < 32; ++w) x ^= mtkpages::le32(&ex[4 * w]);
    }
    for (u32 cp = 0; cp < 8; ++cp) {
      u8* at = &pg[64 * cp];
      if (mode == 1) mtkpages::put_le32(at + 24, mtkpages::le32(at + 24) ^ x);
      for (u32 j = 0; j < 6; ++j) {
        const u64 bb = L.h + 1 + j;
        // Physical block numbers go here even for FMD 5, not remap indices. With h = 0 and
        // start[1] = 4 the six fields hold the homes of blocks 1, 2 and 3, then three zeros.
        mtkpages::put_le16(at + 50 + 2 * j, bb >= k.start[1] ? 0 : (o.map[bb] & 0xFFFF));
      }
    }
  } else if (blk < L.fs_l) {
    if (mode == 1 && (blk == ex0 || blk == ex1) && (page == g1 || page == g2)) {
      const u32 o1 = k.ex_addr % main;
      // With ex_addr 2000 and main 2048, 48 bytes end the first page and the other 80 open the
      // next.
      const u32 head = std::min(128u, main - o1);
      Bytes ex;
      if (k.v306) {
        // This block's own bytes around the block values.
        ex.assign(128, 0xFF);
        for (u32 i = 0; i < 128; ++i) {
          const u64 pos = k.ex_addr + i;
          ex[i] = le_image[blk * g.block_bytes() + (pos / main) * g.page() + pos % main];
        }
        ex = ex_header(k, o, ex);
      } else {
        ex = ex_header(k, o, ex_image(k, g, le_image));
      }
      if (page == g1) std::copy(ex.begin(), ex.begin() + head, pg.begin() + o1);
      if (page != g1) std::copy(ex.begin() + head, ex.end(), pg.begin());
    } else if (mode == 3 && blk == fota && page == g.ppb - 1) {
      page = 2;  // the list page
      goto list;
    } else if ((mode == 2 || mode == 1) && blk == fota && page < 3) {
      if (page == 0) {
        const char text[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
        std::copy(text, text + 31, pg.begin());
        return true;
      }
      if (page == 2) goto list;
      mtkpages::put_le32(&pg[4], space_count);
      u32 at = 8;
      const auto pair = [&](bool listed, u32 i) {
        // An absent pair is filled with FF, while an absent partition triple below is filled with
        // zeros.
        if (!listed) {
          std::fill(pg.begin() + at, pg.begin() + at + 8, 0xFF);
        } else {
          mtkpages::put_le32(&pg[at], val(k.start[i]));
          mtkpages::put_le32(&pg[at + 4], val(static_cast<u64>(k.start[i]) + k.size[i] - 1));
        }
        at += 8;
      };
      for (u32 n = 0; n < 14; ++n) {
        const u32 i = e_space + n;
        // Ten triples from byte 8 end at 128, where the two pairs go; the last four triples then
        // start at 144.
        if (n == 10) {
          if (k.v306) {
            pair(u >= 0, static_cast<u32>(u));
            pair(B, c - 1);
          } else {
            pair(U, c - 1);
            pair(false, 0);
          }
        }
        if (i >= b || static_cast<int>(i) == u) {
          std::fill(pg.begin() + at, pg.begin() + at + 12, 0);
        } else {
          const u32 first = val(k.start[i]), last = val(static_cast<u64>(k.start[i]) + k.size[i] - 1);
          mtkpages::put_le32(&pg[at], first);
          mtkpages::put_le32(&pg[at + 4], last);
          // A window's end is reserved rather than used: first 100 with max 20 gives 119, and
          // without a window it is the last block's value.
          mtkpages::put_le32(&pg[at + 8], k.max[i] != 0 ? first + k.max[i] - 1 : last);
        }
        at += 12;
      }
      std::fill(pg.begin() + at, pg.begin() + at + 76, 0);
      // The triples end at 192 and the zero fill at 268, so the sum covers exactly the 67 words
      // before its own place. It includes word 0, which is still the image's.
      u32 sum = 0;
      for (u32 w = 0; w < 67; ++w) sum += mtkpages::le32(&pg[4 * w]);
      mtkpages::put_le32(&pg[268], sum);
    } else {
      bool found = false;
      const u32 from = mode == 3 ? 2 : mode == 2 ? 3 : 4;
      const u32 flags = k.v306 && mode == 1 ? 0x41u : 0x01u;
      for (u32 p = from; p < c && !found && mode != 0; ++p) {
        if (k.start[p] != blk || (k.attr[p] & flags) == 0) continue;
        found = true;
        // With attribute 0x20 in mode 1 the list starts on page 1 and page 0 keeps the image's
        // content.
        const bool page1 = mode == 1 && (k.attr[p] & 0x20) != 0;
        if (page1 && page == 0) return false;
        const u32 q = page1 ? page - 1 : page;
        const u32 n = main / 4;
        if (static_cast<u64>(q) * n > k.size[p]) return false;
        const u32 cnt = std::min(n, k.size[p] - q * n);
        // The list starts with the block after the partition's first: with 2048 main bytes a page
        // holds 512 values, so the second list page begins at start + 513.
        for (u32 i = 0; i < cnt; ++i) mtkpages::put_le32(&pg[4 * i], val(static_cast<u64>(k.start[p]) + 1 + q * n + i));
      }
      if (!found) return false;
    }
  } else if (L.fs && k.fmd5()) {
    u32 r = 0;
    while (r < L.regions.size() && L.regions[r].F + L.regions[r].L != blk) ++r;
    if (r == L.regions.size() || static_cast<u64>(page) * main >= L.regions[r].M) return false;
    const u64 from = static_cast<u64>(page) * main;
    const auto put = [&](u64 t, u32 v) {
      // Offsets run over the whole map in main bytes, so each call writes only what falls in this
      // page.
      if (t >= from && t + 2 <= from + main) mtkpages::put_le16(&pg[t - from], v);
    };
    for (const Record& e : o.records) {
      if (e.region != r) continue;
      put(2ull * e.index, e.slot);
      // The last 16 bytes of the map hold one 16-bit next slot per group: M = 4096 and group 3
      // give offset 4086, in page 1 for main 2048. Records apply in order, so the latest one for a
      // group or index stands.
      put(L.regions[r].M - 16ull + 2 * e.group, e.next);
    }
    map = true;
  } else if (L.fs && mode != 1 && page == 0 && blk >= L.fs_l + L.logical && blk < L.fs_l + L.logical + L.region_num) {
    // The page in front of the map table, whatever the pattern block's own page holds.
    const auto from = le_image.begin() + static_cast<long>(k.map_off - g.page());
    std::copy(from, from + g.page(), pg.begin());
    // The 12 added are the region's blocks beyond the 244 usable ones, so 3 bad blocks give 15.
    value = o.region_bad[blk - L.fs_l - L.logical] + 12;
    mtkpages::put_le32(&pg[64], value);
    mtkpages::put_le32(&pg[320], value);
    map = with_value = true;
  } else {
    return false;
  }
  goto done;
list:
  for (u32 n = 0; n < 10; ++n) {
    const u32 i = e_list + n;
    if (static_cast<int>(i) == u) continue;
    u8* at = &pg[16 * n];
    // The first entry's value is zero in mode 1, as are those at or past b; bytes 0 to 7 of each
    // entry remain the image's.
    mtkpages::put_le32(at + 8, i >= b || (mode == 1 && n == 0) ? 0 : val(k.start[i]));
    if ((attr(i) & 1) != 0) std::copy_n("ENFB", 4, at + 12);
    else if ((attr(i) & 2) != 0) std::copy_n("RESB", 4, at + 12);
  }
  for (u32 n = 0; n < 10; ++n) {
    const u32 i = e_list + n;
    // This overwrites the first entry's value, so it has to follow the loop above; if several
    // partitions carry bit 8, the last one stands.
    if (i < b && static_cast<int>(i) != u && (attr(i) & 8) != 0) mtkpages::put_le32(&pg[8], val(k.start[i]));
  }
  mtkpages::put_le32(&pg[160], list_count);
done:
  // The codes cover the main bytes, so they are computed after every patch.
  if (ecc) spare(pg.data(), g, k.ecc, map, with_value && !k.fmd5(), value);
  return true;
}

}  // namespace qrvdev
