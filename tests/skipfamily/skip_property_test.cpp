// One property over every scheme that places the image by the skip rule, on random and
// hostile bad-block sets (block 0, the last block, runs, exactly the allowed count and one
// more, short and full images): after the power-up, on every socket the scheme did not
// fail, image block k lies on the block the row's landing names (the k-th good block from
// the scheme's start), inside the device, never on a bad block and never on the block of
// another image block; no translation raises, also for the sockets the scheme failed; and a
// socket without bad blocks always passes.
//
// A scheme joins with a row of kRows: its identifier, a geometry it accepts, the settings it
// needs and its landing, written from its definition.
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "geometries.h"
#include "list_zone_support.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using fwtest::host_error_of;
using fwtest::SchemeRig;
using Settings = std::map<std::string, sim::FeatureValue, std::less<>>;

constexpr u32 kAllowed = 10;
constexpr u32 kShortImage = 12;

// Where an image block must land: the index-th good block (counted from 0) at or after block
// `from`, bad blocks below `from` not counted.
struct Landing {
  u32 from;
  u64 index;
};

struct SkipSchemeRow {
  const char* name;
  u32 id;
  const Geometry* g;
  Settings settings;
  // Landing of image block k when the scheme programs `prog` image blocks.
  Landing (*land)(u32 k, u32 prog);
  u32 first = 0;  // the rule covers the image blocks from this one on
};

void PrintTo(const SkipSchemeRow& r, std::ostream* os) { *os << r.name; }

Landing from_zero(u32 k, u32) { return {0, k}; }
// The list-page schemes without offset: the list block is the last image index, on the first
// good block; image block k below it on good block k + 1.
Landing list_block_first(u32 k, u32 prog) { return {0, k + 1 == prog ? 0 : k + 1}; }
// With "device blocks offset" 2: good block k + 3.
Landing list_offset2(u32 k, u32) { return {0, static_cast<u64>(k) + 3}; }
// Zones of 1,024 blocks holding 1,000 logical blocks (1,001 in zone 0 for 21).
template <u32 kExtra>
Landing zones(u32 k, u32) {
  const u32 z = k < 1000 + kExtra ? 0 : (k - kExtra) / 1000;
  return {1024 * z, k - (z == 0 ? 0 : 1000 * z + kExtra)};
}

const Settings kNone = {};

const SkipSchemeRow kRows[] = {
    {"skip", 1, &fixtures::kSmall512, kNone, from_zero},
    {"qualcomm", 6, &fixtures::kSmall512, kNone, from_zero},
    {"special_mark", 60, &fixtures::kSmall512, {{"Bad Block Marker Offset", 2u}}, from_zero},
    {"atmel_largepage", 181, &fixtures::kSmall512, kNone, from_zero},
    {"monahans_ecc", 192, &fixtures::kSmall512, kNone, from_zero},
    {"bch24ec", 251, &fixtures::kSmall512, kNone, from_zero},
    {"mode4", 53, &fixtures::kSmall512, kNone, list_block_first},
    {"mode4_offset2", 53, &fixtures::kX16Small, {{"device blocks offset", 2u}}, list_offset2},
    {"mode5", 72, &fixtures::kSmall512, kNone, list_block_first},
    {"mode5_offset2", 72, &fixtures::kX16Small, {{"device blocks offset", 2u}}, list_offset2},
    {"zones_1000", 21, &fixtures::kZones1100, kNone, zones<1>},
    {"zones_1000_v2", 54, &fixtures::kZones1100, kNone, zones<0>},
    {"ruvelle", 88, &fixtures::kSmall2k, kNone, from_zero},
    {"required_good",
     94,
     &fixtures::kSmall2k,
     {{"Required good block area: Start block", 1u}, {"Required good block area: Number of blocks", 2u}},
     from_zero},
    {"mlc", 98, &fixtures::kSmall512, kNone, from_zero},
    {"mlc2", 138, &fixtures::kSmall512, kNone, from_zero},
    {"mlc4", 176, &fixtures::kSmall512, kNone, from_zero},
    {"mlc5", 186, &fixtures::kSmall512, kNone, from_zero},
    {"mlc3", 139, &fixtures::kSmall512, kNone, from_zero},
    // Serves the first "Blocks of Private Area" image blocks; large pages (64 spare words) only.
    {"private_area", 107, &fixtures::kSmall2k, {{"Blocks of Private Area", 118u}}, from_zero},
    {"brisco_navigation", 23, &fixtures::kBuild256, kNone, from_zero},
    // 8-bit devices only.
    {"orvietta_navigation", 150, &fixtures::kSmall2k, kNone, from_zero},
    // Also fails sockets whose block 1 is bad.
    {"emp", 146, &fixtures::kBuild256, kNone, from_zero},
    // Translates every image block by the rule; only block 0 stays selected for programming.
    {"block0_only", 209, &fixtures::kBuild256, kNone, from_zero},
    // Image block 0 lies on block 0 of every socket, bad or not, and a bad block 0 fails no
    // socket: the rule covers the image blocks from 1 on.
    {"check_image_ecc", 254, &fixtures::kBuild256, kNone, from_zero, 1},
};

// ---- Bad-block sets: per socket, ascending ----

