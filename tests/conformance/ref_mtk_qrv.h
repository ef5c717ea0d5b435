// References of the MTK QRV/KB7/JN4 schemes (178 and its revision 185), written from their
// definitions (tests/support/mtk_qrv_device.h): where every image block goes by layout mode
// and format, the sockets failed with their lines, the pages rebuilt per socket, and a
// decoder that follows the rebuilt pages' block numbers on the device to the image.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mtk_qrv_device.h"
#include "ref_skip.h"
#include "reference.h"

namespace conftest {

inline qrvdev::Geo qrv_geo(const Geometry& g) { return {g.main_bytes, g.spare_bytes, g.pages_per_block, g.blocks, g.bus_width}; }

inline qrvdev::Keys qrv_keys(const Situation& s, bool v306) {
  qrvdev::Keys k;
  k.v306 = v306;
  k.fmd = setting_of(s, "FMD Version", 0);
  k.ecc = setting_of(s, "ECC Version", 0);
  k.feature = setting_of(s, "Feature set", 0);
  k.map_off = setting_of(s, "Map Table Offset", 0);
  k.ex_block = setting_of(s, "Ex-Header Block", 0);
  k.ex_addr = setting_of(s, "Ex-Header Addr", 0);
  k.fs_start = setting_of(s, "FielSystem Start Block", 0);
  k.fs_phys = setting_of(s, "FielSystem Start Physical Block", 0);
  k.fs_blocks = setting_of(s, "FileSystem Physical number of Blocks", 0);
  k.parts = setting_of(s, "Max Partitions", 0);
  char key[64];
  for (u32 n = 0; n < k.parts && n < 16; ++n) {
    const auto get = [&](const char* f) {
      std::snprintf(key, sizeof key, f, n);
      return setting_of(s, key, 0);
    };
    k.start[n] = get("MTK Partition %u Start");
    k.size[n] = get("MTK Partition %u Size");
    k.attr[n] = get("MTK Partition %u Attribute");
    k.max[n] = get("MTK Partition %u Max Blks");
  }
  return k;
}

// One situation worked out: the layout and every socket's placement.
struct QrvPlan {
  qrvdev::Keys k;
  qrvdev::Geo g;
  std::vector<u8> le;  // the image, little-endian view
  qrvdev::Layout layout;
  std::array<qrvdev::Socket, 4> sockets;
  Outcome out;
};

inline std::shared_ptr<const QrvPlan> qrv_plan(const Situation& s, bool v306) {
  auto p = std::make_shared<QrvPlan>();
  p->k = qrv_keys(s, v306);
  p->g = qrv_geo(s.g);
  p->le = qrvdev::le_view(run_image(s).bytes(), p->g);
  const qrvdev::Words words = qrvdev::words_of(p->le);
  p->layout = qrvdev::layout_of(p->k, p->g, words);
  Outcome& out = p->out;
  out.prog = s.g.blocks - s.allowed;
  out.read = out.prog;
  framework_failures(s, out, /*block0_fails=*/true);
  bool format3 = false;
  for (int d = 0; d < 4; ++d) {
    SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
    qrvdev::Socket& q = p->sockets[static_cast<std::size_t>(d)];
    q.map.assign(s.g.blocks, qrvdev::kNone);
    q.idx.assign(s.g.blocks, qrvdev::kNone);
    if (o.fails) continue;
    q = qrvdev::place(p->k, p->layout, p->g, scheme_list(s, d), d, words, p->le.size(), s.allowed, format3);
    if (!q.fails) {
      const std::string twice = qrvdev::one_home(q, p->layout.selected, out.prog, s.g.blocks, d);
      if (!twice.empty()) {
        q.fails = true;
        q.reason = twice;
      }
    }
    if (q.fails) fail_with(o, d, q.reason);
  }
  // Selected blocks without a block on a passing socket leave the selection.
  std::vector<bool> selected = p->layout.selected;
  for (u32 b = 0; b < out.prog; ++b)
    for (int d = 0; d < 4; ++d)
      if (!out.sockets[static_cast<std::size_t>(d)].fails && p->sockets[static_cast<std::size_t>(d)].map[b] == qrvdev::kNone)
        selected[b] = false;
  for (int d = 0; d < 4; ++d) {
    SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
    if (o.fails) continue;
    for (u32 b = 0; b < out.prog; ++b) o.map.push_back(selected[b] ? p->sockets[static_cast<std::size_t>(d)].map[b] : kNoHome);
  }
  return p;
}

// The situation's plan, worked out once per case (every case runs in a process of its own).
inline std::shared_ptr<const QrvPlan> qrv_plan_of(const Situation& s, bool v306) {
  static std::map<std::string, std::shared_ptr<const QrvPlan>> plans;
  std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(&s)) + "/" + std::to_string(s.g.blocks) + "/" +
                    std::to_string(s.g.main_bytes) + "/" + std::to_string(s.g.bus_width) + "/" + std::to_string(s.img_blocks) + "/" +
                    std::to_string(s.allowed) + (s.spare_data ? "/d" : "/e");
  for (const auto& list : s.bad) {
    key += "|";
    for (u32 b : list) key += std::to_string(b) + ",";
  }
  auto& p = plans[key];
  if (!p) p = qrv_plan(s, v306);
  return p;
}

