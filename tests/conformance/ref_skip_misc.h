// References of the schemes of rows_skip_misc.h that skip_reference(0) does not cover,
// each written from its scheme's definition: the private area's count, the block-0-only
// selection, the fixed block 0, the EMP file system's IFBS block, the no-map replacement
// of the boot area and the read-back window.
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
inline u32 setting(const Situation& s, const char* key, u32 absent) {
  const auto it = s.settings.find(key);
  return it != s.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : absent;
}
inline bool has_setting(const Situation& s, const char* key) { return s.settings.count(key) != 0; }

// The skip rule from block 0 for the first `prog` image blocks, with the framework's
// failing rules (without the one on block 0 unless block0_fails).
inline Outcome skip_outcome(const Situation& s, u32 prog, bool block0_fails) {
  Outcome out;
  out.prog = prog;
  out.read = prog;
  framework_failures(s, out, block0_fails);
  for (int d = 0; d < 4; ++d) {
    SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
    if (!o.fails) o.map = sim::test::skip_map(s.bad[static_cast<std::size_t>(d)], s.g.blocks, prog);
  }
  return out;
}

// Skip Bad Blocks within PrivateArea: the skip rule from block 0 for the first P image
// blocks ("Blocks of Private Area").
inline Reference private_area_reference() {
  Reference r;
  // P is at most the device's blocks less the allowed bad blocks; the rows give one.
  r.capacity = [](const Geometry& g, u32 allowed) { return g.blocks - allowed; };
  r.outcome = [](const Situation& s) {
    return skip_outcome(s, std::min(s.img_blocks, setting(s, "Blocks of Private Area", 33)), true);
  };
  return r;
}

// Block 0 Only: the skip rule and its count; of the image blocks, only block 0 and the
// device's last block stay selected for programming.
inline Reference block0_only_reference() {
  Reference r = skip_reference(0);
  r.outcome = [skip = r.outcome](const Situation& s) {
    Outcome out = skip(s);
    for (SocketOutcome& o : out.sockets) {
      for (u32 k = 1; k < o.map.size(); ++k)
        if (k + 1 < s.g.blocks) o.map[k] = kNoHome;
    }
    return out;
  };
  return r;
}

// Skip with Check image ECC: image block 0 on block 0 of every socket, bad or not; the
// other image blocks by the skip rule, a bad block 0 counted like any other; the
// framework's failing rules without the one on block 0.
inline Reference fixed_block0_reference() {
  Reference r = skip_reference(0);
  r.outcome = [](const Situation& s) {
    Outcome out = skip_outcome(s, std::min(s.img_blocks, s.g.blocks - s.allowed), false);
    for (SocketOutcome& o : out.sockets)
      if (!o.map.empty()) o.map[0] = 0;
    return out;
  };
  return r;
}

// EMP File System for SDKR2A: the skip rule; the framework's failing rules, then a socket
// whose block 1 (the IFBS block) is bad fails with its line and a report of value 0. A
// bad block 0 (the MBBS block) always fails by the framework's rule first, and a socket
// is reported once.
inline Reference emp_reference() {
  Reference r = skip_reference(0);
  r.outcome = [skip = r.outcome](const Situation& s) {
    Outcome out = skip(s);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      const auto& bad = s.bad[static_cast<std::size_t>(d)];
      if (o.fails || std::find(bad.begin(), bad.end(), 1u) == bad.end()) continue;
      char line[48];
      std::snprintf(line, sizeof line, "\tIFBS block of DUT%d\tis bad\n", 4 - d);
      o.fails = true;
      o.reason = line;
      o.report = {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 0};
      o.map.clear();
    }
    return out;
  };
  return r;
}

// The boot area of the no-map schemes on a geometry: N blocks, of which the top R are the
// reserve; {0, 0} when the geometry has none.
struct BootArea {
  u32 n;
  u32 r;
};

inline BootArea boot_area(const Geometry& g) {
  if (g.main_words() == 512 && g.pages_per_block == 32) return {1024, 32};
  if (g.main_words() == 2048 && g.pages_per_block == 64) return {512, 32};
  if (g.main_words() == 4096 && g.pages_per_block == 64) return {256, 16};
  return {0, 0};
}

