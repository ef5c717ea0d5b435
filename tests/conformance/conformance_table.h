// What the conformance runs share: the settings and excuses of each scheme, the fixture
// geometries and the bad-block sets every scheme meets, and the framework's failing rules
// on them.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../framework/scheme_rig.h"

namespace conftest {

using fwtest::Geometry;

inline constexpr u32 kAllowed = 10;     // most bad blocks per socket
inline constexpr u32 kImageBlocks = 12;

// Properties a scheme may be excused from, with its reason.
enum class Prop {
  framework_rules,  // the framework's failing rules decide, and cut the lists to the maximum
  maps_avoid_bad,   // image blocks of a passing socket land on good blocks
  image_pages,      // the page data is the image page itself
  order,            // list operations before Initialize raise 32
  fail_report,      // failure reports carry the read operation, one socket, address 0, value 1
  dtor_lines,       // each class of the scheme prints "<class>: dtor", the built class first
};

struct Exception {
  Prop prop;
  const char* reason;
};

struct SchemeSetup {
  std::map<std::string, sim::FeatureValue, std::less<>> features;  // settings the scheme needs
  std::vector<Exception> exceptions;
  // Sockets the scheme fails for the sockets' bad blocks; empty: the framework's rules.
  std::function<u8(const std::array<std::vector<u32>, 4>& bad)> failing;
  bool own_page_buffers = false;  // page data may lie in buffers of the scheme's own
  // Blocks of a socket that the scheme keeps for its own tables or reserve, as it holds
  // them after the power-up; no image block may land on one, except the reserve block the
  // scheme chose as a bad block's replacement (repl_blk_num of a listed entry).
  std::function<std::set<u32>(const BadBlockMgr& s, int dut)> own_blocks = {};

  bool excused(Prop p) const {
    return std::any_of(exceptions.begin(), exceptions.end(), [p](const Exception& e) { return e.prop == p; });
  }
};

inline const std::map<u32, SchemeSetup>& scheme_setups() {
  static const std::map<u32, SchemeSetup> setups = {
      {0,
       {{},
        {{Prop::framework_rules, "the identity scheme judges no list: it fails no socket and cuts no list"},
         {Prop::maps_avoid_bad, "the identity scheme programs every image block into its own number, bad or not"}},
        [](const auto&) { return u8{0}; }}},
      // The mark offset is required; spare word 2 lies inside the spare area of every geometry.
      {60, {{{"Bad Block Marker Offset", 2u}}, {}, {}}},
  };
  return setups;
}

inline const SchemeSetup& setup_of(u32 id) {
  static const SchemeSetup plain;
  const auto it = scheme_setups().find(id);
  return it == scheme_setups().end() ? plain : it->second;
}

inline const Geometry kGeometries[] = {fwtest::kBuild256, fwtest::kSmall512, fwtest::kSmall2k, fwtest::kX16Small,
                                fwtest::kX16Mid};

enum class SetKind { random, exactly_allowed, run, block0, last_block, too_many, required_good_area };

struct BadSetRow {
  const char* name;
  SetKind kind;
  u32 seed;
};

inline const BadSetRow kBadSets[] = {
    {"random1", SetKind::random, 1},
    {"random2", SetKind::random, 2},
    {"random3", SetKind::random, 3},
    {"exactly_allowed", SetKind::exactly_allowed, 0},
    {"run", SetKind::run, 0},
    {"block0", SetKind::block0, 0},
    {"last_block", SetKind::last_block, 0},
    {"too_many", SetKind::too_many, 0},
    {"required_good_area", SetKind::required_good_area, 0},
};

// Required-good area of the set that names one.
inline constexpr u32 kRgbStart = 2;
inline constexpr u32 kRgbSize = 4;

inline std::array<std::vector<u32>, 4> make_bad_set(const BadSetRow& row, const Geometry& g) {
  std::array<std::vector<u32>, 4> bad;
  const u32 last = g.blocks - 1;
  switch (row.kind) {
    case SetKind::random: {
      std::mt19937 rng(row.seed * 7919u + g.blocks);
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
  }
  return bad;
}

// The framework's failing rules on the sockets' bad blocks.
inline u8 framework_failing(const std::array<std::vector<u32>, 4>& bad, bool rgb) {
  u8 failing = 0;
  for (int s = 0; s < 4; ++s) {
    const auto& list = bad[static_cast<std::size_t>(s)];
    bool fails = list.size() > kAllowed;
    for (u32 b : list) {
      if (b == 0 || (rgb && b >= kRgbStart && b < kRgbStart + kRgbSize)) fails = true;
    }
    if (fails) failing = static_cast<u8>(failing | (1u << s));
  }
  return failing;
}

// The job of one conformance run: the geometry on four sockets with their bad blocks, the
// scheme with the settings its row names and, for the required-good-area set, the area.
inline sim::Job conformance_job(u32 id, const Geometry& g, const SchemeSetup& setup,
                                const std::array<std::vector<u32>, 4>& bad, bool rgb) {
  sim::Job job = fwtest::make_job(g, kImageBlocks);
  job.special_features["Bad block handling type"] = id;
  for (const auto& [key, value] : setup.features) job.special_features[key] = value;
  if (rgb) {
    job.special_features["Required good block area: Start block"] = kRgbStart;
    job.special_features["Required good block area: Number of blocks"] = kRgbSize;
  }
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  return job;
}

inline std::string safe_name(std::string t) {
  for (char& c : t) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return t;
}

}  // namespace conftest
