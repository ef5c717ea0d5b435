// The per-socket bad-block lists and the framework's failing rules, driven through the
// engine's report sequence.
#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "scheme_rig.h"

namespace {

using fwtest::host_error_of;
using fwtest::kBuild256;
using fwtest::make_job;
using fwtest::SchemeRig;

std::vector<u32> range(u32 first, u32 count) {
  std::vector<u32> v(count);
  std::iota(v.begin(), v.end(), first);
  return v;
}

std::vector<u32> listed(const BadBlockMgr& s, int socket) {
  std::vector<u32> v;
  for (u32 i = 0; i < s.m_bad_blk_listed[socket]; ++i) v.push_back(s.m_bad_blk_table_p[socket][i].blk_num);
  return v;
}

struct FailRow {
  const char* label;
  int socket;                 // DUT index that carries the bad blocks
  u32 max_bad;
  std::vector<u32> bad;
  std::optional<u32> rgb_start;
  std::optional<u32> rgb_size;
  const char* message;        // empty: the socket passes
  u32 listed_after;
};

void PrintTo(const FailRow& r, std::ostream* os) { *os << r.label; }

class FailingRules : public ::testing::TestWithParam<FailRow> {};

// Each failing socket posts its reason, then is reported with the read operation, its bit,
// address 0 and value 1; the others are not reported; the scheme answers false while the
// host lets the job go on.
TEST_P(FailingRules, FailsOnlyForItsReason) {
  const FailRow& row = GetParam();
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  if (row.rgb_start) job.special_features["Required good block area: Start block"] = *row.rgb_start;
  if (row.rgb_size) job.special_features["Required good block area: Number of blocks"] = *row.rgb_size;
  job.socket(row.socket).bad_blocks = row.bad;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(4, row.max_bad);
  ASSERT_NE(s, nullptr);

  // Lines posted before each failure report: the reason must come first.
  std::vector<std::pair<std::string, std::size_t>> lines;
  rig.host().on_event([&](const std::string& line) { lines.emplace_back(line, rig.host().socket_fails().size()); });

  const u32 found = static_cast<u32>(row.bad.size());
  const bool stop = rig.power_up([&](BadBlockMgr& m) {
    EXPECT_EQ(m.m_bad_blk_found[row.socket], found);
    EXPECT_EQ(m.m_bad_blk_listed[row.socket], std::min(found, row.max_bad + 1));
  });
  EXPECT_FALSE(stop);
  EXPECT_EQ(s->m_bad_blk_listed[row.socket], row.listed_after);
  EXPECT_EQ(s->m_bad_blk_found[row.socket], found);

  const auto& fails = rig.host().socket_fails();
  if (std::string(row.message).empty()) {
    EXPECT_TRUE(fails.empty());
    return;
  }
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::DEV_OP_READ);
  EXPECT_EQ(fails[0].duts, 1u << row.socket);
  EXPECT_EQ(fails[0].addr, 0u);
  EXPECT_EQ(fails[0].value, 1u);
  const auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == row.message; });
  ASSERT_NE(it, lines.end()) << "no event-log line \"" << row.message << "\"";
  EXPECT_EQ(it->second, 0u) << "the reason was posted after the failure report";
}

