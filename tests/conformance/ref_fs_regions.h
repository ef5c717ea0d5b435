// References of the file-system schemes with header bitmaps and fixed regions, written from
// their definitions: where each image block lands, the pages each scheme writes of its own
// on every socket (built here field by field), and decoders that read those pages back from
// the devices and follow them to the image.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "icera_device.h"
#include "tarnovile_device.h"
#include "reference.h"

namespace conftest {

// The settings of the ICERA keys in a situation (absent keys keep their defaults).
inline icera::Settings icera_settings(const Settings& s) {
  const auto num = [&](const char* key, u32 fallback) {
    const auto it = s.find(key);
    return it != s.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : fallback;
  };
  icera::Settings set;
  set.headers = num("ICERA: Header Copies", 4);
  set.boot_blocks = num("ICERA: Boot Code Blocks", 1);
  set.boot_copies = num("ICERA: Boot Code Copies", 4);
  set.fs_start = num("ICERA: Filesystem Start Block", 16);
  set.max_header_bad = num("ICERA: Max BB in Header Area", 0);
  const char* const ordinal[5] = {"1st", "2nd", "3rd", "4th", "5th"};
  for (u32 k = 0; k < 5; ++k) {
    const std::string part = std::string("ICERA: Filesystem ") + ordinal[k] + " Partition ";
    if (k > 0) set.start_key[k] = num((part + "Start Block").c_str(), 0);
    set.blocks_key[k] = num((part + "Blocks").c_str(), 0);
  }
  return set;
}

// ICERA (152, 240): header copies on their own blocks, the boot area skipped from the
// header count, each partition from its start; the framework's failing rules, then per
// socket the first limit exceeded (header, boot area, each partition in turn) fails it, also
// after the framework failed it, until no socket is left. Header pages 0 and 1 are the
// socket's header and bitmap; with bad header blocks allowed, a bad one is left out there.
inline Reference icera_reference(icera::Code code) {
  Reference r;
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [](const Situation& s) {
    Outcome out;
    const icera::Layout l = icera::layout(icera_settings(s.settings), s.img_blocks, s.g.blocks, s.allowed);
    out.prog = out.read = l.usable;
    framework_failures(s, out);
    u8 failed = out.failing();
    for (int d = 0; d < 4 && failed != 0x0F; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const std::vector<u32> bad = scheme_list(s, d);
      const auto in = [&](u64 lo, u64 hi) {
        return static_cast<u32>(std::count_if(bad.begin(), bad.end(), [&](u32 b) { return b >= lo && b < hi; }));
      };
      char line[160] = "";
      const u32 k_host = host_socket(d);
      const u32 header = in(0, l.set.headers), boot = in(l.set.headers, l.set.fs_start);
      if (header > l.set.max_header_bad) {
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks(%u) within header copy area on DUT%u, only #%u BB allowed\n", header,
                      k_host, l.set.max_header_bad);
      } else if (boot > l.boot_reserve) {
        std::snprintf(line, sizeof line,
                      "There are too many bad blocks(%u) within boot code copy area on DUT%u, only #%u BB allowed\n", boot,
                      k_host, l.boot_reserve);
      } else {
        for (u32 k = 0; k < 5; ++k) {
          if (!l.valid(k)) continue;
          const u32 n = in(l.start[k], static_cast<u64>(l.start[k]) + l.blocks[k] + l.reserve[k]);
          if (n <= l.reserve[k]) continue;
          std::snprintf(line, sizeof line,
                        "There are too many bad blocks(%u) within FS partition(%u) on DUT%u, only #%u BB allowed\n", n, k,
                        k_host, l.reserve[k]);
          break;
        }
      }
      if (line[0] == '\0') continue;
      if (!o.fails) {
        fail_with(o, d, line);
      } else {
        o.further.push_back({line, {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1}});
      }
      failed = static_cast<u8>(failed | 1u << d);
    }
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::vector<u32> bad = scheme_list(s, d);
      for (u32 b = 0; b < out.prog; ++b) {
        const bool left_out = b < l.set.headers && std::binary_search(bad.begin(), bad.end(), b);
        o.map.push_back(!l.programmed(b) || left_out ? kNoHome : icera::home(l, bad, b));
      }
    }
    return out;
  };
  r.page = [code](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
    const icera::Layout l = icera::layout(icera_settings(s.settings), s.img_blocks, s.g.blocks, s.allowed);
    std::vector<u8> bytes = sim::test::image_page(image, ng, block, page);
    if (block >= l.set.headers || page > 1) return bytes;
    const std::vector<u32> bad = scheme_list(s, dut);
    const icera::Bytes built = page == 0 ? icera::header_page(l, s.g, code, bad, block, icera::target_order(s.g, bytes))
                                         : icera::bitmap_page(s.g, code, bad);
    return icera::target_order(s.g, built);
  };
  r.decode = [code](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    if (o.fails) return "";
    const icera::Layout l = icera::layout(icera_settings(s.settings), s.img_blocks, s.g.blocks, s.allowed);
    const std::vector<u32> bad = scheme_list(s, dut);
    // The header's entries must name where the boot copies are.
    std::array<u32, 5> boot{};
    for (u32 k = 0; k < 4; ++k) boot[k] = icera::home(l, bad, l.set.headers + k * l.set.boot_blocks);
    boot[4] = icera::home(l, bad, l.set.headers + 4 * l.set.boot_blocks - 1);
    for (u32 a = 0; a < l.set.headers && a < o.map.size(); ++a) {
      if (o.map[a] == kNoHome) continue;
      const auto raw0 = device(a, 0), raw1 = device(a, 1);
      std::string e = icera::read_header(s.g, code, icera::target_order(s.g, {raw0.begin(), raw0.end()}), a, boot);
      if (!e.empty()) return "header copy " + std::to_string(a) + ": " + e;
      e = icera::read_bitmap(s.g, code, icera::target_order(s.g, {raw1.begin(), raw1.end()}), bad);
      if (!e.empty()) return "bitmap of header copy " + std::to_string(a) + ": " + e;
    }
    return "";
  };
  return r;
}

