// References of the skip family that skip_reference(start) does not cover, written from the
// schemes' definitions: the MLC page sets, the list-page schemes, the zone schemes and the
// required-good-block schemes.
#pragma once

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "reference.h"

namespace conftest {

// A numeric setting of the situation, or `absent`.
inline u32 setting_of(const Situation& s, const char* key, u32 absent) {
  const auto it = s.settings.find(key);
  return it != s.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : absent;
}

// ---- MLC page sets ----

// The skip rule from block 0; the pages of image block 0 in `left_out` carry no data, so the
// device keeps them erased (pages the geometry lacks never occur).
inline Reference mlc_reference(std::vector<u32> left_out) {
  Reference r = skip_reference(0);
  r.page = [left_out](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
    if (block == 0 && std::find(left_out.begin(), left_out.end(), page) != left_out.end())
      return std::vector<u8>(s.g.page_bytes(), 0xFF);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  return r;
}

// ---- List-page schemes ----

// What tells the two list-page layouts apart.
struct ListLayout {
  const char* signature;  // 13 characters at bytes 0 to 12
  u32 count_bytes;        // 1: (n + 1) modulo 256 at byte 16; 2: n + 1 as 16 bits, low byte first
  u32 entries_at;         // first entry byte; entries are 16 bits, low byte first
  bool list_in_image;     // an image shorter than X gives its last index to the list block
};

// The ascending good blocks of a socket.
inline std::vector<u32> good_blocks(const std::vector<u32>& bad, u32 blocks) {
  std::vector<u32> good;
  for (u32 b = 0; b < blocks; ++b)
    if (!std::binary_search(bad.begin(), bad.end(), b)) good.push_back(b);
  return good;
}

// The list page of a socket with these listed bad blocks, as the device receives it: on a
// 16-bit device each byte pair exchanged (the conformance jobs store image words most
// significant byte first, so generated pages are swapped).
inline std::vector<u8> list_page(const ListLayout& l, const Geometry& g, const std::vector<u32>& listed) {
  std::vector<u8> page(g.page_bytes(), 0xFF);
  std::copy(l.signature, l.signature + 13, page.begin());
  page[13] = 0x00;
  const u32 count = static_cast<u32>(listed.size()) + 1;
  page[16] = static_cast<u8>(count & 0xFF);
  page[17] = l.count_bytes == 2 ? static_cast<u8>(count >> 8) : 0x00;
  for (u32 at = 18; at < l.entries_at; ++at) page[at] = 0x00;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    page[l.entries_at + 2 * i] = static_cast<u8>(listed[i] & 0xFF);
    page[l.entries_at + 2 * i + 1] = static_cast<u8>(listed[i] >> 8);
  }
  if (g.bus_width == 16)
    for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
  return page;
}

// The list-page schemes, from "device blocks offset" D (in good blocks, 0 when absent) and
// X = device blocks - D - allowed: N image blocks programmed (list_in_image: the image when
// it is below X, else X; otherwise min(image, X); either plus the list block when D is 0),
// min(image, X) read. With D = 0 image block N - 1 is the list block, on the socket's first
// good block, and image block b below it lies on good block b + 1; with D above 0 image
// block b lies on good block b + D + 1. The framework's failing rules apply; a passing
// socket with fewer good blocks than the scheme places (N, or N + D + 1) fails alone.
inline Reference list_page_reference(ListLayout layout) {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed - 1; };
  const auto offset = [](const Situation& s) { return setting_of(s, "device blocks offset", 0); };
  const auto count = [layout, offset](const Situation& s) {
    const u32 d = offset(s);
    const u32 x = s.g.blocks - d - s.allowed;
    if (layout.list_in_image && s.img_blocks < x) return s.img_blocks;
    return std::min(s.img_blocks, x) + (d == 0 ? 1u : 0u);
  };
  r.outcome = [offset, count](const Situation& s) {
    Outcome out;
    const u32 d = offset(s);
    out.prog = count(s);
    out.read = std::min(s.img_blocks, s.g.blocks - d - s.allowed);
    framework_failures(s, out);
    const u64 needed = d == 0 ? out.prog : static_cast<u64>(out.prog) + d + 1;
    for (int dut = 0; dut < 4; ++dut) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(dut)];
      if (o.fails) continue;
      const std::vector<u32> good = good_blocks(s.bad[static_cast<std::size_t>(dut)], s.g.blocks);
      if (good.size() < needed) {
        char line[120];
        std::snprintf(line, sizeof line, "Not enough good blocks on Skt%u, need:%llu good blocks, found:%zu",
                      host_socket(dut), static_cast<unsigned long long>(needed), good.size());
        fail_with(o, dut, line);
        continue;
      }
      for (u32 k = 0; k < out.prog; ++k) o.map.push_back(d == 0 ? good[k + 1 == out.prog ? 0 : k + 1] : good[k + d + 1]);
    }
    return out;
  };
  r.page = [layout, offset, count](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    if (offset(s) == 0 && block + 1 == count(s)) return list_page(layout, s.g, s.bad[static_cast<std::size_t>(dut)]);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  // Every page of block 0 holds the socket's list, read back byte by byte. The list block is
  // written when the job's requests cover image block N - 1 (they cover the image blocks).
  r.decode = [layout, offset](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    if (offset(s) != 0 || want.prog > s.img_blocks) return "";
    const std::vector<u32>& bad = s.bad[static_cast<std::size_t>(dut)];
    for (u32 p = 0; p < s.g.pages_per_block; ++p) {
      const auto raw = device(0, p);
      std::vector<u8> b(raw.begin(), raw.end());
      if (s.g.bus_width == 16)
        for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
      const std::string at = "list page " + std::to_string(p) + ": ";
      if (b.size() < layout.entries_at + 2 * bad.size()) return at + "shorter than the list";
      if (std::string(b.begin(), b.begin() + 13) != layout.signature) return at + "no signature";
      if (b[13] != 0 || b[14] != 0xFF || b[15] != 0xFF) return at + "bytes 13 to 15";
      const u32 n = layout.count_bytes == 2 ? static_cast<u32>(b[16] | b[17] << 8) : b[16];
      if (n != ((bad.size() + 1) & (layout.count_bytes == 2 ? 0xFFFFu : 0xFFu)))
        return at + "count " + std::to_string(n) + " for " + std::to_string(bad.size()) + " bad blocks";
      for (u32 i = layout.count_bytes == 2 ? 18 : 17; i < layout.entries_at; ++i)
        if (b[i] != 0) return at + "byte " + std::to_string(i);
      for (std::size_t i = 0; i < bad.size(); ++i) {
        const u32 e = static_cast<u32>(b[layout.entries_at + 2 * i] | b[layout.entries_at + 2 * i + 1] << 8);
        if (e != bad[i]) return at + "entry " + std::to_string(i) + " is " + std::to_string(e);
      }
      for (std::size_t i = layout.entries_at + 2 * bad.size(); i < b.size(); ++i)
        if (b[i] != 0xFF) return at + "byte " + std::to_string(i) + " after the list";
    }
    return "";
  };
  return r;
}

