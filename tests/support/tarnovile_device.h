// The fixed-region management-page schemes (51 and 65) as their target reads a device,
// written from the plans' definitions and sharing nothing with the schemes' code: each
// socket's region blocks and block map, the management page, the copies of the blocks whose
// flash addresses are rewritten, and a reader of the management page.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "geometries.h"

namespace tarnovile {

using fixtures::Geometry;
using Bytes = std::vector<u8>;

struct Plan {
  bool revision;  // 65: S0, two runs of 4, tail on 128, N groups at the end
  u32 groups;     // N (3 for the first scheme)
  u32 blocks;     // D

  u32 pair_image() const { return revision ? 66 : 65; }
  u32 run_len() const { return revision ? 4 : 3; }
  u32 runs() const { return revision ? 2 : 1; }
  u32 runs_image() const { return pair_image() + 14; }
  u32 tail_first() const { return runs_image() + run_len() * runs(); }
  u32 tail() const { return revision ? 128 : 192; }
  u32 c() const { return tail() + 1; }
  u32 d() const { return tail() + 257; }
  u32 e() const { return tail() + 321; }
  u32 end_region() const { return revision ? 0 : 330; }
  u32 g0() const { return blocks - end_region() - 398 * groups; }
};

// Big-endian words, as the target reads them.
inline u32 be32(const u8* p) { return static_cast<u32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
inline void put_be32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (24 - 8 * i));
}

// The check word: line parities LP0.. at bits 0 up, CP0-CP5 at bits 16-21, bit by bit.
inline u32 check_word(const u8* p, u32 n) {
  u32 lp = 0, cp = 0;
  u32 index_bits = 0;
  while ((1u << index_bits) < n) ++index_bits;
  for (u32 i = 0; i < n; ++i) {
    for (u32 b = 0; b < 8; ++b) {
      if (((p[i] >> b) & 1) == 0) continue;
      for (u32 k = 0; k < index_bits; ++k) lp ^= 1u << (2 * k + ((i >> k) & 1));
      for (u32 k = 0; k < 3; ++k) cp ^= 1u << (2 * k + ((b >> k) & 1));
    }
  }
  return lp | cp << 16;
}

// One socket's region blocks and map.
struct Socket {
  const Plan* plan;
  std::vector<u32> bad;  // ascending
  u32 s0 = 0;
  std::array<u32, 7> p{};
  std::array<u32, 2> t{};
  std::vector<std::array<u32, 2>> q;

  bool is_bad(u32 b) const { return std::binary_search(bad.begin(), bad.end(), b); }
  u32 good_from(u32 b) const {
    while (is_bad(b)) ++b;
    return b;
  }
  // The (pos - start)-th good block from start.
  u32 skip(u32 pos, u32 start) const {
    u32 left = pos - start, b = start;
    for (;; ++b) {
      if (is_bad(b)) continue;
      if (left-- == 0) return b;
    }
  }
  u32 run(u32 from, u32 k) const {
    for (u32 a = from;; ++a) {
      bool ok = true;
      for (u32 i = 0; i < k; ++i) ok = ok && !is_bad(a + i);
      if (ok) return a;
    }
  }

  Socket(const Plan& pl, std::vector<u32> list) : plan(&pl), bad(std::move(list)) {
    u32 from = 65;
    if (pl.revision) {
      s0 = good_from(65);
      from = s0 + 1;
    }
    for (u32 k = 0; k < 7; ++k) {
      p[k] = run(from, 2);
      from = p[k] + 2;
    }
    for (u32 r = 0; r < pl.runs(); ++r) {
      t[r] = run(from, pl.run_len());
      from = t[r] + pl.run_len();
    }
    for (u32 g = 0; g < pl.groups; ++g) {
      const u32 base = pl.g0() + 398 * g;
      const u32 q1 = run(base, 2);
      q.push_back({q1, run(q1 + 2, 2)});
    }
  }

  // Capped regions: first image block, last image block, cap block.
  struct Capped {
    u32 first, last, cap;
  };
  std::vector<Capped> capped() const {
    const Plan& pl = *plan;
    std::vector<Capped> out = {{1, 64, 64}, {pl.tail_first(), pl.tail(), pl.tail()}, {pl.c(), pl.d() - 1, pl.d() - 1},
                               {pl.d(), pl.e() - 1, pl.e() - 1}, {pl.e(), pl.g0() - 1, pl.g0() - 1}};
    for (u32 g = 0; g < pl.groups; ++g) {
      const u32 base = pl.g0() + 398 * g;
      out.push_back({base + 4, base + 67, base + 67});
      out.push_back({base + 68, base + 397, base + 397});
    }
    if (pl.end_region() != 0) out.push_back({pl.blocks - pl.end_region(), pl.blocks - 1, pl.blocks - 1});
    return out;
  }