// The Tarnovile2 plan of a situation: the revision reads its group count from its key.
inline tarnovile::Plan tarnovile_plan(const Situation& s, bool revision) {
  u32 groups = 3;
  if (revision) {
    const auto it = s.settings.find("Tarnovile2 - language cnt");
    groups = it != s.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : 0;
  }
  return {revision, groups, s.g.blocks};
}

// The image as the target builds it: every block that shares its block with an earlier one
// in a region of the plan (the region-B tail, a region's surplus on its last block for up to
// the allowed number of bad blocks) is erased.
inline void tarnovile_image(const Situation& s, bool revision, std::vector<u8>& image) {
  const tarnovile::Plan pl = tarnovile_plan(s, revision);
  // A device the plan does not fit is refused before any image is read.
  if (s.g.blocks < pl.e() + 1 + pl.end_region() + 398 * pl.groups) return;
  const tarnovile::Socket none(pl, {});
  const std::size_t block_bytes = static_cast<std::size_t>(s.g.pages_per_block) * s.g.page_bytes();
  for (const auto& r : none.capped()) {
    const u32 from = r.first == pl.tail_first() ? r.first + 1 : std::max(r.first + 1, r.last - std::min(r.last, s.allowed) + 1);
    for (u32 b = from; b <= r.last; ++b)
      std::fill(image.begin() + static_cast<std::ptrdiff_t>(b * block_bytes),
                image.begin() + static_cast<std::ptrdiff_t>((b + 1) * block_bytes), u8{0xFF});
  }
}