// ---- Zone schemes ----

// Zones of 1,024 blocks, each with 1,000 logical blocks (zone 0 with `zone0_extra` more):
// logical block b lies in zone 0 below 1000 + e, else in zone (b - e) / 1000, and is the
// (b - first logical block of its zone)-th good block from the zone's first block, bad
// blocks of earlier zones not counted. The scheme programs (and reads) min(image,
// device - (24 zones - e)) logical blocks, and no more than the zones can start inside the
// device (a partial zone holds at most 1,000). Past the framework's rules, a socket fails at
// the first zone (the partial one included) whose good blocks cannot hold the programmed
// logical blocks of the zone, or, with a limit, whose listed bad blocks in a whole zone pass
// the limit: "Too many bad blocks in DUT%d (Zone %d: %d blks)" with the host's socket number, the zone
// and its bad blocks.
inline Reference zone_reference(u32 e, u32 limit) {
  Reference r;
  const auto count = [e](const Geometry& g, u32 image) {
    const u32 zones = g.blocks / 1024;
    const u64 logical = 1000ull * zones + e + std::min<u32>(g.blocks % 1024, 1000);
    return static_cast<u32>(std::min<u64>({image, g.blocks - (24ull * zones - e), logical}));
  };
  r.capacity = [count](const Geometry& g, u32) { return count(g, 0xFFFFFFFFu); };
  r.outcome = [e, limit, count](const Situation& s) {
    Outcome out;
    out.prog = count(s.g, s.img_blocks);
    out.read = out.prog;
    framework_failures(s, out);
    const u32 zones = s.g.blocks / 1024;
    const u32 all_zones = zones + (s.g.blocks % 1024 != 0 ? 1 : 0);
    const auto first_of = [e](u64 z) { return z == 0 ? 0 : 1000 * z + e; };
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const auto& bad = s.bad[static_cast<std::size_t>(d)];
      for (u32 z = 0; z < all_zones && !o.fails; ++z) {
        const u32 lo = 1024 * z;
        const u32 hi = std::min(lo + 1024, s.g.blocks);
        const u32 in_zone = static_cast<u32>(std::count_if(bad.begin(), bad.end(), [&](u32 b) { return b >= lo && b < hi; }));
        const u64 first = first_of(z);
        const u64 programmed = out.prog > first ? std::min<u64>(out.prog, first_of(z + 1)) - first : 0;
        if (!((limit != 0 && z < zones && in_zone > limit) || hi - lo - in_zone < programmed)) continue;
        char line[96];
        std::snprintf(line, sizeof line, "Too many bad blocks in DUT%d (Zone %u: %u blks)", 4 - d, z, in_zone);
        fail_with(o, d, line);
      }
      if (o.fails) continue;
      for (u32 k = 0; k < out.prog; ++k) {
        const u32 z = k < 1000 + e ? 0 : (k - e) / 1000;
        u64 index = k - first_of(z);
        for (u32 b = 1024 * z; b < s.g.blocks; ++b) {
          if (std::binary_search(bad.begin(), bad.end(), b)) continue;
          if (index-- == 0) {
            o.map.push_back(b);
            break;
          }
        }
      }
    }
    return out;
  };
  return r;
}

