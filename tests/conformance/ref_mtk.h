// References of the MTK file-transfer, FDM 4.5 and Android writer schemes, written from
// their definitions.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mtk_pages.h"
#include "ref_skip.h"
#include "reference.h"

namespace conftest {

// ---- The Android writer (238) and its skip copy (242) ----

// Both program one image block more than the skip rule, N = min(image, device - allowed)
// + 1, and read as many. The skip copy places every block by the skip rule from block 0; a
// socket on which block N - 1 lies past the device fails. The writer's block N - 1 is its
// marker block, on the device's last block on every socket; a socket on which that block
// is bad, or on which image block N - 2 reaches it, fails.
inline Reference writer_reference(bool own_marker) {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [own_marker](const Situation& s) {
    Outcome out;
    out.prog = std::min(s.img_blocks, s.g.blocks - s.allowed) + 1;
    out.read = out.prog;
    framework_failures(s, out);
    const u32 last = s.g.blocks - 1;
    const u32 extra = out.prog - 1;
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32>& bad = s.bad[static_cast<std::size_t>(d)];
      const std::vector<u32> skip = sim::test::skip_map(bad, s.g.blocks, out.prog);
      char line[96];
      if (!own_marker) {
        if (skip.size() < out.prog) {
          std::snprintf(line, sizeof line, "Image block %u lies beyond the device on Skt%u", extra, host_socket(d));
          fail_with(o, d, line);
          continue;
        }
        o.map = skip;
        continue;
      }
      if (std::binary_search(bad.begin(), bad.end(), last)) {
        std::snprintf(line, sizeof line, "Marker block %u is bad on Skt%u", last, host_socket(d));
        fail_with(o, d, line);
        continue;
      }
      if (extra > 0 && skip[extra - 1] >= last) {
        std::snprintf(line, sizeof line, "Image block %u reaches the marker block %u on Skt%u", extra - 1, last,
                      host_socket(d));
        fail_with(o, d, line);
        continue;
      }
      o.map.assign(skip.begin(), skip.begin() + extra);
      o.map.push_back(last);
    }
    return out;
  };
  if (!own_marker) return r;

  // The marker block's pages, as the device holds them: the text pages (pages 0, 1, ppb - 4
  // and ppb - 2), the list page (the last), all others erased.
  const auto marker_page = [](const Situation& s, const std::vector<u32>& listed, u32 page) {
    const u32 ppb = s.g.pages_per_block;
    std::vector<u8> b(s.g.page_bytes(), 0xFF);
    if (page == 0 || page == 1 || page + 4 == ppb || page + 2 == ppb) {
      const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
      std::memcpy(b.data(), text, sizeof text);  // with its zero
      b[s.g.main_bytes] = 0x00;                  // "BB: mark position" 0: the first spare byte
      if (s.g.bus_width == 16)
        for (std::size_t i = 0; i < 42; i += 2) std::swap(b[i], b[i + 1]);
    } else if (page + 1 == ppb) {
      std::fill(b.begin(), b.end(), 0x00);
      for (std::size_t i = 0; i < listed.size(); ++i) {
        const u32 v = listed[i];
        b[4 * i] = static_cast<u8>(v >> 24);
        b[4 * i + 1] = static_cast<u8>(v >> 16);
        b[4 * i + 2] = static_cast<u8>(v >> 8);
        b[4 * i + 3] = static_cast<u8>(v);
      }
    }
    return b;
  };
  r.page = [marker_page](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (block == std::min(s.img_blocks, s.g.blocks - s.allowed)) return marker_page(s, scheme_list(s, dut), page);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  // The device's last block, read back page by page: the text, the zeroed mark byte, the
  // socket's list as 32-bit big-endian numbers and nothing else.
  r.decode = [marker_page](const Situation& s, const Outcome&, int dut, const PageView& device) -> std::string {
    const std::vector<u32>& listed = s.bad[static_cast<std::size_t>(dut)];
    for (u32 p = 0; p < s.g.pages_per_block; ++p) {
      const auto raw = device(s.g.blocks - 1, p);
      const std::vector<u8> want = marker_page(s, listed, p);
      if (!std::equal(raw.begin(), raw.end(), want.begin(), want.end())) {
        const auto at = std::mismatch(raw.begin(), raw.end(), want.begin());
        return "marker page " + std::to_string(p) + " byte " + std::to_string(at.first - raw.begin());
      }
    }
    return "";
  };
  return r;
}

// ---- The file-transfer format (99) and FDM 4.5 (157) ----

// The partitions and settings of an MTK image job.
struct MtkKeys {
  bool fdm45 = false;
  u32 start[16] = {}, size[16] = {}, code[16] = {}, flag[16] = {}, max[16] = {};
  u32 version = 0, feature = 1;

