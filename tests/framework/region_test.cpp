// The skip walk over a region that partition and zone schemes map, the failure of a socket
// whose region is too short, and the chooser of reserve and table blocks. Expectations come
// from the skip rule written here from its definition: image block k of a region lands on
// the k-th block from the region's start that is not bad.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "scheme_rig.h"

namespace {

using fwtest::kBuild256;
using fwtest::make_job;
using fwtest::SchemeRig;

constexpr u32 kBlocks = 256;  // kBuild256
constexpr u32 kNone = BadBlockMgr::BB_NO_BLOCK;
constexpr int kDut = 2;       // the socket that carries the rows' bad blocks

bool is_bad(const std::vector<u32>& bad, u64 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// The blocks of [lo, hi) that are not bad, ascending.
std::vector<u32> good_blocks(const std::vector<u32>& bad, u64 lo, u64 hi) {
  std::vector<u32> good;
  for (u64 b = lo; b < hi && b < kBlocks; ++b)
    if (!is_bad(bad, b)) good.push_back(static_cast<u32>(b));
  return good;
}

// A scheme of the rig with the rows' bad blocks on socket kDut and none elsewhere.
class WithLists : public ::testing::Test {
 protected:
  void start(const std::vector<u32>& bad, bool stop_on_fail = false) {
    sim::Job job = make_job(kBuild256, 4);
    job.special_features["Bad block handling type"] = 1u;
    job.stop_on_fail = stop_on_fail;
    rig_ = std::make_unique<SchemeRig>(job, kBuild256);
    scheme_ = rig_->build(4, 40);
    scheme_->NewDevicesNotify();
    for (u32 b : bad) scheme_->ReportBadBlock(1u << kDut, b);
  }
  std::unique_ptr<SchemeRig> rig_;
  BadBlockMgr* scheme_ = nullptr;
};

struct RegionRow {
  const char* label;
  std::vector<u32> bad;
  BB_SKIP_REGION region;
  u32 count;      // map entries asked for
  u32 want_bad;   // bad blocks inside the region
  bool want_fits;
};

void PrintTo(const RegionRow& r, std::ostream* os) { *os << r.label; }

class RegionWalk : public WithLists, public ::testing::WithParamInterface<RegionRow> {};

// The map of every socket is the rule's; the count and the verdict are the row's.
TEST_P(RegionWalk, MapsByTheSkipRuleAndCountsTheRegion) {
  const RegionRow& row = GetParam();
  start(row.bad);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::vector<u32> bad = s == kDut ? row.bad : std::vector<u32>{};
    // The rule walks on past the region's end, to the end of the device.
    const std::vector<u32> good = good_blocks(bad, row.region.start, kBlocks);
    std::vector<u32> want(row.count, kNone);
    for (u32 i = 0; i < row.count && i < good.size(); ++i) want[i] = good[i];

    std::vector<u32> map(row.count + 1, 0xA5A5A5A5u);  // one entry beyond: must stay
    const BB_REGION_WALK w = scheme_->SkipRegionMap(s, row.region, map.data(), row.count);
    EXPECT_EQ(map.back(), 0xA5A5A5A5u) << "socket " << s << ": written beyond count";
    map.pop_back();
    EXPECT_EQ(map, want) << "socket " << s;
    const u32 region_blocks = static_cast<u32>(
        row.region.end > row.region.start ? std::min<u64>(row.region.end, kBlocks) - std::min(row.region.start, kBlocks)
                                          : 0);
    EXPECT_EQ(w.bad + w.good, region_blocks) << "socket " << s;
    if (s == kDut) {
      EXPECT_EQ(w.bad, row.want_bad);
      EXPECT_EQ(w.fits, row.want_fits);
    } else {
      EXPECT_EQ(w.bad, 0u);
      EXPECT_EQ(w.fits, region_blocks >= row.region.length);
    }
    EXPECT_FALSE(w.stop);
    const BB_REGION_WALK counted = scheme_->SkipRegionCount(s, row.region);
    EXPECT_EQ(counted.bad, w.bad);
    EXPECT_EQ(counted.fits, w.fits);
  }
}

std::vector<u32> run(u32 first, u32 count) {
  std::vector<u32> v;
  for (u32 b = first; b < first + count; ++b) v.push_back(b);
  return v;
}

const RegionRow kRegionRows[] = {
    // Start and end at the ends of the device; the reserve's last entries fall off the device.
    {"whole_device", {3, 4, 100}, {0, kBlocks, 250}, kBlocks, 3, true},
    {"start_0_bad_block_0", {0}, {0, 10, 9}, 10, 1, true},
    {"end_at_0", {0}, {0, 0, 0}, 0, 0, true},
    {"exactly_fitting", {12, 13}, {10, 20, 8}, 10, 2, true},
    {"one_short", {12, 13, 14}, {10, 20, 8}, 10, 3, false},
    {"bad_at_start", {10}, {10, 20, 9}, 10, 1, true},
    {"bad_just_after_end", {20}, {10, 20, 10}, 11, 0, true},
    {"listed_below_start_do_not_count", {5, 8, 12}, {10, 20, 10}, 10, 1, false},
    {"run_of_bad_blocks_at_the_end", run(250, 6), {240, kBlocks, 10}, 16, 6, true},
    {"run_at_the_end_one_short", run(249, 7), {240, kBlocks, 10}, 10, 7, false},
    {"start_at_device_end", {}, {kBlocks, kBlocks, 0}, 2, 0, true},
    {"start_at_device_end_with_data", {}, {kBlocks, kBlocks + 5, 1}, 1, 0, false},
    {"end_beyond_the_device_is_cut", {255}, {250, 1000, 5}, 6, 1, true},
    {"end_before_start", {}, {20, 10, 1}, 1, 0, false},
    {"near_2_to_the_32", {}, {0xFFFFFFF0u, 0xFFFFFFFFu, 0}, 4, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Region, RegionWalk, ::testing::ValuesIn(kRegionRows),
                         [](const auto& info) { return std::string(info.param.label); });

struct ShortRow {
  const char* label;
  std::vector<u32> bad;
  bool stop_on_fail;
  bool want_fail;
  bool want_answer;  // true: the host stopped the job
};

void PrintTo(const ShortRow& r, std::ostream* os) { *os << r.label; }

class RegionTooShort : public WithLists, public ::testing::WithParamInterface<ShortRow> {};

// A region too short for its data fails the socket with the scheme's line first, then the
// read operation, the socket's bit, address 0 and value 1; the answer is the host's.
TEST_P(RegionTooShort, FailsTheSocketWithTheSchemesLine) {
  const ShortRow& row = GetParam();
  start(row.bad, row.stop_on_fail);
  sim::SimHost& host = rig_->host();
  std::vector<std::size_t> fails_at_line;
  host.on_event([&](const std::string&) { fails_at_line.push_back(host.socket_fails().size()); });
  const std::size_t lines_before = host.event_log().size();

  std::vector<u32> map(10);
  const BB_REGION_WALK w = scheme_->SkipRegionMapOrFail(kDut, {10, 20, 9}, map.data(), 10,
                                                        "Not enough blocks in partition %d on DUT%d \n", 3,
                                                        static_cast<int>(BadBlockMgr::SocketNumChange(kDut + 1)));
  EXPECT_EQ(w.stop, row.want_answer);
  EXPECT_EQ(w.fits, !row.want_fail);
  EXPECT_EQ(w.bad, row.bad.size());
  // Mapped all the same, on past the region's end.
  const std::vector<u32> good = good_blocks(row.bad, 10, kBlocks);
  EXPECT_EQ(map, std::vector<u32>(good.begin(), good.begin() + 10));
  if (!row.want_fail) {
    EXPECT_TRUE(host.socket_fails().empty());
    EXPECT_EQ(host.event_log().size(), lines_before);
    return;
  }
  ASSERT_EQ(host.socket_fails().size(), 1u);
  const sim::SocketFail& f = host.socket_fails()[0];
  EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
  EXPECT_EQ(f.duts, 1u << kDut);
  EXPECT_EQ(f.addr, 0u);
  EXPECT_EQ(f.value, 1u);
  ASSERT_EQ(host.event_log().size(), lines_before + 1);
  EXPECT_EQ(host.event_log().back(), "Not enough blocks in partition 3 on DUT2 \n");
  ASSERT_EQ(fails_at_line.size(), 1u);
  EXPECT_EQ(fails_at_line[0], 0u) << "the line comes before the failure report";
}

const ShortRow kShortRows[] = {
    {"fits", {12}, false, false, false},
    {"short_job_goes_on", {12, 19}, false, true, false},
    {"short_host_stops", {12, 19}, true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Region, RegionTooShort, ::testing::ValuesIn(kShortRows),
                         [](const auto& info) { return std::string(info.param.label); });

struct PickRow {
  const char* label;
  std::vector<u32> bad;
  u32 start;
  u32 end;
  u32 n;
  BB_PICK_E from;
  u32 want_found;
};

void PrintTo(const PickRow& r, std::ostream* os) { *os << r.label; }

class GoodBlocksPick : public WithLists, public ::testing::WithParamInterface<PickRow> {};

// The first or last good blocks of the range, in the order taken; what is missing is
// BB_NO_BLOCK and the answer says how many there are.
TEST_P(GoodBlocksPick, TakesFromTheRightEnd) {
  const PickRow& row = GetParam();
  start(row.bad);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const std::vector<u32> bad = s == kDut ? row.bad : std::vector<u32>{};
    std::vector<u32> good = good_blocks(bad, row.start, std::max(row.start, row.end));
    if (row.from == BB_PICK_LAST) std::reverse(good.begin(), good.end());
    std::vector<u32> want(row.n, kNone);
    for (u32 j = 0; j < row.n && j < good.size(); ++j) want[j] = good[j];

    std::vector<u32> out(row.n + 1, 0xA5A5A5A5u);
    const u32 found = scheme_->GoodBlocksPick(s, row.start, row.end, row.n, row.from, out.data());
    EXPECT_EQ(out.back(), 0xA5A5A5A5u) << "socket " << s << ": written beyond n";
    out.pop_back();
    EXPECT_EQ(out, want) << "socket " << s;
    EXPECT_EQ(found, static_cast<u32>(std::min<std::size_t>(row.n, good.size()))) << "socket " << s;
    if (s == kDut) {
      EXPECT_EQ(found, row.want_found);
    }
  }
}

const PickRow kPickRows[] = {
    {"first_of_the_device", {0, 2}, 0, kBlocks, 3, BB_PICK_FIRST, 3},
    {"last_of_the_device", {255}, 0, kBlocks, 2, BB_PICK_LAST, 2},
    {"last_below_a_run_at_the_top", run(250, 6), 0, kBlocks, 3, BB_PICK_LAST, 3},
    {"first_of_a_reserve_area", {200, 201}, 200, kBlocks, 2, BB_PICK_FIRST, 2},
    {"not_enough_first", {12, 13}, 10, 15, 4, BB_PICK_FIRST, 3},
    {"not_enough_last", {12, 13}, 10, 15, 4, BB_PICK_LAST, 3},
    {"none_good", run(10, 5), 10, 15, 1, BB_PICK_LAST, 0},
    {"listed_below_start_ignored", {5}, 6, 10, 2, BB_PICK_FIRST, 2},
    {"range_beyond_the_device_is_cut", {}, 250, 1000, 8, BB_PICK_LAST, 6},
    {"range_at_the_device_end", {}, kBlocks, kBlocks + 4, 1, BB_PICK_FIRST, 0},
    {"empty_range", {}, 20, 10, 2, BB_PICK_FIRST, 0},
    {"none_asked", {}, 0, kBlocks, 0, BB_PICK_LAST, 0},
};

INSTANTIATE_TEST_SUITE_P(Region, GoodBlocksPick, ::testing::ValuesIn(kPickRows),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