const FailRow kFailRows[] = {
    {"exactly_allowed", 0, 5, range(1, 5), {}, {}, "", 5},
    {"one_too_many", 0, 5, range(1, 6), {}, {}, "To many bad blocks on Skt4, need:7 blocks", 5},
    {"far_too_many", 0, 5, range(100, 40), {}, {}, "To many bad blocks on Skt4, need:7 blocks", 5},
    {"too_many_on_dut2", 2, 3, {7, 9, 11, 13, 200}, {}, {}, "To many bad blocks on Skt2, need:5 blocks", 3},
    {"too_many_wins_over_block0", 1, 2, {0, 1, 2}, {}, {}, "To many bad blocks on Skt3, need:4 blocks", 2},
    {"block0", 0, 5, {0, 7}, {}, {}, "Block 0 is bad on Skt4", 2},
    {"block0_on_dut3", 3, 5, {0}, {}, {}, "Block 0 is bad on Skt1", 1},
    {"rgb_first_block", 0, 5, {3, 10}, 10u, 5u, "Bad block in Required good block area on Skt4", 2},
    {"rgb_last_block", 0, 5, {14}, 10u, 5u, "Bad block in Required good block area on Skt4", 1},
    {"rgb_after_area", 0, 5, {15, 16}, 10u, 5u, "", 2},
    {"rgb_before_area", 0, 5, {9}, 10u, 5u, "", 1},
    {"rgb_start_only", 0, 5, {10}, 10u, {}, "", 1},
    {"rgb_whole_device", 1, 5, {255}, 0u, 256u, "Bad block in Required good block area on Skt3", 1},
    {"no_bad_blocks", 0, 5, {}, {}, {}, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Lists, FailingRules, ::testing::ValuesIn(kFailRows),
                         [](const auto& info) { return std::string(info.param.label); });

// With 100 bad blocks and 80 allowed the list holds 81, the count 100, and the event-log
// line shows both; after the rules 80 remain listed.
TEST(Lists, FoundBeyondTheListIsCountedAndShown) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  job.socket(0).bad_blocks = range(1, 100);
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(4, 80);
  rig.power_up([&](BadBlockMgr& m) {
    EXPECT_EQ(m.m_bad_blk_listed[0], 81u);
    EXPECT_EQ(m.m_bad_blk_found[0], 100u);
    EXPECT_EQ(listed(m, 0), range(1, 81));
  });
  EXPECT_EQ(s->m_bad_blk_listed[0], 80u);
  const auto& log = rig.host().event_log();
  const std::string head = "Skt4 bad blocks= <100> found(only 81 listed) 1, 2, 3,";
  EXPECT_NE(std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }),
            log.end());
}

// A refused failure report (the host stops the job) turns the answer to true.
TEST(Lists, HostAnsweringFalseMakesTheAnswerTrue) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  job.stop_on_fail = true;
  job.socket(2).bad_blocks = {0};
  SchemeRig rig(job, kBuild256);
  rig.build(4, 5);
  EXPECT_TRUE(rig.power_up());
  ASSERT_EQ(rig.host().socket_fails().size(), 1u);
  EXPECT_EQ(rig.host().socket_fails()[0].duts, 1u << 2);
}

// When the last active socket fails the host answers false as well.
TEST(Lists, LastSocketFailingMakesTheAnswerTrue) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = {0, 3};
  SchemeRig rig(job, kBuild256);
  rig.build(4, 5);
  EXPECT_TRUE(rig.power_up());
  EXPECT_EQ(rig.host().socket_fails().size(), 4u);
}

TEST(Lists, OperationsBeforeInitializeRaise) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(4, 5);
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  ASSERT_NE(s, nullptr);
  // Before set-up the default word counts are the main area alone.
  EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 2048u);
  for (auto call : {+[](BadBlockMgr* m) { m->NewDevicesNotify(); }, +[](BadBlockMgr* m) { m->ReportBadBlock(1, 5); }}) {
    const auto e = host_error_of([&] { call(s); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "not intialized");
    EXPECT_EQ(e->file, "BadBlockMgr");
  }
  s->Initialize();
  EXPECT_EQ(s->NumWordsProgPerPageGet(0, 0), 2048u + 64u);
  EXPECT_EQ(s->NumWordsReadPerPageGet(3, 7), 2048u + 64u);
  s->DeleteObj();
}

// Masks name sockets by their bits (5 = sockets 0 and 2); bits above socket 3 are not sockets.
TEST(Lists, ReportsGoToTheSocketsOfTheMask) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(4, 5);
  s->NewDevicesNotify();
  EXPECT_EQ(s->ReportBadBlock(0x05, 12), 0u);
  EXPECT_EQ(s->ReportBadBlock(0xF2, 40), 0u);
  EXPECT_EQ(listed(*s, 0), std::vector<u32>{12});
  EXPECT_EQ(listed(*s, 1), std::vector<u32>{40});
  EXPECT_EQ(listed(*s, 2), std::vector<u32>{12});
  EXPECT_TRUE(listed(*s, 3).empty());
  // A new report sequence starts from empty lists.
  s->NewDevicesNotify();
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(s->m_bad_blk_listed[d], 0u);
    EXPECT_EQ(s->m_bad_blk_found[d], 0u);
    EXPECT_EQ(s->m_bad_blk_table_p[d][0].blk_num, 0u);
  }
}