  static MtkKeys of(const Situation& s, bool fdm45) {
    MtkKeys k;
    k.fdm45 = fdm45;
    char key[64];
    const auto get = [&](const char* fmt, u32 n) {
      std::snprintf(key, sizeof key, fmt, n);
      return setting_of(s, key, 0);
    };
    for (u32 n = 1; n <= 16; ++n) {
      k.start[n - 1] = get("MTK Partition %u Start", n);
      k.size[n - 1] = get("MTK Partition %u Size", n);
      k.code[n - 1] = get("MTK Partition %u CodeFlag", n);
      k.flag[n - 1] = get(fdm45 ? "MTK Partition %u MRFlag" : "MTK Partition %u MFlag", n);
      if (fdm45) k.max[n - 1] = get("MTK Partition %u Max blocks", n);
    }
    if (fdm45) {
      k.version = setting_of(s, "Version", 0);
      k.feature = setting_of(s, "Feature set", 0);
    }
    return k;
  }
};

// Where an MTK image goes on one socket, by the definition: the code area by the skip rule
// from block 0 (layout B: the partitions from the first windowed one on in their windows,
// the other code blocks nowhere), each region's marker on its first good block, the
// logical blocks where their table values put them (the table is not read here: the rows
// give no logical block). A selected code block that reaches the file-system area or leaves
// its window fails the socket; a deselected one there has no block.
struct MtkPlan {
  u32 fs = 16, fs_start = 0, regions = 0, logical = 0, codeparts = 0;
  bool fs_present = false;
  std::vector<u32> map;         // per image block below the programmed count; kNoHome: none
                                // or out of the selection
  std::vector<u32> place;       // the scheme's block of each image block (its tables name
                                // them), kNoHome: none
  std::vector<u32> region_bad;  // per region
  std::string fail;

