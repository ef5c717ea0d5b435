// The skip mapping (framework slot 23, the skip schemes' slot 42 and slot 1), the block
// counts of the identity and skip schemes and the identity scheme's own rules.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "BBMgr_None.h"
#include "BBMgr_Skip.h"
#include "BBMgr_Skip_Monahans_ECC.h"
#include "BadBlockMgr.h"
#include "scheme_rig.h"

namespace {

using fwtest::host_error_of;
using fwtest::kBuild256;
using fwtest::make_job;
using fwtest::SchemeRig;

struct SkipRow {
  const char* label;
  std::vector<u32> bad;  // listed bad blocks of socket 0, in report order
  u32 start;
  u32 blk;
  u32 phys;              // expected block on socket 0; the other sockets have none bad
};

void PrintTo(const SkipRow& r, std::ostream* os) { *os << r.label; }

const SkipRow kSkipRows[] = {
    {"no_bad_blocks", {}, 0, 17, 17},
    {"below_first_bad", {3, 4}, 0, 2, 2},
    {"onto_a_run", {3, 4}, 0, 3, 5},
    {"past_a_run", {3, 4}, 0, 4, 6},
    {"chained_shift", {2, 6}, 0, 5, 7},
    {"block0_bad", {0}, 0, 0, 1},
    {"bad_below_start_not_counted", {5, 12}, 10, 12, 13},
    {"below_bad_in_region", {5, 12}, 10, 11, 11},
    {"bad_at_start", {10}, 10, 10, 11},
    {"last_block_bad_not_reached", {255}, 0, 254, 254},
    {"exactly_onto_last_good", {250, 251, 252, 253, 254}, 0, 250, 255},
    {"blocks_before_blk_all_bad", {1, 2, 3, 4, 5, 6, 7, 8}, 0, 1, 9},
};

class SkipMapping : public ::testing::TestWithParam<SkipRow> {
 protected:
  void SetUp() override {
    sim::Job job = make_job(kBuild256, 16);
    job.special_features["Bad block handling type"] = 1u;
    rig_ = std::make_unique<SchemeRig>(job, kBuild256);
    rig_->build(16, 10);
  }
  // The same lists in any scheme of the rig's pool.
  static void report(BadBlockMgr& s, const std::vector<u32>& bad) {
    s.NewDevicesNotify();
    for (u32 b : bad) s.ReportBadBlock(0x1, b);
  }
  std::unique_ptr<SchemeRig> rig_;
};

// Every route to the skip rule gives the row's block: the framework's slot 23, the skip
// scheme's slot 42 (and slot 1 at start 0), the Monahans copy and the walk itself.
TEST_P(SkipMapping, EveryRouteGivesTheSameBlock) {
  const SkipRow& row = GetParam();
  auto* skip = static_cast<BBMgr_Skip*>(rig_->scheme());
  report(*skip, row.bad);
  const u32 others[4] = {row.phys, row.blk, row.blk, row.blk};

  u32 phys[4] = {};
  skip->BlockNumTranslate_Skip(row.blk, phys, row.start);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(others, others + 4)) << "slot 23";
  std::fill(phys, phys + 4, 0xDEAD);
  skip->BlockNumTranslate(row.blk, phys, row.start);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(others, others + 4)) << "slot 42";
  if (row.start == 0) {
    std::fill(phys, phys + 4, 0xDEAD);
    skip->BlockNumTranslate(row.blk, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(others, others + 4)) << "slot 1";
  }
  EXPECT_EQ(BBSkipWalk(skip->m_bad_blk_table_p[0], skip->m_bad_blk_listed[0], row.blk, row.start), row.phys);
  EXPECT_EQ(BBSkipWalk(row.bad.data(), static_cast<u32>(row.bad.size()), row.blk, row.start), row.phys);

  BadBlockMgr::BB_SCHEME_PARAMS p = rig_->params(16, 10);
  auto* monahans = static_cast<BBMgr_Skip_Monahans_ECC*>(BBMgr_Skip_Monahans_ECC::Construct(&p));
  monahans->Initialize();
  report(*monahans, row.bad);
  std::fill(phys, phys + 4, 0xDEAD);
  monahans->BlockNumTranslate(row.blk, phys, row.start);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(others, others + 4)) << "Monahans slot 42";
  monahans->DeleteObj();
}

INSTANTIATE_TEST_SUITE_P(Skip, SkipMapping, ::testing::ValuesIn(kSkipRows),
                         [](const auto& info) { return std::string(info.param.label); });

// Scheme classes that override one of the two translations: the other stays callable on
// the class, and slot 1 reaches the class's own slot 42.
class Slot42Only : public BBMgr_Skip {
 public:
  BB_SCHEME_CLASS(Slot42Only, BBMgr_Skip);
  void BlockNumTranslate(u32 blk, u32* phys, u32 start) override {
    BBMgr_Skip::BlockNumTranslate(blk, phys, start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] += 1000;
  }
};
Slot42Only::~Slot42Only() = default;

