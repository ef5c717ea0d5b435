// The failing rules of the private-area, no-map, navigation, read-back, EMP, block-0-only
// and fixed-block-0 schemes in one table: for each row, the event-log lines and failure
// reports of BadBlocksReadNotify in the order the scheme makes them (each line before its
// report, exact SocketFailSet arguments), and its answer, which follows the host's.
#include <memory>
#include <string>
#include <vector>

#include "skip_misc_rig.h"

namespace {

using fwtest::SchemeRig;
using skipmisc::BadSets;
using skipmisc::read_fail;
using skipmisc::Settings;

std::vector<u32> run(u32 first, u32 count) {
  std::vector<u32> v;
  for (u32 i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

std::vector<u32> with(std::vector<u32> v, std::vector<u32> more) {
  v.insert(v.end(), more.begin(), more.end());
  std::sort(v.begin(), v.end());
  return v;
}

struct FailRow {
  const char* label;
  u32 id;
  const fixtures::Geometry* g;
  Settings settings;
  BadSets bad;
  u32 allowed;
  bool stop_on_fail;
  std::vector<std::string> transcript;  // "log <line>" and "fail ..." in order
  bool answer;                          // BadBlocksReadNotify
};

void PrintTo(const FailRow& r, std::ostream* os) { *os << r.label; }

class MiscFailingRules : public ::testing::TestWithParam<FailRow> {};

TEST_P(MiscFailingRules, LinesReportsAndAnswer) {
  const FailRow& row = GetParam();
  sim::Job job = skipmisc::scheme_job(row.id, *row.g, row.settings, row.bad);
  job.stop_on_fail = row.stop_on_fail;
  SchemeRig rig(job, *row.g);
  ASSERT_NE(rig.build(4, row.allowed), nullptr);
  std::unique_ptr<skipmisc::Transcript> t;
  bool answer = false;
  const auto e = fwtest::host_error_of(
      [&] { answer = rig.power_up([&](BadBlockMgr&) { t = std::make_unique<skipmisc::Transcript>(rig.host()); }); });
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(t->entries(), row.transcript);
  EXPECT_EQ(answer, row.answer);
}

const auto& kFull = skipmisc::kBuildFull;  // N = 512, R = 32 for the no-map schemes
const Settings kRgb0to3 = {{"Required good block area: Start block", 0u},
                           {"Required good block area: Number of blocks", 4u}};

const FailRow kRows[] = {
    // QOR No Map style: more listed bad blocks than the reserve, inside the area or not.
    {"no_map_reserve_short_fails_that_socket_alone", 127, &kFull, {}, {{{5}, run(10, 33)}}, 80, false,
     {"log Too many bad blocks in SKT3 (33 bad blks)", read_fail(0x2)}, false},
    {"no_map_counts_blocks_beyond_the_area", 127, &kFull, {}, {{run(600, 33)}}, 80, false,
     {"log Too many bad blocks in SKT4 (33 bad blks)", read_fail(0x1)}, false},
    {"no_map_as_many_as_the_reserve_passes", 127, &kFull, {}, {{run(600, 32)}}, 80, false, {}, false},
    {"no_map_block0_reported_once", 127, &kFull, {}, {{with(run(600, 33), {0})}}, 80, false,
     {"log Block 0 is bad on Skt4", read_fail(0x1)}, false},
    {"no_map_too_many_for_the_framework_reported_once", 127, &kFull, {}, {{{}, {}, run(600, 41)}}, 40, false,
     {"log To many bad blocks on Skt2, need:42 blocks", read_fail(0x4)}, false},
    {"no_map_host_stops", 127, &kFull, {}, {{run(600, 33), run(700, 33)}}, 80, true,
     {"log Too many bad blocks in SKT4 (33 bad blks)", read_fail(0x1), "log Too many bad blocks in SKT3 (33 bad blks)",
      read_fail(0x2)},
     true},
    // QOR No Map Config style: the listed blocks inside the area against the allowance.
    {"config_outside_the_area_counts_nothing", 169, &kFull, {{"# of Allowable Bad Blocks in Boot Area", 0u}},
     {{{600}}}, 80, false, {}, false},
    {"config_over_the_allowance", 169, &kFull, {{"# of Allowable Bad Blocks in Boot Area", 2u}},
     {{{}, {}, {}, {5, 7, 509, 600}}}, 80, false,
     {"log Too many bad blocks in Boot Storage Area of SKT1 (3 bad blks)", read_fail(0x8)}, false},
    {"config_allowance_above_the_reserve_fails_the_socket", 169, &kFull,
     {{"# of Allowable Bad Blocks in Boot Area", 40u}}, {{{}, {}, run(10, 33)}}, 80, false,
     {"log Too many bad blocks in Boot Storage Area of SKT2 (33 bad blks)", read_fail(0x4)}, false},
    {"config_allowance_is_the_reserve_when_absent", 169, &kFull, {}, {{with(run(100, 32), {4000})}}, 80, false,
     {}, false},
    {"config_one_over_the_reserve", 169, &kFull, {}, {{run(100, 33)}}, 80, false,
     {"log Too many bad blocks in Boot Storage Area of SKT4 (33 bad blks)", read_fail(0x1)}, false},
    // EMP File System: a bad IFBS block (1) fails the socket with value 0; a bad block 0
    // is the framework's, reported once.
    {"emp_ifbs_block", 146, &fixtures::kBuild256, {}, {{{}, {}, {1}}}, 10, false,
     {"log \tIFBS block of DUT2\tis bad\n", read_fail(0x4, 0)}, false},
    {"emp_ifbs_and_a_later_block", 146, &fixtures::kBuild256, {}, {{{1, 2}}}, 10, false,
     {"log \tIFBS block of DUT4\tis bad\n", read_fail(0x1, 0)}, false},
    {"emp_block0_reported_once", 146, &fixtures::kBuild256, {}, {{{0}}}, 10, false,
     {"log Block 0 is bad on Skt4", read_fail(0x1)}, false},
    {"emp_blocks_0_and_1_reported_once", 146, &fixtures::kBuild256, {}, {{{}, {0, 1}}}, 10, false,
     {"log Block 0 is bad on Skt3", read_fail(0x2)}, false},
    {"emp_required_good_area_and_ifbs_reported_once", 146, &fixtures::kBuild256, kRgb0to3, {{{1}}}, 10, false,
     {"log Bad block in Required good block area on Skt4", read_fail(0x1)}, false},
    {"emp_host_stops_at_ifbs", 146, &fixtures::kBuild256, {}, {{{}, {}, {}, {1}}}, 10, true,
     {"log \tIFBS block of DUT1\tis bad\n", read_fail(0x8, 0)}, true},
    {"emp_host_stops_at_the_framework", 146, &fixtures::kBuild256, {}, {{{0}, {1}}}, 10, true,
     {"log Block 0 is bad on Skt4", read_fail(0x1)}, true},
    // Skip with Check image ECC: the framework's rules without the one on block 0.
    {"fixed0_block0_bad_passes", 254, &fixtures::kBuild256, {}, {{{}, {0}}}, 10, false, {}, false},
    {"fixed0_block0_in_the_required_area_passes", 254, &fixtures::kBuild256, kRgb0to3, {{{0}}}, 10, false, {},
     false},
    {"fixed0_required_area", 254, &fixtures::kBuild256, kRgb0to3, {{{0, 2}}}, 10, false,
     {"log Bad block in Required good block area on Skt4", read_fail(0x1)}, false},
    {"fixed0_too_many", 254, &fixtures::kBuild256, {}, {{{}, run(100, 81)}}, 80, false,
     {"log To many bad blocks on Skt3, need:82 blocks", read_fail(0x2)}, false},
    // BBM_ReadBack fails no socket.
    {"readback_never_fails", 140, &fixtures::kBuild256, kRgb0to3, {{run(0, 6), {2}}}, 3, false, {}, false},
    // The others keep the framework's rules.
    {"private_area_block0", 107, &fixtures::kBuild256, {{"Blocks of Private Area", 20u}}, {{{}, {}, {0}}}, 10,
     false, {"log Block 0 is bad on Skt2", read_fail(0x4)}, false},
    {"brisco_block0", 23, &fixtures::kBuild256, {}, {{{}, {}, {0}}}, 10, false,
     {"log Block 0 is bad on Skt2", read_fail(0x4)}, false},
    {"orvietta_too_many", 150, &fixtures::kSmall2k, {}, {{{}, {}, run(3, 11)}}, 10, false,
     {"log To many bad blocks on Skt2, need:12 blocks", read_fail(0x4)}, false},
    {"block0_only_block0", 209, &fixtures::kBuild256, {}, {{{}, {}, {}, {0}}}, 10, true,
     {"log Block 0 is bad on Skt1", read_fail(0x8)}, true},
};

INSTANTIATE_TEST_SUITE_P(Table, MiscFailingRules, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