  u32 table_at() const { return fs_start + logical + regions; }
  bool selected(const MtkKeys& k, u32 b) const {
    for (u32 u = 0; u < codeparts; ++u)
      if (k.start[u] == b) return true;
    if (fs_present && b >= fs_start + logical && b < table_at()) return true;
    if (!fs_present) return true;
    u64 code_end = 0;
    for (u32 u = 0; u < codeparts; ++u)
      if (k.start[u] != 0xFFFFFFFFu) code_end = std::max<u64>(code_end, static_cast<u64>(k.start[u]) + k.size[u]);
    return !(b >= code_end && b < fs_start) && b < table_at();
  }
};

inline MtkPlan mtk_plan(const MtkKeys& k, const Situation& s, int dut, u32 prog) {
  MtkPlan p;
  const u32 dev = s.g.blocks;
  const std::vector<u32> bad = scheme_list(s, dut);
  const auto is_bad = [&](u64 b) { return std::binary_search(bad.begin(), bad.end(), static_cast<u32>(b)); };
  // The n-th good block (from 0) at or after `from`, or kNoHome past the device.
  const auto good_from = [&](u64 from, u64 n) -> u32 {
    for (u64 b = from; b < dev; ++b)
      if (!is_bad(b) && n-- == 0) return static_cast<u32>(b);
    return kNoHome;
  };
  for (u32 i = 0; i < 16 && p.fs == 16; ++i)
    if (k.code[i] == 0) p.fs = i;
  if (k.start[p.fs] == 0xFFFFFFFFu) {
    p.fs_start = dev;
  } else {
    p.fs_present = true;
    p.fs_start = k.start[p.fs];
    p.regions = k.size[p.fs] / 256;
    p.logical = k.fdm45 ? k.max[p.fs] : k.flag[p.fs];
    p.codeparts = p.fs;
  }
  p.map.assign(prog, kNoHome);
  std::vector<u32> code(std::min(p.fs_start, prog), kNoHome);
  u32 C = 16, K = 16;
  u64 skip_end = p.fs_start;
  const bool layout_b = k.fdm45 && (k.feature & 1u) == 0;
  if (layout_b) {
    for (u32 i = 2; i < 16 && C == 16; ++i)
      if (k.code[i] != 1) C = i;
    K = C;
    for (u32 i = 2; i < C && K == C; ++i)
      if (k.max[i] != 0) K = i;
    if (K != C) skip_end = k.start[K];
  }
  std::vector<u32> full(dev, kNoHome);  // the code area's walk over all its blocks
  for (u64 i = 0; i < skip_end && i < dev; ++i) full[i] = good_from(0, i);
  std::vector<u64> window_end(16, 0);
  for (u32 q = K; q < C; ++q) {
    const u32 a = k.max[q - 1] != 0 ? full[k.start[q - 1]] : full[k.start[q - 1] + k.size[q - 1] - 1];
    if (a == kNoHome) continue;
    const u64 first = k.max[q - 1] != 0 ? static_cast<u64>(a) + k.max[q - 1] : static_cast<u64>(a) + 1;
    for (u64 j = 0; j < k.size[q]; ++j) full[k.start[q] + j] = good_from(first, j);
    if (k.max[q] != 0) window_end[q] = first + k.max[q];
  }
  char line[160];
  const u32 host = host_socket(dut);
  p.place.assign(dev, kNoHome);
  for (u32 b = 0; b < std::min(p.fs_start, dev); ++b) p.place[b] = p.fs_present && full[b] >= p.fs_start ? kNoHome : full[b];
  for (u32 b = 0; b < code.size(); ++b) {
    const u32 phys = full[b];
    if (phys == kNoHome) continue;
    if (!p.selected(k, b)) continue;
    if (p.fs_present && phys >= p.fs_start) {
      std::snprintf(line, sizeof line, "Code block %u reaches the file system area at block %u on DUT%u", b, p.fs_start, host);
      p.fail = line;
      return p;
    }
    for (u32 q = K; q < C; ++q) {
      if (window_end[q] == 0 || b < k.start[q] || b - k.start[q] >= k.size[q] || phys < window_end[q]) continue;
      std::snprintf(line, sizeof line, "Code block %u of MTK Partition %u leaves its window of %u blocks on DUT%u", b, q + 1,
                    k.max[q], host);
      p.fail = line;
      return p;
    }
    p.map[b] = phys;
  }
  for (u32 r = 0; r < p.regions; ++r) {
    const u32 rs = p.fs_start + 256 * r;
    p.region_bad.push_back(static_cast<u32>(std::count_if(bad.begin(), bad.end(), [&](u32 b) { return b >= rs && b < rs + 256; })));
    const u32 marker = good_from(rs, 0);
    p.place[p.fs_start + p.logical + r] = marker;
    if (p.table_at() - p.regions + r < prog) p.map[p.fs_start + p.logical + r] = marker;
  }
  return p;
}

// The MTK image schemes: they program device blocks - allowed image blocks; past the
// framework's rules a socket fails for its placement (above) or for more bad blocks in the
// file-system area than 244 x regions - logical blocks.
inline Reference mtk_image_reference(bool fdm45) {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [fdm45](const Situation& s) {
    Outcome out;
    out.prog = s.g.blocks - s.allowed;
    out.read = out.prog;
    framework_failures(s, out);
    const MtkKeys k = MtkKeys::of(s, fdm45);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const MtkPlan p = mtk_plan(k, s, d, out.prog);
      u32 in_fs = 0;
      for (u32 b : p.region_bad) in_fs += b;
      char line[128];
      if (p.fs_present && in_fs > 244 * p.regions - p.logical) {
        std::snprintf(line, sizeof line, "Found too many bad blocks in FS area: %u, on DUT%u, max allowed is %u \n", in_fs,
                      host_socket(d), 244 * p.regions - p.logical);
        fail_with(o, d, line);
        continue;
      }
      if (!p.fail.empty()) {
        fail_with(o, d, p.fail);
        continue;
      }
      o.map = p.map;
    }
    return out;
  };
  // The pages the schemes generate, over the image's.
  r.page = [fdm45](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    std::vector<u8> b = sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    const MtkKeys k = MtkKeys::of(s, fdm45);
    const MtkPlan p = mtk_plan(k, s, dut, s.g.blocks - s.allowed);
    const auto phys = [&](u64 i) { return i < p.place.size() ? p.place[i] : kNoHome; };
    const u32 main = s.g.main_bytes;
    bool marker = false;
    u32 value = 0;
    const bool layout_b = fdm45 && (k.feature & 1u) == 0;
    if (block == 0 && page == 0) {
      for (u32 c = 0; c < 8; ++c)
        for (u32 j = 1; j <= 6; ++j) mtkpages::put_le16(&b[64 * c + 50 + 2 * (j - 1)], j < k.size[0] ? phys(j) & 0xFFFF : 0);
    } else if (block < p.fs_start && !layout_b && block == k.start[1] && page + 1 == s.g.pages_per_block) {
      for (u32 j = 1; j <= 10; ++j) {
        mtkpages::put_le32(&b[16 * (j - 1) + 8], j < p.codeparts ? phys(k.start[j]) : 0);
        if (k.flag[j] == 1) std::memcpy(&b[16 * (j - 1) + 12], "ENFB", 4);
        if (k.flag[j] == 2 && fdm45) std::memcpy(&b[16 * (j - 1) + 12], "RESB", 4);
      }
      if (fdm45)
        mtkpages::put_le32(&b[160], p.codeparts - 1);
      else
        mtkpages::put_le16(&b[160], p.codeparts - 1);
    } else if (block < p.fs_start) {
      u32 u = 16;
      for (u32 i = 0; i < p.codeparts && u == 16; ++i)
        if (k.start[i] == block && k.code[i] == 1 && k.flag[i] == 1) u = i;
      const u32 e = main / 4;
      if (u == 16 || static_cast<u64>(page) * e > k.size[u]) return b;
      for (u64 i = static_cast<u64>(page) * e; i < static_cast<u64>(page + 1) * e && i < k.size[u]; ++i)
        mtkpages::put_le32(&b[4 * (i - static_cast<u64>(page) * e)], phys(k.start[u] + 1 + i));
    } else if (p.fs_present && block >= p.fs_start + p.logical && block < p.table_at() && page == 0) {
      marker = true;
      value = p.region_bad[block - p.fs_start - p.logical] + 12;
      mtkpages::put_le32(&b[64], value);
      mtkpages::put_le32(&b[320], value);
    } else {
      return b;
    }
    if (fdm45 && k.version == 2)
      mtkpages::spare_v2(b.data(), main, marker);
    else
      mtkpages::spare_v1(b.data(), main, s.g.spare_bytes, marker, value);
    return b;
  };
  // The boot page, the partition table, the block-map tables and the marker pages read
  // back from the device: their numbers against the socket's map, their codes and
  // checksums recomputed.
  r.decode = [fdm45](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const MtkKeys k = MtkKeys::of(s, fdm45);
    const std::vector<u32>& map = want.sockets[static_cast<std::size_t>(dut)].map;
    const MtkPlan p = mtk_plan(k, s, dut, want.prog);
    const auto phys = [&](u64 i) { return i < p.place.size() ? p.place[i] : kNoHome; };
    const u32 main = s.g.main_bytes;
    const u32 spare_bytes = s.g.spare_bytes;
    const auto read = [&](u32 image_block, u32 page) {
      const auto raw = device(map[image_block], page);
      return std::vector<u8>(raw.begin(), raw.end());
    };
    // The ordinary page's codes: per sector the 512-byte code, then the checksum.
    const auto spare_ok = [&](const std::vector<u8>& b) {
      std::vector<u8> c = b;
      mtkpages::spare_v1(c.data(), main, spare_bytes, false, 0);
      return c == b;
    };
    const auto boot = read(0, 0);
    for (u32 c = 0; c < 8; ++c)
      for (u32 j = 1; j <= 6; ++j)
        if (mtkpages::le16(&boot[64 * c + 50 + 2 * (j - 1)]) != (j < k.size[0] ? phys(j) & 0xFFFF : 0))
          return "boot page copy " + std::to_string(c) + " entry " + std::to_string(j);
    if (!spare_ok(boot)) return "boot page spare";
    const auto held = [&](u64 i) { return i < map.size() && map[i] != kNoHome; };
    if (k.start[1] < p.fs_start && held(k.start[1])) {
      const auto t = read(k.start[1], s.g.pages_per_block - 1);
      for (u32 j = 1; j < p.codeparts && j <= 10; ++j) {
        if (mtkpages::le32(&t[16 * (j - 1) + 8]) != phys(k.start[j])) return "partition table entry " + std::to_string(j);
        if (k.flag[j] == 1 && std::memcmp(&t[16 * (j - 1) + 12], "ENFB", 4) != 0) return "partition table tag " + std::to_string(j);
        if (fdm45 && k.flag[j] == 2 && std::memcmp(&t[16 * (j - 1) + 12], "RESB", 4) != 0)
          return "partition table tag " + std::to_string(j);
      }
      const u32 count = fdm45 ? mtkpages::le32(&t[160]) : mtkpages::le16(&t[160]);
      if (count != (fdm45 ? p.codeparts - 1 : (p.codeparts - 1) & 0xFFFF)) return "partition table count";
      if (!spare_ok(t)) return "partition table spare";
    }
    for (u32 u = 0; u < p.codeparts; ++u) {
      if (k.code[u] != 1 || k.flag[u] != 1 || !held(k.start[u])) continue;
      const u32 e = main / 4;
      for (u32 i = 0; i < k.size[u]; ++i) {
        const auto t = read(k.start[u], i / e);
        const u32 at = 4 * (i % e);
        if (mtkpages::le32(&t[at]) != phys(k.start[u] + 1 + i))
          return "block map of partition " + std::to_string(u + 1) + " entry " + std::to_string(i);
        if (i % e == 0 && !spare_ok(t)) return "block map page spare";
      }
    }
    for (u32 r = 0; r < p.regions; ++r) {
      const u32 m = p.fs_start + p.logical + r;
      if (!held(m)) continue;
      const auto t = read(m, 0);
      const u32 value = p.region_bad[r] + 12;
      if (mtkpages::le32(&t[64]) != value || mtkpages::le32(&t[320]) != value) return "marker page " + std::to_string(r);
      std::vector<u8> c = t;
      mtkpages::spare_v1(c.data(), main, spare_bytes, true, value);
      if (c != t) return "marker page spare " + std::to_string(r);
    }
    return "";
  };
  return r;
}

}  // namespace conftest