  u32 home(u32 b) const {
    const Plan& pl = *plan;
    if (b == 0) return good_from(0);
    if (b <= 64) return std::min(skip(b, 1), 64u);
    if (pl.revision && b == 65) return s0;
    if (b >= pl.pair_image() && b < pl.runs_image()) return p[(b - pl.pair_image()) / 2] + (b - pl.pair_image()) % 2;
    if (b >= pl.runs_image() && b < pl.tail_first())
      return t[(b - pl.runs_image()) / pl.run_len()] + (b - pl.runs_image()) % pl.run_len();
    if (b <= pl.tail()) return pl.tail();
    if (b >= pl.g0() && b < pl.g0() + 398 * pl.groups) {
      const u32 g = (b - pl.g0()) / 398, c = (b - pl.g0()) % 398, base = pl.g0() + 398 * g;
      if (c < 2) return q[g][0] + c;
      if (c < 4) return q[g][1] + c - 2;
      if (c < 68) return std::min(skip(q[g][1] + 2 + c - 4, q[g][1] + 2), base + 67);
      return std::min(skip(b, base + 68), base + 397);
    }
    for (const Capped& r : capped())
      if (b >= r.first && b <= r.last) return std::min(skip(b, r.first), r.cap);
    return b;
  }
  // Whether image block b shares its block with an earlier image block (not programmed).
  bool left_out(u32 b) const {
    for (const Capped& r : capped())
      if (b > r.first && b <= r.last) return home(b) == home(b - 1);
    return false;
  }
};

// Where a slot's word lies in the management page.
inline u32 slot_byte(u32 a) { return a < 100 ? 10 + 4 * a : a < 200 ? 128 + 4 * (a - 100) : 256 + 4 * (a - 200); }

// The management page of a socket in the target's byte order.
inline Bytes management_page(const Plan& pl, const Geometry& g, const Socket& s) {
  Bytes page(g.page_bytes(), 0xFF);
  const char* sig = "Tarnovile2";
  std::copy(sig, sig + 10, page.begin());
  const u32 unit = g.pages_per_block * g.main_bytes;
  const auto slot = [&](u32 a, u32 block) { put_be32(page.data() + slot_byte(a), block * unit); };
  slot(0, s.good_from(1));
  slot(1, 65);
  u32 a = 2;
  if (pl.revision) slot(a++, s.s0);
  for (u32 k = 0; k < 7; ++k) {
    slot(a++, s.p[k]);
    slot(a++, s.p[k] + 2);
  }
  for (u32 r = 0; r < pl.runs(); ++r) {
    slot(a++, s.t[r]);
    slot(a++, s.t[r] + pl.run_len());
  }
  slot(a++, s.t[pl.runs() - 1] + pl.run_len());
  slot(a++, pl.c());
  slot(a++, s.good_from(pl.c()));
  slot(a++, pl.d());
  slot(a++, s.good_from(pl.d()));
  slot(a++, pl.e());
  if (!pl.revision) {
    slot(a++, pl.blocks - 330);
    slot(a++, pl.blocks);
  }
  put_be32(page.data() + 124, check_word(page.data(), 128));
  for (u32 gi = 0; gi < pl.groups; ++gi) {
    const u32 base = pl.g0() + 398 * gi;
    const u32 good = s.good_from(base + 68);
    slot(100 + 6 * gi, s.q[gi][0]);
    slot(101 + 6 * gi, s.q[gi][1]);
    slot(102 + 6 * gi, base + 68);
    slot(103 + 6 * gi, good);
    slot(104 + 6 * gi, s.good_from(good + 1));
    slot(105 + 6 * gi, base + 398);
  }
  put_be32(page.data() + 252, check_word(page.data() + 128, 128));
  for (std::size_t i = 0; i < s.bad.size(); ++i) slot(200 + static_cast<u32>(i), s.bad[i]);
  return page;
}