struct BadSet {
  const char* name;
  u32 seed;    // random sets only
  bool short_image;
};

void PrintTo(const BadSet& s, std::ostream* os) { *os << s.name; }

const BadSet kSets[] = {
    {"random_1", 1, false}, {"random_2", 2, false},     {"random_3", 3, false},
    {"block0", 0, false},   {"last_block", 0, false},   {"runs", 0, false},
    {"exactly_allowed", 0, false}, {"one_more", 0, false}, {"short_image", 4, true},
};

std::vector<u32> run(u32 first, u32 count, u32 step = 1) {
  std::vector<u32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(first + i * step);
  return v;
}

std::array<std::vector<u32>, 4> bad_sets(const BadSet& set, u32 blocks) {
  const std::string name = set.name;
  const u32 last = blocks - 1;
  std::array<std::vector<u32>, 4> bad;
  if (set.seed != 0) {
    std::mt19937 rng(set.seed * 2654435761u ^ blocks);
    for (int d = 0; d < 3; ++d) {  // DUT 3 keeps none
      const u32 count = rng() % (kAllowed + 2);
      std::set<u32> picked;
      while (picked.size() < count) picked.insert(static_cast<u32>(rng() % blocks));
      bad[static_cast<std::size_t>(d)].assign(picked.begin(), picked.end());
    }
  } else if (name == "block0") {
    bad = {{{0}, {0, 1}, {1}, {}}};
  } else if (name == "last_block") {
    bad = {{{last}, {last - 1, last}, run(blocks - kAllowed, kAllowed), {}}};
  } else if (name == "runs") {
    bad = {{run(1, kAllowed), run(blocks / 2, kAllowed), run(2, kAllowed - 1), {}}};
  } else if (name == "exactly_allowed") {
    bad = {{run(1, kAllowed, blocks / kAllowed), run(blocks - kAllowed, kAllowed), run(1, kAllowed), {}}};
  } else if (name == "one_more") {
    bad = {{run(1, kAllowed + 1, blocks / (kAllowed + 1)), run(blocks - kAllowed - 1, kAllowed + 1),
            run(3, kAllowed + 1, 2), {}}};
  }
  return bad;
}

// The index-th good block at or after `from` on a socket with these bad blocks; the device's
// block count when there is none.
u32 landing_block(const std::vector<u32>& bad, u32 blocks, const Landing& l) {
  u64 index = l.index;
  for (u32 b = l.from; b < blocks; ++b) {
    if (std::binary_search(bad.begin(), bad.end(), b)) continue;
    if (index-- == 0) return b;
  }
  return blocks;
}

using Case = std::tuple<SkipSchemeRow, BadSet>;

class SkipProperty : public ::testing::TestWithParam<Case> {};

TEST_P(SkipProperty, ImageBlockKOnTheKthGoodBlock) {
  const SkipSchemeRow& row = std::get<0>(GetParam());
  const BadSet& set = std::get<1>(GetParam());
  const Geometry& g = *row.g;
  const u32 image = set.short_image ? kShortImage : g.blocks;
  const auto bad = bad_sets(set, g.blocks);
  sim::Job job = fixtures::make_job(g, 1);
  job.blocks = g.blocks;  // the job covers the list block wherever the records put it
  job.special_features["Bad block handling type"] = row.id;
  for (const auto& [key, value] : row.settings) job.special_features[key] = value;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = bad[static_cast<std::size_t>(d)];
  SchemeRig rig(job, g);
  BadBlockMgr* s = rig.build(image, kAllowed);
  try {
    rig.power_up();
  } catch (const std::runtime_error&) {
    // ReportBadBlock answered that the job ends: every socket failed.
  }
  const u8 passing = rig.host().active_duts();
  for (int d = 0; d < 4; ++d) {
    if (bad[static_cast<std::size_t>(d)].empty()) {
      EXPECT_TRUE(passing & (1u << d)) << "DUT " << d << " has no bad block";
    }
  }
  const u32 prog = s->NumBlocksProgGet();
  EXPECT_LE(prog, g.blocks);
  std::array<std::set<u32>, 4> homes;
  for (u32 k = 0; k < prog; ++k) {
    u32 phys[4] = {k, k, k, k};
    const auto e = host_error_of([&] { s->BlockNumTranslate(k, phys); });
    ASSERT_FALSE(e) << "image block " << k << ": " << e->text();
    if (k < row.first) continue;
    for (int d = 0; d < 4; ++d) {
      if ((passing & (1u << d)) == 0) continue;
      const auto& list = bad[static_cast<std::size_t>(d)];
      const u32 want = landing_block(list, g.blocks, row.land(k, prog));
      ASSERT_LT(phys[d], g.blocks) << "image block " << k << " outside the device on DUT " << d;
      ASSERT_EQ(phys[d], want) << "image block " << k << " DUT " << d;
      ASSERT_FALSE(std::binary_search(list.begin(), list.end(), phys[d])) << "image block " << k << " DUT " << d;
      ASSERT_TRUE(homes[static_cast<std::size_t>(d)].insert(phys[d]).second)
          << "image block " << k << " shares block " << phys[d] << " on DUT " << d;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SkipProperty, ::testing::Combine(::testing::ValuesIn(kRows), ::testing::ValuesIn(kSets)),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