class Slot1Only : public BBMgr_Skip_Monahans_ECC {
 public:
  BB_SCHEME_CLASS(Slot1Only, BBMgr_Skip_Monahans_ECC);
  void BlockNumTranslate(u32 blk, u32* phys) override { std::fill(phys, phys + MAX_SOCKET_NUM, 7u); }
};
Slot1Only::~Slot1Only() = default;

static_assert(requires(Slot42Only& x, u32* p) { x.BlockNumTranslate(0u, p); }, "slot 1 hidden by slot 42");
static_assert(requires(Slot1Only& x, u32* p) { x.BlockNumTranslate(0u, p, 0u); }, "slot 42 hidden by slot 1");

TEST_F(SkipMapping, OverridingOneTranslationKeepsTheOther) {
  BadBlockMgr::BB_SCHEME_PARAMS p = rig_->params(16, 10);
  auto* a = static_cast<Slot42Only*>(BadBlockMgr::ConstructScheme<Slot42Only>(&p));
  a->Initialize();
  report(*a, {3});
  u32 phys[4] = {};
  a->BlockNumTranslate(3, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{1004, 1003, 1003, 1003}));

  auto* b = static_cast<Slot1Only*>(BadBlockMgr::ConstructScheme<Slot1Only>(&p));
  b->Initialize();
  report(*b, {3});
  b->BlockNumTranslate(3, phys, 0);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{4, 3, 3, 3}));
  b->BlockNumTranslate(3, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{7, 7, 7, 7}));
  b->DeleteObj();
  a->DeleteObj();
}

// Image blocks 0 to 4 with bad blocks 3 and 4 on socket 0 and none on socket 1.
TEST_F(SkipMapping, ImageBlocksTakeTheGoodBlocksInTurn) {
  BadBlockMgr* s = rig_->scheme();
  report(*s, {3, 4});
  const u32 expect0[] = {0, 1, 2, 5, 6};
  for (u32 i = 0; i < 5; ++i) {
    u32 phys[4];
    s->BlockNumTranslate(i, phys);
    EXPECT_EQ(phys[0], expect0[i]);
    EXPECT_EQ(phys[1], i);
  }
}

// A list out of order (as a scheme might leave it) gives what the counting rule gives.
TEST(SkipWalk, OrderOfTheListDoesNotMatter) {
  const std::vector<u32> sorted = {2, 6, 7, 30};
  const std::vector<u32> shuffled = {30, 6, 2, 7};
  for (u32 start : {0u, 3u, 7u}) {
    for (u32 blk = start; blk < 40; ++blk) {
      EXPECT_EQ(BBSkipWalk(shuffled.data(), 4, blk, start), BBSkipWalk(sorted.data(), 4, blk, start))
          << "blk " << blk << " start " << start;
    }
  }
  // No 32-bit wrap near the top of the block numbers.
  const std::vector<u32> top = {0xFFFFFFF0u, 0xFFFFFFFEu, 0xFFFFFFFFu};
  EXPECT_EQ(BBSkipWalk(top.data(), 3, 0xFFFFFFFEu, 0), 0xFFFFFFFFu);
}

struct BeyondRow {
  const char* label;
  u32 id;              // scheme
  bool framework_slot; // slot 23 instead of the scheme's slot 42
  bool dut_active;     // the socket whose translation leaves the device
  const char* file;    // expected error's file; null: no error
};

void PrintTo(const BeyondRow& r, std::ostream* os) { *os << r.label; }

class BeyondTheDevice : public ::testing::TestWithParam<BeyondRow> {};