// QOR No Map style (area_limit false) and QOR No Map Config style (true): image blocks keep
// their numbers; the k-th bad block of the area's user part (from 0, ascending) is replaced
// by the (k + 1)-th block, counting down from block N - 1, that is not bad; nothing else
// is written. The framework's failing rules first; then a socket fails with the scheme's
// line when it has more bad blocks than the limit (style: all its bad blocks against R;
// config style: those inside the area against "# of Allowable Bad Blocks in Boot Area",
// R when absent), or when the reserve has too few good blocks for the user part's bad
// blocks. The reserve blocks that replace nothing are the scheme's own.
inline Reference no_map_reference(bool area_limit) {
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return boot_area(g).n - boot_area(g).r; };
  r.outcome = [area_limit](const Situation& s) {
    const BootArea a = boot_area(s.g);
    const u32 user = a.n - a.r;
    Outcome out;
    out.prog = std::min(s.img_blocks, user);
    out.read = out.prog;
    framework_failures(s, out);
    const u32 allowance = setting(s, "# of Allowable Bad Blocks in Boot Area", a.r);
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      if (o.fails) continue;
      const std::set<u32> bad(s.bad[static_cast<std::size_t>(d)].begin(), s.bad[static_cast<std::size_t>(d)].end());
      const u32 in_area = static_cast<u32>(std::count_if(bad.begin(), bad.end(), [&](u32 b) { return b < a.n; }));
      const u32 count = area_limit ? in_area : static_cast<u32>(bad.size());
      std::vector<u32> map;
      std::set<u32> reserve;
      for (u32 b = user; b < a.n; ++b)
        if (bad.count(b) == 0) reserve.insert(b);
      bool short_reserve = false;
      for (u32 j = 0; j < out.prog; ++j) map.push_back(j);
      u32 next = a.n;  // the replacements are taken counting down
      for (u32 j : bad) {
        if (j >= user) break;
        do {
          --next;
        } while (next >= user && bad.count(next) != 0);
        if (next < user) {
          short_reserve = true;
          break;
        }
        if (j < map.size()) map[j] = next;
        reserve.erase(next);
      }
      if (count > (area_limit ? allowance : a.r) || short_reserve) {
        char line[96];
        std::snprintf(line, sizeof line,
                      area_limit ? "Too many bad blocks in Boot Storage Area of SKT%u (%u bad blks)"
                                 : "Too many bad blocks in SKT%u (%u bad blks)",
                      host_socket(d), count);
        fail_with(o, d, line);
        continue;
      }
      o.map = map;
      o.own = reserve;
    }
    return out;
  };
  return r;
}

// BBM_ReadBack: a window of chip blocks read into the image: From ("BBM RB: Read Chip
// Blocks From") and the window's length ("BBM RB: Total Read Blocks") as the scheme
// bounds them, moved to image block 0 or not ("BBM RB: Move Read Blocks"). No socket
// fails. Unless "BBM RB: Read Bad Blocks" is set, a chip block that a socket lists bad is
// read, programmed and verified on no socket, and translates to block 0 on the sockets
// that list it. A socket lists its first allowed + 1 bad blocks; the others are taken
// for good. Pages outside the window or left out hold nothing.
struct ReadBackWindow {
  bool moving;
  bool read_bad;
  u32 from;
  u32 blocks;
  u32 prog;
};

inline ReadBackWindow read_back_window(const Situation& s) {
  ReadBackWindow w{setting(s, "BBM RB: Move Read Blocks", 0) != 0, setting(s, "BBM RB: Read Bad Blocks", 0) != 0, 0, 0, 0};
  const u32 dev = s.g.blocks;
  const u32 fit = std::min(dev, s.img_blocks);
  w.blocks = fit;
  if (has_setting(s, "BBM RB: Read Chip Blocks From")) {
    const u32 v = setting(s, "BBM RB: Read Chip Blocks From", 0);
    w.from = v < (w.moving ? dev : fit) ? v : 0;
  }
  if (has_setting(s, "BBM RB: Total Read Blocks")) {
    const u32 v = setting(s, "BBM RB: Total Read Blocks", 0);
    if (w.moving)
      w.blocks = std::min(v != 0 && v <= s.img_blocks && u64{w.from} + v <= dev ? v : dev - w.from, s.img_blocks);
    else
      w.blocks = v != 0 && u64{w.from} + v <= fit ? v : fit - w.from;
  }
  // The window ends inside the device (moved) or inside the blocks the engine asks for.
  w.blocks = std::min(w.blocks, (w.moving ? dev : fit) - w.from);
  w.prog = w.moving ? w.blocks : fit;
  return w;
}

inline Reference read_back_reference() {
  const auto listed = [](const Situation& s, int d) {
    const auto& bad = s.bad[static_cast<std::size_t>(d)];
    return std::vector<u32>(bad.begin(), bad.begin() + std::min<std::size_t>(bad.size(), s.allowed + 1));
  };
  const auto lists = [listed](const Situation& s, int d, u32 chip) {
    const std::vector<u32> l = listed(s, d);
    return std::find(l.begin(), l.end(), chip) != l.end();
  };
  Reference r;
  r.capacity = [](const Geometry& g, u32) { return g.blocks; };
  r.outcome = [lists](const Situation& s) {
    const ReadBackWindow w = read_back_window(s);
    Outcome out;
    out.prog = w.prog;
    out.read = w.prog;
    for (int d = 0; d < 4; ++d) {
      SocketOutcome& o = out.sockets[static_cast<std::size_t>(d)];
      for (u32 k = 0; k < out.prog; ++k) {
        const u32 chip = w.moving ? w.from + k : k;
        o.map.push_back(!w.read_bad && lists(s, d, chip) ? kNoHome : chip);
      }
    }
    return out;
  };
  r.page = [lists](const Situation& s, const sim::Image& image, int, u32 block, u32 page) {
    const ReadBackWindow w = read_back_window(s);
    const u32 chip = w.moving ? w.from + block : block;
    bool held = w.moving ? block < w.blocks : block >= w.from && block - w.from < w.blocks;
    for (int d = 0; d < 4 && held && !w.read_bad; ++d) held = !lists(s, d, chip);
    if (!held) return std::vector<u8>(s.g.page_bytes(), 0xFF);
    return sim::test::image_page(image, fixtures::nand_geometry(s.g), block, page);
  };
  return r;
}

}  // namespace conftest