// Tarnovile2 (51, revision 65): the region plan per socket; the framework's failing rules,
// then per socket the region rules (runs past the tail block, group pairs past their
// region, a bad last block that receives image blocks), then per image block that shares
// its block with an earlier one and carries data, each socket it is left out on. Page 0 of
// image blocks 0 and 65 is the socket's management page; the blocks with flash addresses
// and their check-word blocks are the socket's rewritten copies.
inline Reference tarnovile_reference(bool revision) {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.image = [revision](const Situation& s, std::vector<u8>& image) { tarnovile_image(s, revision, image); };
  r.outcome = [revision](const Situation& s) {
    Outcome out;
    const tarnovile::Plan pl = tarnovile_plan(s, revision);
    out.prog = out.read = s.g.blocks;
    framework_failures(s, out);
    std::vector<tarnovile::Socket> sockets;
    for (int d = 0; d < 4; ++d) sockets.emplace_back(pl, scheme_list(s, d));
    const auto fail = [&](int d, const std::string& line) {
      fail_with(out.sockets[static_cast<std::size_t>(d)], d, line);
      return out.failing() == 0x0F;
    };
    bool stop = out.failing() == 0x0F;
    for (int d = 0; d < 4 && !stop; ++d) {
      if (out.sockets[static_cast<std::size_t>(d)].fails) continue;
      const tarnovile::Socket& k = sockets[static_cast<std::size_t>(d)];
      const std::string dut = std::to_string(host_socket(d));
      const u32 runs_end = k.t[pl.runs() - 1] + pl.run_len();
      std::string line;
      if (runs_end > pl.tail()) line = "Region B runs reach block " + std::to_string(runs_end - 1) + " on DUT" + dut;
      for (u32 g = 0; g < pl.groups && line.empty(); ++g)
        if (k.q[g][1] + 2 > pl.g0() + 398 * g + 67)
          line = "Language group " + std::to_string(g) + " pairs reach block " + std::to_string(k.q[g][1] + 1) + " on DUT" + dut;
      for (const auto& c : k.capped()) {
        if (!line.empty()) break;
        if (k.is_bad(c.cap) && k.home(c.last) == c.cap)
          line = "Bad block " + std::to_string(c.cap) + " receives image blocks on DUT" + dut;
      }
      if (!line.empty()) stop = fail(d, line);
    }
    if (!stop) {
      const sim::Image image = run_image(s);
      const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
      for (u32 b = 1; b < s.g.blocks && !stop; ++b) {
        std::vector<int> left;
        for (int d = 0; d < 4; ++d)
          if (!out.sockets[static_cast<std::size_t>(d)].fails && sockets[static_cast<std::size_t>(d)].left_out(b)) left.push_back(d);
        if (left.empty()) continue;
        bool erased = true;
        for (u32 p = 0; p < s.g.pages_per_block && erased; ++p) {
          const std::vector<u8> bytes = sim::test::image_page(image, ng, b, p);
          erased = std::all_of(bytes.begin(), bytes.end(), [](u8 v) { return v == 0xFF; });
        }
        if (erased) continue;
        for (int d : left) {
          if (stop) break;
          stop = fail(d, "Image block " + std::to_string(b) + " left out of block " +
                             std::to_string(sockets[static_cast<std::size_t>(d)].home(b)) + " carries data on DUT" +
                             std::to_string(host_socket(d)));
        }
      }
    }
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const tarnovile::Socket& k = sockets[static_cast<std::size_t>(d)];
      for (u32 b = 0; b < out.prog; ++b) o.map.push_back(k.left_out(b) ? kNoHome : k.home(b));
    }
    return out;
  };
  r.page = [revision](const Situation& s, const sim::Image& image, int dut, u32 block, u32 page) {
    const sim::NandGeometry ng = fixtures::nand_geometry(s.g);
    const tarnovile::Plan pl = tarnovile_plan(s, revision);
    if (page == 0 && (block == 0 || block == 65))
      return tarnovile::management_page(pl, s.g, tarnovile::Socket(pl, scheme_list(s, dut)));
    const auto rules = tarnovile::copy_rules(pl);
    if (std::none_of(rules.begin(), rules.end(), [&](const tarnovile::CopyRule& c) { return c.block == block; }))
      return sim::test::image_page(image, ng, block, page);
    const auto image_block = [&](u32 b) {
      tarnovile::Bytes bytes;
      for (u32 p = 0; p < s.g.pages_per_block; ++p) {
        const std::vector<u8> one = sim::test::image_page(image, ng, b, p);
        bytes.insert(bytes.end(), one.begin(), one.end());
      }
      return bytes;
    };
    const auto copies = tarnovile::socket_copies(pl, s.g, tarnovile::Socket(pl, scheme_list(s, dut)), image_block);
    for (const auto& [b, bytes] : copies) {
      if (b != block) continue;
      const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(page * s.g.page_bytes());
      return std::vector<u8>(at, at + static_cast<std::ptrdiff_t>(s.g.page_bytes()));
    }
    return sim::test::image_page(image, ng, block, page);
  };
  r.decode = [revision](const Situation& s, const Outcome& want, int dut, const PageView& device) -> std::string {
    const SocketOutcome& o = want.sockets[static_cast<std::size_t>(dut)];
    if (o.fails || o.map.size() < 66) return "";
    const tarnovile::Plan pl = tarnovile_plan(s, revision);
    const tarnovile::Socket k(pl, scheme_list(s, dut));
    for (u32 b : {0u, 65u}) {
      const auto raw = device(o.map[b], 0);
      const std::string e = tarnovile::read_management_page(pl, s.g, {raw.begin(), raw.end()}, k);
      if (!e.empty()) return "management page on image block " + std::to_string(b) + "'s block: " + e;
    }
    return "";
  };
  return r;
}

}  // namespace conftest