// Socket 2 has the last six blocks bad: image block 250 lands beyond the device there.
TEST_P(BeyondTheDevice, RaisesByTheSchemesRule) {
  const BeyondRow& row = GetParam();
  sim::Job job = make_job(kBuild256, 16);
  job.special_features["Bad block handling type"] = row.id;
  if (!row.dut_active) job.socket(2).skip = true;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(16, 10);
  s->NewDevicesNotify();
  for (u32 b = 250; b < 256; ++b) s->ReportBadBlock(0x4, b);
  u32 phys[4] = {};
  const auto e = host_error_of([&] {
    if (row.framework_slot) {
      s->BlockNumTranslate_Skip(250, phys, 0);
    } else {
      s->BlockNumTranslate(250, phys);
    }
  });
  if (row.file == nullptr) {
    EXPECT_FALSE(e);
    EXPECT_GE(phys[2], 256u);  // an inactive socket keeps the value beyond the device
    EXPECT_EQ(phys[0], 250u);
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  EXPECT_EQ(e->file, row.file);
  EXPECT_EQ(e->message, "");
}

const BeyondRow kBeyondRows[] = {
    {"skip_active", 1, false, true, "BBMgr_Skip"},
    {"skip_inactive", 1, false, false, "BBMgr_Skip"},
    {"qualcomm_inactive", 6, false, false, "BBMgr_Skip"},
    {"atmel_alias", 181, false, true, "BBMgr_Skip"},
    {"monahans_inactive", 192, false, false, "BBMgr_Skip_Monahans_ECC"},
    {"bch24ec", 251, false, true, "BBMgr_Skip"},
    {"framework_active", 1, true, true, "BadBlockMgr"},
    {"framework_inactive", 1, true, false, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Skip, BeyondTheDevice, ::testing::ValuesIn(kBeyondRows),
                         [](const auto& info) { return std::string(info.param.label); });

struct CountRow {
  const char* label;
  u32 id;
  u32 dev_blocks;
  u32 img_blocks;
  u32 max_bad;
  u32 prog;
  u32 read;
};

void PrintTo(const CountRow& r, std::ostream* os) { *os << r.label; }

class BlockCounts : public ::testing::TestWithParam<CountRow> {};

TEST_P(BlockCounts, FollowTheSchemesRule) {
  const CountRow& row = GetParam();
  sim::Job job = make_job(kBuild256, 1);
  job.special_features["Bad block handling type"] = row.id;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(row.img_blocks, row.max_bad);
  p.dev_blocks = row.dev_blocks;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->NumBlocksProgGet(), row.prog);
  EXPECT_EQ(s->NumBlocksReadGet(), row.read);
  s->DeleteObj();
}

const CountRow kCountRows[] = {
    {"skip_full_device", 1, 4096, 4096, 80, 4016, 4016},
    {"none_full_device", 0, 4096, 4096, 80, 4096, 4096},
    {"skip_small_image", 1, 4096, 10, 80, 10, 10},
    {"skip_max_above_device_wraps", 1, 256, 40, 300, 40, 40},
    {"none_image_beyond_device", 0, 256, 300, 10, 256, 300},
    {"qualcomm", 6, 256, 256, 20, 236, 236},
    {"atmel_alias", 181, 256, 256, 20, 236, 236},
    {"monahans", 192, 256, 256, 20, 236, 236},
    {"bch24ec", 251, 256, 256, 20, 236, 236},
};

INSTANTIATE_TEST_SUITE_P(Skip, BlockCounts, ::testing::ValuesIn(kCountRows),
                         [](const auto& info) { return std::string(info.param.label); });

// The identity scheme maps every block to itself and fails no socket, whatever the lists
// hold; the list is still posted.
TEST(Identity, ServesEverySocketAndStillPostsTheList) {
  sim::Job job = make_job(kBuild256, 8);
  job.special_features["Bad block handling type"] = 0u;
  job.socket(0).bad_blocks = {0, 1, 2, 3, 4, 5, 6, 7};
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(8, 3);
  EXPECT_FALSE(rig.power_up());
  EXPECT_TRUE(rig.host().socket_fails().empty());
  const auto& log = rig.host().event_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Skt4 bad blocks= < 8> found(only  4 listed) 0, 1, 2, 3,"), log.end());
  for (u32 b = 0; b < 8; ++b) {
    u32 phys[4] = {};
    s->BlockNumTranslate(b, phys);
    for (u32 x : phys) EXPECT_EQ(x, b);
  }
  EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
}

struct MarkRow {
  const char* label;
  fwtest::Geometry geometry;
  std::optional<u32> setting;  // "Bad Block Marker Offset"
  u32 offset;
};

void PrintTo(const MarkRow& r, std::ostream* os) { *os << r.label; }

class IdentityMarkOffset : public ::testing::TestWithParam<MarkRow> {};

TEST_P(IdentityMarkOffset, FollowsTheSetting) {
  const MarkRow& row = GetParam();
  sim::Job job = make_job(row.geometry, 2);
  job.special_features["Bad block handling type"] = 0u;
  if (row.setting) job.special_features["Bad Block Marker Offset"] = *row.setting;
  SchemeRig rig(job, row.geometry);
  rig.build(2, 5);
  EXPECT_EQ(rig.mark_offset(), row.offset);
}

const MarkRow kMarkRows[] = {
    {"large_page_set", kBuild256, 1u, 48},
    {"large_page_other_value", kBuild256, 2u, 0},
    {"large_page_absent", kBuild256, std::nullopt, 0},
    {"small_page_absent", fwtest::kX16Mid, std::nullopt, 0},
    {"small_page_other_value", fwtest::kX16Mid, 0u, 0},
};

INSTANTIATE_TEST_SUITE_P(Identity, IdentityMarkOffset, ::testing::ValuesIn(kMarkRows),
                         [](const auto& info) { return std::string(info.param.label); });

// Identifier 181 builds the skip scheme itself: the same map on the same lists.
TEST(Identity, AliasBuildsTheSkipScheme) {
  std::vector<std::vector<u32>> maps;
  for (u32 id : {1u, 181u}) {
    sim::Job job = make_job(kBuild256, 16);
    job.special_features["Bad block handling type"] = id;
    job.socket(1).bad_blocks = {0, 3, 9};
    job.socket(3).bad_blocks = {1, 2};
    SchemeRig rig(job, kBuild256);
    BadBlockMgr* s = rig.build(16, 10);
    rig.power_up();
    std::vector<u32> map;
    for (u32 b = 0; b < s->NumBlocksProgGet(); ++b) {
      u32 phys[4];
      s->BlockNumTranslate(b, phys);
      map.insert(map.end(), phys, phys + 4);
    }
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
    maps.push_back(map);
  }
  EXPECT_EQ(maps[0], maps[1]);
}

}  // namespace
