// The cases of the conformance run: which scheme meets which geometry, bad-block set and
// mode, and the job of each case.
//
// Every registered scheme (in the order of SW/SRC/BBSchemeList.h) meets every fixture
// geometry of the default list, and the extra geometries its row names. A default geometry
// its row refuses is one case that checks the refusal. In an
// accepted geometry the scheme meets every hostile bad-block set, one random set whose
// seed is drawn from the scheme and the geometry, and, in the cheapest accepted geometry
// of each bus width, the set that fills the device to the top. The full job runs all of
// these CPU-driven, and on the page state machine the set that fills the device and one
// set drawn from the scheme and the geometry. The draws are fixed: a case's name holds
// its mode and seed, and the same name always builds the same case.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "conformance_table.h"
#include "ops_rig.h"

namespace conftest {

inline constexpr u32 kAllowed = 10;      // most bad blocks per socket
inline constexpr u32 kImageBlocks = 12;  // image blocks of a case, but for the set that fills the device

// Required-good area of the set that names one.
inline constexpr u32 kRgbStart = 2;
inline constexpr u32 kRgbSize = 4;

enum class SetKind { random, exactly_allowed, run, block0, last_block, too_many, required_good_area, top };

struct BadSet {
  SetKind kind;
  u32 seed = 0;  // random sets only