// The blocks whose copies the sockets get, each with the block that takes its check words
// (0 for those that hold no addresses).
struct CopyRule {
  u32 block;
  u32 checks;   // image block of the check words, or 0
  bool to_run;  // a run's first block: addresses move into the run's third block
  u32 run = 0;
};
inline std::vector<CopyRule> copy_rules(const Plan& pl) {
  std::vector<CopyRule> rules;
  for (u32 r = 0; r < pl.runs(); ++r) {
    const u32 first = pl.runs_image() + pl.run_len() * r;
    rules.push_back({first, first + 1, true, r});
    rules.push_back({first + 1, 0, false});
  }
  for (u32 g = 0; g < pl.groups; ++g) {
    const u32 base = pl.g0() + 398 * g;
    rules.push_back({base, base + 2, false});
    rules.push_back({base + 1, base + 3, false});
    rules.push_back({base + 2, 0, false});
    rules.push_back({base + 3, 0, false});
    rules.push_back({base + 68, base + 69, false});
    rules.push_back({base + 69, 0, false});
  }
  return rules;
}

// Socket s's copies of those blocks (target order), from the image's blocks (target order).
inline std::vector<std::pair<u32, Bytes>> socket_copies(const Plan& pl, const Geometry& g, const Socket& s,
                                                        const std::function<Bytes(u32)>& image_block) {
  std::vector<std::pair<u32, Bytes>> out;
  const auto rules = copy_rules(pl);
  for (const CopyRule& c : rules) out.push_back({c.block, image_block(c.block)});
  const auto find = [&](u32 b) -> Bytes& {
    for (auto& [blk, bytes] : out)
      if (blk == b) return bytes;
    return out.front().second;
  };
  const u32 unit = g.pages_per_block * g.main_bytes;
  for (const CopyRule& c : rules) {
    if (c.checks == 0) continue;
    const Bytes image = image_block(c.block);
    for (std::size_t at = 0; at + 4 <= image.size(); at += 4) {
      if (at % g.page_bytes() + 4 > g.main_bytes) continue;  // main areas only
      const u32 word = be32(image.data() + at);
      if (word == 0xFFFFFFFFu) continue;
      u32 value;
      if (c.to_run) {
        const u32 target = s.t[c.run] + 2;
        if (word / unit == target) continue;
        value = target * unit + word % unit;
      } else {
        const u32 blk = word / unit;
        if (blk >= pl.blocks) continue;
        const u32 phys = s.home(blk);
        if (phys == blk) continue;
        value = word + (phys - blk) * unit;
      }
      put_be32(find(c.block).data() + at, value);
      u8 bytes[4];
      put_be32(bytes, value);
      put_be32(find(c.checks).data() + at, check_word(bytes, 4));
    }
  }
  return out;
}

// Reads a management page (target order) against a socket's blocks: the signature, every
// region and group slot, both check words and the list. "" when all holds.
inline std::string read_management_page(const Plan& pl, const Geometry& g, const Bytes& page, const Socket& s) {
  const Bytes want = management_page(pl, g, s);
  if (!std::equal(page.begin(), page.begin() + 10, want.begin())) return "no signature";
  {
    Bytes half(page.begin(), page.begin() + 128);
    put_be32(half.data() + 124, 0xFFFFFFFFu);
    if (be32(page.data() + 124) != check_word(half.data(), 128)) return "check word of bytes 0-127 is wrong";
  }
  {
    Bytes half(page.begin() + 128, page.begin() + 256);
    put_be32(half.data() + 124, 0xFFFFFFFFu);
    if (be32(page.data() + 252) != check_word(half.data(), 128)) return "check word of bytes 128-255 is wrong";
  }
  const u32 unit = g.pages_per_block * g.main_bytes;
  // The slots that name where image blocks landed: 65's pair, the runs and the groups.
  const u32 pairs_at = pl.revision ? 3 : 2;
  if (pl.revision && be32(page.data() + slot_byte(2)) != s.home(65) * unit) return "slot 2 is not image block 65's block";
  for (u32 k = 0; k < 7; ++k)
    if (be32(page.data() + slot_byte(pairs_at + 2 * k)) != s.home(pl.pair_image() + 2 * k) * unit)
      return "pair slot " + std::to_string(k) + " is not its image block's block";
  for (u32 gi = 0; gi < pl.groups; ++gi)
    if (be32(page.data() + slot_byte(100 + 6 * gi)) != s.home(pl.g0() + 398 * gi) * unit)
      return "group " + std::to_string(gi) + "'s first slot is not its first block";
  for (std::size_t i = 0; i < s.bad.size(); ++i)
    if (be32(page.data() + slot_byte(200 + static_cast<u32>(i))) != s.bad[i] * unit) return "list entry " + std::to_string(i);
  if (!std::equal(page.begin(), page.end(), want.begin())) return "the page differs from its definition";
  return "";
}

}  // namespace tarnovile