struct CapacityRow {
  const char* label;
  u32 max_at_setup;  // m_blk_bad_max when the framework's set-up creates the lists
  u32 max_after;     // the scheme's value afterwards
  u32 change_at;     // the change comes before the report of this block (0: before the sequence)
  bool set_up_again; // the scheme runs the framework's set-up after the change
  u32 want_listed;   // 0: the lists refuse with error 32
};

void PrintTo(const CapacityRow& r, std::ostream* os) { *os << r.label; }

class ListCapacity : public ::testing::TestWithParam<CapacityRow> {};

// The lists keep the size they were created with: a maximum raised after the set-up meets
// error 32 at the next list operation, never a write past the lists; a maximum lowered, or
// raised before the set-up runs again, is served.
TEST_P(ListCapacity, ListsKeepTheirSize) {
  const CapacityRow& row = GetParam();
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(4, row.max_at_setup);
  const auto change = [&] {
    s->m_blk_bad_max = row.max_after;
    if (row.set_up_again) s->Initialize();
  };
  const auto e = host_error_of([&] {
    if (row.change_at == 0) change();
    s->NewDevicesNotify();
    for (u32 b = 1; b <= 20; ++b) {
      if (b == row.change_at) change();
      s->ReportBadBlock(0x1, b);
    }
    u32* out = nullptr;
    EXPECT_EQ(s->GetBadBlockTable(0, &out), row.want_listed);
    EXPECT_EQ(std::vector<u32>(out, out + row.want_listed), range(1, row.want_listed));
  });
  if (row.want_listed != 0) {
    EXPECT_FALSE(e) << e->text();
    EXPECT_EQ(listed(*s, 0), range(1, row.want_listed));
    EXPECT_EQ(s->m_bad_blk_found[0], 20u);
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 32u);
  EXPECT_EQ(e->file, "BadBlockMgr");
  EXPECT_EQ(e->message, "assert failed: m_blk_bad_max < m_bad_blk_entries");
}

const CapacityRow kCapacityRows[] = {
    {"raised_before_the_sequence", 4, 40, 0, false, 0},
    {"raised_while_reporting", 4, 40, 10, false, 0},
    {"raised_then_set_up_again", 4, 40, 0, true, 20},
    {"lowered_after_set_up", 40, 4, 0, false, 5},
};

INSTANTIATE_TEST_SUITE_P(Lists, ListCapacity, ::testing::ValuesIn(kCapacityRows),
                         [](const auto& info) { return std::string(info.param.label); });

// The same devices give the same lists at every power-up.
TEST(Lists, SecondPowerUpGivesTheSameLists) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  job.socket(0).bad_blocks = {4, 9, 77};
  job.socket(1).bad_blocks = range(20, 8);
  job.socket(3).bad_blocks = {255};
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(4, 10);
  EXPECT_FALSE(rig.power_up());
  std::vector<std::vector<u32>> first;
  for (int d = 0; d < 4; ++d) first.push_back(listed(*s, d));
  rig.power_up();
  for (int d = 0; d < 4; ++d) EXPECT_EQ(listed(*s, d), first[static_cast<std::size_t>(d)]) << "DUT " << d;
  EXPECT_EQ(first[1], range(20, 8));
  EXPECT_TRUE(rig.host().socket_fails().empty());
}

struct AreaRow {
  const char* label;
  u32 start;
  u32 size;
  bool refused;
};

void PrintTo(const AreaRow& r, std::ostream* os) { *os << r.label; }

class RequiredGoodArea : public ::testing::TestWithParam<AreaRow> {};

TEST_P(RequiredGoodArea, MustLieInsideTheDevice) {
  const AreaRow& row = GetParam();
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  job.special_features["Required good block area: Start block"] = row.start;
  job.special_features["Required good block area: Number of blocks"] = row.size;
  SchemeRig rig(job, kBuild256);
  const auto e = host_error_of([&] { rig.build(4, 5); });
  if (!row.refused) {
    EXPECT_FALSE(e);
    EXPECT_EQ(rig.scheme()->m_needed_good_blk_start, row.start);
    EXPECT_EQ(rig.scheme()->m_needed_good_blk_size, row.size);
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "NeededGoodBlock area exceeds device size.");
  EXPECT_EQ(e->file, "BadBlockMgr");
}