  std::string name() const {
    switch (kind) {
      case SetKind::random: return "random_s" + std::to_string(seed);
      case SetKind::exactly_allowed: return "exactly_allowed";
      case SetKind::run: return "run";
      case SetKind::block0: return "block0";
      case SetKind::last_block: return "last_block";
      case SetKind::too_many: return "too_many";
      case SetKind::required_good_area: return "required_good_area";
      case SetKind::top: return "top";
    }
    return "?";
  }
};

inline constexpr SetKind kHostileSets[] = {SetKind::exactly_allowed, SetKind::run,      SetKind::block0,
                                           SetKind::last_block,      SetKind::too_many, SetKind::required_good_area};

// Every socket's factory bad blocks, ascending.
inline BadSets make_bad_set(const BadSet& set, const Geometry& g) {
  BadSets bad;
  const u32 last = g.blocks - 1;
  switch (set.kind) {
    case SetKind::random: {
      std::mt19937 rng(set.seed * 7919u + g.blocks);
      for (auto& list : bad) {
        const u32 count = rng() % (kAllowed + 3);  // now and then more than allowed
        std::set<u32> blocks;
        while (blocks.size() < count) blocks.insert(static_cast<u32>(rng() % g.blocks));
        list.assign(blocks.begin(), blocks.end());
      }
      break;
    }
    case SetKind::exactly_allowed:
      for (u32 s = 0; s < 4; ++s) {
        for (u32 i = 0; i < kAllowed; ++i) bad[s].push_back(1 + s + 7 * i);
      }
      break;
    case SetKind::run:
      for (u32 i = 0; i < kAllowed; ++i) bad[0].push_back(1 + i);
      // A low block and the two below the last: a walk down from the top meets two bad
      // blocks in a row (a replacement taken from the top for a locked-area bad block).
      bad[1] = {3, last - 2, last - 1};
      for (u32 i = 0; i < kAllowed; ++i) bad[2].push_back(kImageBlocks - 2 + i);
      bad[3] = {5, 6, 7};
      break;
    case SetKind::block0:
      bad[1] = {0, 9, 40};
      bad[2] = {1};
      break;
    case SetKind::last_block:
      for (auto& list : bad) list = {last};
      bad[3] = {last - 1, last};
      break;
    case SetKind::too_many:
      for (u32 i = 0; i <= kAllowed; ++i) bad[2].push_back(3 + 2 * i);
      bad[0] = {4};
      break;
    case SetKind::required_good_area:
      bad[1] = {kRgbStart + kRgbSize - 1};
      bad[2] = {kRgbStart + kRgbSize};
      bad[3] = {kRgbStart - 1};
      break;
    case SetKind::top:
      // Exactly the allowed number on every socket, with an image of the scheme's whole
      // capacity: on DUT 0 the top blocks are bad, on DUT 1 the last block and blocks
      // spread over the device, on DUTs 2 and 3 only low blocks and the one below the
      // last, so that a skip walk ends on the device's last block.
      for (u32 i = 0; i < kAllowed; ++i) bad[0].push_back(g.blocks - kAllowed + i);
      for (u32 i = 0; i + 1 < kAllowed; ++i) bad[1].push_back(1 + i * (g.blocks / kAllowed));
      bad[1].push_back(last);
      for (u32 i = 0; i < kAllowed; ++i) bad[2].push_back(3 + 2 * i);
      for (u32 i = 0; i + 1 < kAllowed; ++i) bad[3].push_back(g.blocks / 2 + i);
      bad[3].push_back(last - 1);
      break;
  }
  return bad;
}

// A fixed draw from a scheme and a geometry.
inline u32 draw(u32 id, u32 geometry, u32 salt) {
  u32 h = id * 0x9E3779B1u ^ (geometry + 1) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Program, verify and blank check CPU-driven or on the page state machine; the direct
// drive has no engine.
using Mode = opstest::Mode;

// The geometries of the cases: every fixture geometry, then the extra ones, which only
// the rows that name them meet.
inline const std::vector<const Geometry*>& case_geometries() {
  static const std::vector<const Geometry*> all = [] {
    std::vector<const Geometry*> g(fixtures::kGeometries.begin(), fixtures::kGeometries.end());
    g.insert(g.end(), fixtures::kExtraGeometries.begin(), fixtures::kExtraGeometries.end());
    return g;
  }();
  return all;
}

struct Case {
  u32 id;
  u32 geometry;  // index into case_geometries()
  BadSet set;
  bool refused = false;  // the row refuses the geometry
  Mode mode = Mode::sm;  // the full job's; the direct drive has no engine

  const Geometry& g() const { return *case_geometries()[geometry]; }
};

inline std::string safe_name(std::string t) {
  for (char& c : t) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return t;
}

// id<scheme>_<geometry>[_<mode>]_<set>, e.g. id1_x8_512b_32p_128b_sm_random_s211.
inline std::string case_name(const Case& c, bool with_mode) {
  std::string n = "id" + std::to_string(c.id) + "_" + safe_name(std::string(c.g().name));
  if (with_mode) n += std::string("_") + opstest::mode_name(c.mode);
  return n + "_" + (c.refused ? std::string("refused") : c.set.name());
}

// Test messages show a case by its name.
inline void PrintTo(const Case& c, std::ostream* os) { *os << case_name(c, true); }

// The schemes of the registry table, in its order.
struct ListedScheme {
  u32 position;
  u32 id;
  const char* file;
};

inline const std::vector<ListedScheme>& listed_schemes() {
  static const std::vector<ListedScheme> list = {
#define BB_SCHEME_ROW(position, id, file) {position, id, file},
#include "BBSchemeList.h"
#undef BB_SCHEME_ROW
  };
  return list;
}

// The sets a scheme meets in one accepted geometry.
inline std::vector<BadSet> sets_of(const SchemeRow& row, u32 geometry) {
  std::vector<BadSet> sets;
  for (SetKind k : kHostileSets) sets.push_back({k});
  sets.push_back({SetKind::random, 1 + draw(row.id, geometry, 1) % 1000});
  // The cheapest accepted geometry of each bus width fills the device to the top.
  const Geometry& g = *case_geometries()[geometry];
  const Geometry* cheapest = nullptr;
  for (const Geometry* other : case_geometries()) {
    if (other->bus_width != g.bus_width || !row.accepts(*other)) continue;
    if (cheapest == nullptr || other->device_pages() < cheapest->device_pages()) cheapest = other;
  }
  if (cheapest == &g) sets.push_back({SetKind::top});
  return sets;
}

// Cases of the schemes of the registry table that have a row (the rows' test fails the
// run for the others). with_modes: the full job's cases, every set CPU-driven and, on the
// page state machine, the set that fills the device and one set drawn per geometry (the
// state machine's driver tests the page memory at every set-up, which costs the case
// several times a small job); else one case per set.
inline std::vector<Case> conformance_cases(bool with_modes) {
  std::vector<Case> cases;
  for (const ListedScheme& listed : listed_schemes()) {
    const SchemeRow* row = row_of(listed.id);
    if (row == nullptr) continue;
    for (u32 gi = 0; gi < case_geometries().size(); ++gi) {
      if (!row->accepts(*case_geometries()[gi])) {
        // An extra geometry is no case for the rows that do not name it.
        if (gi < fixtures::kGeometries.size()) cases.push_back({row->id, gi, {SetKind::exactly_allowed}, true});
        continue;
      }
      const std::vector<BadSet> sets = sets_of(*row, gi);
      for (const BadSet& set : sets) cases.push_back({row->id, gi, set, false, Mode::cpu});
      if (!with_modes) continue;
      // The state machine: the set that fills the device, and one set drawn from the rest.
      const bool top = sets.back().kind == SetKind::top;  // sets_of puts it last
      const std::size_t others = sets.size() - (top ? 1 : 0);
      cases.push_back({row->id, gi, sets[draw(row->id, gi, 2) % others], false, Mode::sm});
      if (top) cases.push_back({row->id, gi, sets.back(), false, Mode::sm});
    }
  }
  return cases;
}

// What the case gives the scheme.
inline Situation situation_of(const SchemeRow& row, const Case& c) {
  const Geometry& g = c.g();
  Situation s{g, row.settings, make_bad_set(c.set, g), kImageBlocks + row.own_image_blocks, kAllowed};
  if (row.geometry_settings)
    for (const auto& [key, value] : row.geometry_settings(g)) s.settings[key] = value;
  // A scheme's own setting of the maximum holds over the run's.
  const auto max = s.settings.find("BB: max allowed");
  if (max != s.settings.end() && std::holds_alternative<u32>(max->second)) s.allowed = std::get<u32>(max->second);
  if (c.set.kind == SetKind::top) s.img_blocks = row.reference.capacity(g, s.allowed);
  if (row.device_image) s.img_blocks = g.blocks;
  s.image_edit = row.image_edit;
  s.blocks_past_image = row.blocks_past_image;
  // The random sets and the set that fills the device carry data in the image's spare
  // bytes; the hostile sets keep them erased, as most images do.
  s.spare_data = c.set.kind == SetKind::random || c.set.kind == SetKind::top;
  if (c.set.kind == SetKind::required_good_area) {
    s.rgb_start = kRgbStart;
    s.rgb_size = kRgbSize;
    s.settings["Required good block area: Start block"] = kRgbStart;
    s.settings["Required good block area: Number of blocks"] = kRgbSize;
  }
  // A reference that lays the scheme's structures into the image (with the situation's
  // settings) edits it the same way.
  if (!s.image_edit && row.reference.image) {
    const Situation base = s;
    const auto lay = row.reference.image;
    s.image_edit = [base, lay](const Geometry&, u32, std::vector<u8>& image) { lay(base, image); };
  }
  return s;
}

// The job of a case: the geometry in four sockets with their bad blocks, an image of the
// situation's image blocks, the scheme and its settings. The records are the geometry's,
// cut to its blocks and the image blocks.
inline sim::Job conformance_job(u32 id, const Situation& s) {
  sim::Job job = fixtures::make_job(s.g, s.img_blocks);
  job.image = run_image_source(s);
  if (s.blocks_past_image != 0) job.blocks = s.img_blocks + s.blocks_past_image;
  job.special_features["Bad block handling type"] = id;
  for (const auto& [key, value] : s.settings) job.special_features[key] = value;
  job.special_features.try_emplace("BB: max allowed", s.allowed);
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = s.bad[static_cast<std::size_t>(d)];
  return job;
}

}  // namespace conftest