// The decoder: on a passing socket the rebuilt pages' spare codes, and their block numbers
// followed to the image: the boot header's physical blocks, each block-map page's entries
// (FMD 5: remap indices, through the image's remap table) and the list page's entries.
inline std::string qrv_decode(const Situation& s, bool v306, int dut, const PageView& device) {
  const auto p = qrv_plan_of(s, v306);
  const qrvdev::Socket& o = p->sockets[static_cast<std::size_t>(dut)];
  if (p->out.sockets[static_cast<std::size_t>(dut)].fails) return "";
  const qrvdev::Geo& g = p->g;
  const qrvdev::Keys& k = p->k;
  const auto le_page = [&](u32 blk, u32 page) {
    const auto raw = device(blk, page);
    return qrvdev::le_view(std::vector<u8>(raw.begin(), raw.end()), g);
  };
  const auto image_le = [&](u32 blk, u32 page) {
    const auto at = p->le.begin() + static_cast<long>(blk * g.block_bytes() + page * g.page());
    return std::vector<u8>(at, at + g.page());
  };
  // The physical block that a block value names.
  const auto phys_of = [&](u32 v) -> u32 {
    if (!k.fmd5()) return v;
    const u64 pos = k.map_off + 4 + 4ull * v;
    const u64 at = pos + (pos / g.main) * g.spare;
    return at + 4 <= p->le.size() ? mtkpages::le32(&p->le[at]) : qrvdev::kNone;
  };
  // Image block b's page 1 (the page no scheme rebuilds there) on the block a value names.
  const auto leads_to = [&](u32 v, u64 b) {
    const u32 phys = phys_of(v);
    if (phys >= g.blocks || b >= p->out.prog || p->out.sockets[static_cast<std::size_t>(dut)].map[b] == kNoHome) return true;
    return le_page(phys, 1) == image_le(static_cast<u32>(b), 1);
  };
  const auto spare_holds = [&](const std::vector<u8>& pg, bool map) {
    std::vector<u8> c = pg;
    qrvdev::spare(c.data(), g, k.ecc, map, map && !k.fmd5(), map ? mtkpages::le32(&c[64]) : 0);
    return c == pg;
  };
  const qrvdev::Layout& L = p->layout;
  const auto& map = p->out.sockets[static_cast<std::size_t>(dut)].map;
  if (L.h < map.size() && map[L.h] != kNoHome) {
    const std::vector<u8> boot = le_page(map[L.h], 0);
    if (!spare_holds(boot, false)) return "boot header spare";
    for (u32 j = 0; j < 6; ++j) {
      const u32 v = mtkpages::le16(&boot[50 + 2 * j]);
      if (L.h + 1 + j < k.start[1] && (o.map[L.h + 1 + j] & 0xFFFF) != v) return "boot header entry " + std::to_string(j);
      if (L.h + 1 + j < k.start[1] && !leads_to(k.fmd5() ? o.idx[L.h + 1 + j] : v, L.h + 1 + j)) return "boot header block";
    }
  }
  const u32 from = L.mode == 3 ? 2 : L.mode == 2 ? 3 : 4;
  for (u32 q = from; q < L.c && L.mode != 0; ++q) {
    const u32 flags = k.v306 && L.mode == 1 ? 0x41u : 0x01u;
    if ((k.attr[q] & flags) == 0 || map[k.start[q]] == kNoHome) continue;
    const u32 first_page = L.mode == 1 && (k.attr[q] & 0x20) != 0 ? 1 : 0;
    const std::vector<u8> t = le_page(map[k.start[q]], first_page);
    if (!spare_holds(t, false)) return "block-map page spare";
    for (u32 i = 0; i + 1 < k.size[q] && i < g.main / 4; ++i)
      if (!leads_to(mtkpages::le32(&t[4 * i]), k.start[q] + 1 + i)) return "block-map entry " + std::to_string(i);
  }
  return "";
}

inline Reference qrv_reference(bool v306, u32 image_blocks) {
  Reference r;
  r.capacity = [image_blocks](const Geometry&, u32) { return image_blocks; };
  r.outcome = [v306](const Situation& s) { return qrv_plan_of(s, v306)->out; };
  r.page = [v306](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const auto p = qrv_plan_of(s, v306);
    std::vector<u8> bytes = sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
    std::vector<u8> le = qrvdev::le_view(bytes, p->g);
    if (!qrvdev::expected_page(p->k, p->layout, p->g, p->sockets[static_cast<std::size_t>(dut)], p->le, block, page, le)) return bytes;
    return qrvdev::le_view(le, p->g);
  };
  r.decode = [v306](const Situation& s, const Outcome&, int dut, const PageView& device) { return qrv_decode(s, v306, dut, device); };
  return r;
}

}  // namespace conftest