const AreaRow kAreaRows[] = {
    {"ends_at_device_end", 250, 6, false},
    {"one_beyond", 250, 7, true},
    {"whole_device", 0, 256, false},
    {"start_beyond_empty", 257, 0, true},
    // A 32-bit sum would wrap to 1 and pass.
    {"sum_wraps", 0xFFFFFFFFu, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Lists, RequiredGoodArea, ::testing::ValuesIn(kAreaRows),
                         [](const auto& info) { return std::string(info.param.label); });

struct SpareRow {
  std::optional<u32> value;
  const char* line;  // empty: no line
};

void PrintTo(const SpareRow& r, std::ostream* os) { *os << (r.value ? std::to_string(*r.value) : std::string("absent")); }

class SpareAreaLog : public ::testing::TestWithParam<SpareRow> {};

TEST_P(SpareAreaLog, NamesTheSetting) {
  const SpareRow& row = GetParam();
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  if (row.value) job.special_features["Spare area"] = *row.value;
  SchemeRig rig(job, kBuild256);
  rtos::debug_clear();
  rig.build(4, 5);
  const auto& log = rig.host().event_log();
  const bool has_line = std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Spare Area", 0) == 0; });
  const std::string note = "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n";
  if (std::string(row.line).empty()) {
    EXPECT_FALSE(has_line);
    EXPECT_EQ(rtos::debug_output().find(note), std::string::npos);
  } else {
    EXPECT_NE(std::find(log.begin(), log.end(), row.line), log.end());
    EXPECT_NE(rtos::debug_output().find(note), std::string::npos);
  }
  EXPECT_NE(rtos::debug_output().find("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n"), std::string::npos);
  // The setting changes nothing: the spare area is always programmed by default.
  EXPECT_EQ(rig.scheme()->m_use_spare_area, 1u);
}

const SpareRow kSpareRows[] = {
    {std::nullopt, ""},
    {0u, "Spare Area settings = unused"},
    {1u, "Spare Area settings = enabled"},
    {2u, "Spare Area settings = ecc"},
    {3u, "Spare Area settings = ecc linux"},
    {4u, "Spare Area settings = update ecc field"},
    {5u, "Spare Area settings = ecc imx31"},
    {6u, "Spare Area settings = unkonw option"},
};

INSTANTIATE_TEST_SUITE_P(Lists, SpareAreaLog, ::testing::ValuesIn(kSpareRows));

// Set-up registers the scheme with the hardware helper and starts the post count (again at
// every set-up); the destructor takes the registration back so that nothing points at a
// freed block.
TEST(Lists, SetUpRegistersTheScheme) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 6u;
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(4, 5);
  EXPECT_TRUE(s->m_initialized);
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, s);
  EXPECT_EQ(s->m_post_cnt, 0u);
  rig.power_up();
  rig.power_up();
  EXPECT_EQ(s->m_post_cnt, 2u);
  // A later set-up starts the count again.
  s->Initialize();
  EXPECT_EQ(s->m_post_cnt, 0u);
  rig.destroy();
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, nullptr);
}

TEST(Lists, BadBlockTableCopiesTheList) {
  sim::Job job = make_job(kBuild256, 4);
  job.special_features["Bad block handling type"] = 1u;
  job.socket(1).bad_blocks = {3, 8};
  SchemeRig rig(job, kBuild256);
  BadBlockMgr* s = rig.build(4, 5);
  rig.power_up();
  u32* out = nullptr;
  EXPECT_EQ(s->GetBadBlockTable(1, &out), 2u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 8u);
  EXPECT_EQ(out[2], 0u);
  EXPECT_EQ(s->GetBadBlockTable(0, &out), 0u);
  EXPECT_EQ(out[0], 0u);  // the buffer is cleared for each socket

  auto e = host_error_of([&] { s->GetBadBlockTable(1, nullptr); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 32u);
  EXPECT_EQ(e->message, "assert failed: pBBTable != NULL");
  e = host_error_of([&] { s->GetBadBlockTable(4, &out); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 32u);
  EXPECT_EQ(e->message, "assert failed: nDUT < MAX_SOCKET_NUM");
  EXPECT_EQ(e->file, "BadBlockMgr");
}

}  // namespace
