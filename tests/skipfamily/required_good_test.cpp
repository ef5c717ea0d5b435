// The required-good-block skip schemes (88 and 94): a bad block inside the required-good area
// fails its socket when the engine reports it, with the exact failure report, the debug
// line before it and the host's answer; outside the area the block is listed and skipped.
// Set-up refusals, the block counts and the special-mark table complete the picture.
#include <string>
#include <vector>

#include "list_zone_support.h"
#include "scheme_rig.h"

namespace {

using fwtest::host_error_of;
using fwtest::SchemeRig;
using skipfam::fail_line;
using skipfam::log_line;
using skipfam::read_fail;
using Op = AlgorithmTypes::DEV_OP_E;

// The report-time failure of DUT d for bad block blk.
std::string area_fail(int d, u32 blk) { return fail_line(Op::DEV_OP_READ, 1u << d, blk * 4096 + 2048, 0); }

struct AreaRow {
  const char* name;
  u32 id;
  int area_start;  // -1: no key
  int area_count;
  std::array<std::vector<u32>, 4> bad;
  bool stop_on_fail;
  std::vector<std::string> events;   // failure reports and event-log lines, in order
  std::vector<u32> answers;          // ReportBadBlock's answer per reported block, ascending
  std::array<std::vector<u32>, 4> listed;
  bool notify_answer;                // BadBlocksReadNotify, when the reports went through
};

void PrintTo(const AreaRow& r, std::ostream* os) { *os << r.name; }

const AreaRow kAreaRows[] = {
    {"ruvelle_block9_on_dut2", 88, -1, -1, {{{}, {}, {9}, {}}}, false, {area_fail(2, 9)}, {0}, {{{}, {}, {}, {}}}, false},
    {"ruvelle_block10_listed", 88, -1, -1, {{{}, {10}, {}, {}}}, false, {}, {0}, {{{}, {10}, {}, {}}}, false},
    // Block 0 inside the area: reported once, at report time, and not by the framework.
    {"ruvelle_block0", 88, -1, -1, {{{0, 20}, {}, {}, {}}}, false, {area_fail(0, 0)}, {0, 0}, {{{20}, {}, {}, {}}}, false},
    // Every socket bad at one block: one report per socket in socket order; the last socket's
    // failure ends the job, which the answer carries.
    {"ruvelle_all_four",
     88, -1, -1, {{{3}, {3}, {3}, {3}}}, false,
     {area_fail(0, 3), area_fail(1, 3), area_fail(2, 3), area_fail(3, 3)}, {1}, {}, false},
    {"ruvelle_stop_on_fail", 88, -1, -1, {{{4}, {}, {}, {}}}, true, {area_fail(0, 4)}, {1}, {}, false},
    // One report per socket and bad block.
    {"ruvelle_two_in_area",
     88, -1, -1, {{{}, {2, 7, 30}, {}, {}}}, false, {area_fail(1, 2), area_fail(1, 7)}, {0, 0, 0}, {{{}, {30}, {}, {}}}, false},
    {"rgb_area_10_to_14",
     94, 10, 5, {{{14}, {15}, {9}, {}}}, false, {area_fail(0, 14)}, {0, 0, 0}, {{{}, {15}, {9}, {}}}, false},
    // An empty area fails nothing at report time; block 0 still fails by the framework's rule.
    {"rgb_empty_area_block0",
     94, 0, 0, {{{0}, {}, {}, {}}}, false, {log_line("Block 0 is bad on Skt4"), read_fail(0)}, {0}, {{{0}, {}, {}, {}}},
     false},
    {"rgb_stop_at_framework_rule",
     94, 0, 0, {{{0}, {}, {}, {}}}, true, {log_line("Block 0 is bad on Skt4"), read_fail(0)}, {0}, {{{0}, {}, {}, {}}},
     true},
};

class AreaFailures : public ::testing::TestWithParam<AreaRow> {};

TEST_P(AreaFailures, ReportsListsAndAnswers) {
  const AreaRow& row = GetParam();
  const fwtest::Geometry& g = fwtest::kBuild256;
  sim::Job job = fwtest::make_job(g, 16);
  job.special_features["Bad block handling type"] = row.id;
  if (row.area_start >= 0) job.special_features["Required good block area: Start block"] = static_cast<u32>(row.area_start);
  if (row.area_count >= 0) job.special_features["Required good block area: Number of blocks"] = static_cast<u32>(row.area_count);
  job.stop_on_fail = row.stop_on_fail;
  for (int d = 0; d < 4; ++d) job.socket(d).bad_blocks = row.bad[static_cast<std::size_t>(d)];
  SchemeRig rig(job, g);
  BadBlockMgr* s = rig.build(16, 10);
  skipfam::Sequence seq(rig.host());

  // The engine's report sequence, block by block, stopping at a non-zero answer.
  const std::vector<u8> table = rig.bad_table();
  s->NewDevicesNotify();
  std::vector<u32> answers;
  bool stopped = false;
  for (u32 b = 0; b < table.size() && !stopped; ++b) {
    if (table[b] == 0) continue;
    const std::string before = rtos::debug_output();
    rtos::debug_clear();
    const std::size_t fails_before = rig.host().socket_fails().size();
    answers.push_back(s->ReportBadBlock(table[b], b));
    stopped = answers.back() != 0;
    // One debug line per failure report, naming the block and the area.
    const std::size_t reports = rig.host().socket_fails().size() - fails_before;
    const std::string name = row.id == 88 ? "BBMgr_Skip_Ruvelle" : "BBMgr_Skip_RGB";
    const u32 first = row.id == 88 ? 0 : static_cast<u32>(row.area_start);
    const u32 last = row.id == 88 ? 9 : static_cast<u32>(row.area_start + row.area_count - 1);
    std::string want;
    for (std::size_t i = 0; i < reports; ++i)
      want += name + "::ReportBadBlock() ERROR:  badblk#" + std::to_string(b) + " found within the block#" +
              std::to_string(first) + "~#" + std::to_string(last) + " is not allowed\n";
    EXPECT_EQ(rtos::debug_output(), want) << "block " << b;
  }
  EXPECT_EQ(answers, row.answers);
  if (!stopped) {
    for (int d = 0; d < 4; ++d) {
      std::vector<u32> listed;
      for (u32 i = 0; i < s->m_bad_blk_listed[d]; ++i) listed.push_back(s->m_bad_blk_table_p[d][i].blk_num);
      EXPECT_EQ(listed, row.listed[static_cast<std::size_t>(d)]) << "DUT " << d;
      // Every bad block is counted, listed or not.
      EXPECT_EQ(s->m_bad_blk_found[d], row.bad[static_cast<std::size_t>(d)].size()) << "DUT " << d;
    }
    s->ReportBackBadBlock(const_cast<u8*>(table.data()));
    s->PostBadBlockInfo();
    EXPECT_EQ(s->BadBlocksReadNotify(), row.notify_answer);
  }
  EXPECT_EQ(seq.events(), row.events);
}

INSTANTIATE_TEST_SUITE_P(Rows, AreaFailures, ::testing::ValuesIn(kAreaRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A passing socket with bad block 10 under 88: image blocks up to 9 stay, image block 10 goes
// to block 11 there; the other sockets keep every block.
TEST(RequiredGood, ListedBlocksAreSkipped) {
  const fwtest::Geometry& g = fwtest::kBuild256;
  sim::Job job = fwtest::make_job(g, 16);
  job.special_features["Bad block handling type"] = 88u;
  job.socket(1).bad_blocks = {10};
  SchemeRig rig(job, g);
  BadBlockMgr* s = rig.build(16, 10);
  EXPECT_FALSE(rig.power_up());
  for (u32 k : {9u, 10u, 15u}) {
    u32 phys[4] = {};
    s->BlockNumTranslate(k, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{k, k >= 10 ? k + 1 : k, k, k})) << "image block " << k;
  }
}

// ---- Set-up ----

struct SetUpRow {
  const char* name;
  u32 id;
  const fwtest::Geometry* g;
  int area_start;  // -1: no key
  int area_count;
  u32 code;        // 0: accepted
  const char* file;
  const char* message;
};

void PrintTo(const SetUpRow& r, std::ostream* os) { *os << r.name; }

const SetUpRow kSetUpRows[] = {
    {"ruvelle_x8_2048", 88, &fwtest::kSmall2k, -1, -1, 0, nullptr, nullptr},
    {"ruvelle_small_spare", 88, &fwtest::kSmall512, -1, -1, 553, "BBMgr_Skip_Ruvelle",
     "Only Large page devices supportted by this BBM now"},
    {"ruvelle_32_spare_words", 88, &fwtest::kX16Mid, -1, -1, 553, "BBMgr_Skip_Ruvelle",
     "Only Large page devices supportted by this BBM now"},
    {"rgb_small_spare", 94, &fwtest::kX16Small, 0, 1, 553, "BBMgr_Skip_RGB",
     "Only Large page devices supportted by this BBM now"},
    {"rgb_no_start_key", 94, &fwtest::kBuild256, -1, 4, 553, "BBMgr_Skip_RGB",
     "Missed Special Feature 'Required good block area: Start block'"},
    {"rgb_no_count_key", 94, &fwtest::kBuild256, 3, -1, 553, "BBMgr_Skip_RGB",
     "Missed Special Feature 'Required good block area: Number of blocks'"},
    {"rgb_area_past_device", 94, &fwtest::kBuild256, 250, 7, 553, "BadBlockMgr", "NeededGoodBlock area exceeds device size."},
    {"rgb_area_to_the_end", 94, &fwtest::kBuild256, 250, 6, 0, nullptr, nullptr},
};

class SetUp : public ::testing::TestWithParam<SetUpRow> {};

TEST_P(SetUp, RefusesWhatItCannotServe) {
  const SetUpRow& row = GetParam();
  sim::Job job = fwtest::make_job(*row.g, 4);
  job.special_features["Bad block handling type"] = row.id;
  if (row.area_start >= 0) job.special_features["Required good block area: Start block"] = static_cast<u32>(row.area_start);
  if (row.area_count >= 0) job.special_features["Required good block area: Number of blocks"] = static_cast<u32>(row.area_count);
  SchemeRig rig(job, *row.g);
  rtos::debug_clear();
  const auto e = host_error_of([&] { rig.build(4, 10); });
  if (row.code == 0) {
    ASSERT_FALSE(e) << e->text();
    if (row.id == 94) {
      EXPECT_NE(rtos::debug_output().find("RequiredGood Block start=#" + std::to_string(row.area_start) +
                                          ", Number of Required good block=#" + std::to_string(row.area_count) + "\n"),
                std::string::npos);
    }
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, row.code);
  EXPECT_EQ(e->file, row.file);
  EXPECT_EQ(e->message, row.message);
}

INSTANTIATE_TEST_SUITE_P(Rows, SetUp, ::testing::ValuesIn(kSetUpRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequiredGood, ReportBeforeInitializeRaises32) {
  for (u32 id : {88u, 94u}) {
    sim::Job job = fwtest::make_job(fwtest::kBuild256, 4);
    job.special_features["Bad block handling type"] = id;
    SchemeRig rig(job, fwtest::kBuild256);
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(4, 10);
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    const auto e = host_error_of([&] { s->ReportBadBlock(1, 3); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "not intialized");
    s->DeleteObj();
  }
}

// The device's blocks less the allowed bad blocks, or the image when it is smaller.
TEST(RequiredGood, BlockCounts) {
  const fwtest::Geometry full = fixtures::record_geometry("x16-4096");
  for (const auto& [image, prog] : {std::pair<u32, u32>{100, 100}, {4096, 4016}, {4016, 4016}, {4017, 4016}}) {
    sim::Job job = fwtest::make_job(full, 1);
    job.special_features["Bad block handling type"] = 88u;
    SchemeRig rig(job, full);
    BadBlockMgr* s = rig.build(image, 80);
    EXPECT_EQ(s->NumBlocksProgGet(), prog) << image;
    EXPECT_EQ(s->NumBlocksReadGet(), prog) << image;
  }
}

// ---- The special-mark table ----

struct MarkRow {
  const char* name;
  u32 id;
  const fwtest::Geometry* g;
  std::vector<std::pair<u32, u16>> codes;  // entries other than 0 ahead of the end code
};

void PrintTo(const MarkRow& r, std::ostream* os) { *os << r.name; }

const MarkRow kMarkRows[] = {
    {"ruvelle_x8", 88, &fwtest::kSmall2k, {{5, 4}, {21, 4}, {37, 4}, {53, 4}}},
    {"rgb_x8", 94, &fwtest::kSmall2k, {{5, 3}}},
    {"ruvelle_x16", 88, &fwtest::kBuild256, {{0, 1}}},
    {"rgb_x16", 94, &fwtest::kBuild256, {{0, 1}}},
};

class MarkTable : public ::testing::TestWithParam<MarkRow> {};

// One code per spare word, the last the end code; the engine is never asked to apply it.
TEST_P(MarkTable, CodesPerSpareWord) {
  const MarkRow& row = GetParam();
  sim::Job job = fwtest::make_job(*row.g, 4);
  job.special_features["Bad block handling type"] = row.id;
  job.special_features["Required good block area: Start block"] = 0u;
  job.special_features["Required good block area: Number of blocks"] = 1u;
  SchemeRig rig(job, *row.g);
  BadBlockMgr* s = rig.build(4, 10);
  EXPECT_FALSE(s->HasSpecialBBmark());
  const u16* table = s->GetSpecialBBmark();
  ASSERT_NE(table, nullptr);
  const u32 words = row.g->spare_words();
  std::vector<u16> want(words, 0);
  for (const auto& [at, code] : row.codes) want[at] = code;
  want[words - 1] = 15;
  EXPECT_EQ(std::vector<u16>(table, table + words), want);
  // A second set-up keeps the table it has.
  s->Initialize();
  EXPECT_EQ(s->GetSpecialBBmark(), table);
}

INSTANTIATE_TEST_SUITE_P(Rows, MarkTable, ::testing::ValuesIn(kMarkRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Without host memory the table is absent, and nothing else changes.
TEST(RequiredGood, NoMemoryForTheTableLeavesItAbsent) {
  sim::Job job = fwtest::make_job(fwtest::kBuild256, 4);
  job.special_features["Bad block handling type"] = 88u;
  SchemeRig rig(job, fwtest::kBuild256);
  rig.host().fail_allocation(1);
  BadBlockMgr* s = rig.build(4, 10);
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(rig.power_up());
}

}  // namespace
