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

// ---- Required-good-block schemes ----

// A numeric setting of the situation, or `absent`.
inline u32 setting_of(const Situation& s, const char* key, u32 absent) {
  const auto it = s.settings.find(key);
  return it != s.settings.end() && std::holds_alternative<u32>(it->second) ? std::get<u32>(it->second) : absent;
}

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