// ---- Required-good-block schemes ----

// The skip rule from block 0, and a required-good area: [0, 10) when `fixed`, else the one
// the two required-good keys give. The engine reports the bad blocks in ascending order,
// each with the sockets it is bad on; a block inside the area fails each of those sockets
// there and then (read operation, the socket's bit, address block * 4096 + 2048, value 0,
// no event-log line) and is not listed; when the host answers that the job does not go on
// (its last socket failed) the report sequence ends. The framework's failing rules then
// judge the listed blocks, and may report a socket a second time.
inline Reference required_good_reference(bool fixed) {
  Reference r = skip_reference(0);
  r.outcome = [fixed](const Situation& s) {
    const u32 start = fixed ? 0 : setting_of(s, "Required good block area: Start block", 0);
    const u32 count = fixed ? 10 : setting_of(s, "Required good block area: Number of blocks", 0);
    Outcome out;
    out.prog = std::min(s.img_blocks, s.g.blocks - s.allowed);
    out.read = out.prog;
    Situation listed = s;  // the blocks listed; the framework's area is the keys' one
    listed.rgb_start = setting_of(s, "Required good block area: Start block", 0);
    listed.rgb_size = setting_of(s, "Required good block area: Number of blocks", 0);
    std::array<std::vector<FailReport>, 4> reports;
    u8 active = 0x0F;
    for (auto& l : listed.bad) l.clear();
    for (u32 blk = 0; blk < s.g.blocks && !out.report_stop; ++blk) {
      for (int d = 0; d < 4; ++d) {
        const auto& bad = s.bad[static_cast<std::size_t>(d)];
        if (!std::binary_search(bad.begin(), bad.end(), blk)) continue;
        if (blk < start || blk - start >= count) {
          listed.bad[static_cast<std::size_t>(d)].push_back(blk);
          continue;
        }
        reports[static_cast<std::size_t>(d)].push_back(
            {"", {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), blk * 4096 + 2048, 0}});
        out.sockets[static_cast<std::size_t>(d)].unlisted.insert(blk);
        active = static_cast<u8>(active & ~(1u << d));
        if (active == 0) out.report_stop = true;  // the rest of this block's sockets are still reported
      }
    }
    if (!out.report_stop) {
      Outcome framework;
      framework_failures(listed, framework);
      for (int d = 0; d < 4; ++d) {
        const SocketOutcome& f = framework.sockets[static_cast<std::size_t>(d)];
        if (f.fails) reports[static_cast<std::size_t>(d)].push_back({f.reason, f.report});
      }
    }
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const auto& list = reports[static_cast<std::size_t>(d)];
      if (list.empty()) {
        o.map = sim::test::skip_map(s.bad[static_cast<std::size_t>(d)], s.g.blocks, out.prog);
        // The engine marks the bad blocks of identifier 88 (the fixed area's scheme) on the
        // sockets still in the job, at the first program.
        if (fixed) o.own.insert(s.bad[static_cast<std::size_t>(d)].begin(), s.bad[static_cast<std::size_t>(d)].end());
        continue;
      }
      o.fails = true;
      o.reason = list.front().reason;
      o.report = list.front().report;
      o.further.assign(list.begin() + 1, list.end());
    }
    return out;
  };
  return r;
}

}  // namespace conftest
