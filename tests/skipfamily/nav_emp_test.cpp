// The navigation schemes (Brisco Navigation Skip, 23; Orvietta Navigation large blocks,
// 150) and the EMP file-system scheme (146): the special-mark tables they hand the engine,
// read back here entry by entry, the engine's scan by such a table, their refusals, what
// becomes of the table without host memory and when the scheme is destroyed, and their
// translation's error.
#include <map>
#include <string>
#include <vector>

#include "ops_rig.h"
#include "rtos.h"
#include "skip_misc_rig.h"
#include "stdnand.h"

namespace {

using fwtest::SchemeRig;
using skipmisc::BadSets;
using skipmisc::Settings;

// A special-mark table as the engine reads it: the codes other than 0 by entry, up to the
// first end code, and where that is.
struct MarkTable {
  std::map<u32, u16> codes;
  u32 end = 0;
  bool operator==(const MarkTable&) const = default;
};

MarkTable read_table(const u16* t, u32 limit) {
  MarkTable m;
  for (m.end = 0; m.end < limit && t[m.end] != 15; ++m.end)
    if (t[m.end] != 0) m.codes[m.end] = t[m.end];
  return m;
}

void PrintTo(const MarkTable& m, std::ostream* os) {
  *os << "{";
  for (const auto& [entry, code] : m.codes) *os << entry << ":" << code << " ";
  *os << "end " << m.end << "}";
}

struct TableRow {
  const char* label;
  u32 id;
  const fixtures::Geometry* g;
  MarkTable table;
  u32 bytes;  // host memory of the table
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.label; }

class SchemeMarkTable : public ::testing::TestWithParam<TableRow> {};

TEST_P(SchemeMarkTable, AsTheEngineReadsIt) {
  const TableRow& row = GetParam();
  SchemeRig rig(skipmisc::scheme_job(row.id, *row.g), *row.g);
  BadBlockMgr* s = rig.build(4, 10);
  ASSERT_TRUE(s->HasSpecialBBmark());
  ASSERT_NE(s->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(read_table(s->GetSpecialBBmark(), row.bytes / 2), row.table);
  EXPECT_EQ(rig.host().memory().bytes_in_use, row.bytes);
  // A second set-up keeps the table it has.
  const u16* before = s->GetSpecialBBmark();
  s->Initialize();
  EXPECT_EQ(s->GetSpecialBBmark(), before);
  EXPECT_EQ(rig.host().memory().blocks_in_use, 1u);
}

const TableRow kTables[] = {
    {"orvietta_x8_large_pages", 150, &fixtures::kSmall2k, {{{5, 3}}, 63}, 128},
    {"orvietta_x8_small_pages", 150, &fixtures::kSmall512, {{{5, 3}}, 63}, 128},
    {"emp_x8", 146, &fixtures::kSmall512, {{{0, 3}, {1, 3}, {5, 3}}, 6}, 18},
    {"emp_x16", 146, &fixtures::kBuild256, {{{0, 3}, {1, 3}, {5, 3}}, 6}, 18},
};

INSTANTIATE_TEST_SUITE_P(Schemes, SchemeMarkTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(NavigationSkip, BriscoKeepsTheEnginesOwnScan) {
  SchemeRig rig(skipmisc::scheme_job(23, fixtures::kSmall2k), fixtures::kSmall2k);
  BadBlockMgr* s = rig.build(4, 10);
  EXPECT_FALSE(s->HasSpecialBBmark());
  EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(rig.mark_offset(), 0u);
}

// No mark layout is defined for 16-bit devices: the set-up refuses them and keeps no host
// memory.
TEST(NavigationSkip, OrviettaRefusesSixteenBitDevices) {
  SchemeRig rig(skipmisc::scheme_job(150, fixtures::kX16Mid), fixtures::kX16Mid);
  const auto e = fwtest::host_error_of([&] { rig.build(4, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "BBMgr_Orvietta_Nav_Skip");
  EXPECT_EQ(e->message, "Bad block marks of this scheme are defined for 8-bit devices only");
  EXPECT_EQ(rig.host().memory().blocks_in_use, 0u);
}

class MarkTableMemory : public ::testing::TestWithParam<u32> {};

// Without host memory for the table the set-up stops: a scheme that answered that it has a
// table and handed out none would have the engine judge no mark at all.
TEST_P(MarkTableMemory, NoHostMemoryStopsTheSetUp) {
  const fixtures::Geometry& g = fixtures::kSmall2k;
  SchemeRig rig(skipmisc::scheme_job(GetParam(), g), g);
  rig.host().fail_allocation(1);
  const auto e = fwtest::host_error_of([&] { rig.build(4, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "Out of memory");
  EXPECT_EQ(rig.scheme()->GetSpecialBBmark(), nullptr);
}

// The destructor prints the scheme's line, gives the table back, then the framework's
// line follows.
TEST_P(MarkTableMemory, DestructorGivesTheTableBack) {
  const fixtures::Geometry& g = fixtures::kSmall2k;
  SchemeRig rig(skipmisc::scheme_job(GetParam(), g), g);
  rig.build(4, 10);
  ASSERT_EQ(rig.host().memory().blocks_in_use, 1u);
  rtos::debug_clear();
  rig.destroy();
  EXPECT_EQ(rig.host().leak_report(), "");
  EXPECT_EQ(rtos::debug_output(), GetParam() == 146 ? "BBMgr_EMP_SDKR2A:\tdtor\nBadBlockMgr: dtor\n"
                                                    : "BBMgr_Orvietta_Nav_Skip: dtor\nBadBlockMgr: dtor\n");
}

INSTANTIATE_TEST_SUITE_P(Schemes, MarkTableMemory, ::testing::Values(150u, 146u),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

class MarkScan : public ::testing::TestWithParam<u32> {};

// A block whose only mark is spare byte 5 of its first page: the engine's scan finds it bad
// through Orvietta's table, while on this large-page device its own scan (Brisco) does
// not look there.
TEST_P(MarkScan, SpareByteFiveOfAnEightBitLargePage) {
  const fixtures::Geometry& g = fixtures::kSmall2k;
  sim::Job job = skipmisc::scheme_job(GetParam(), g, {}, {}, 8);
  job.socket(1).faults.read_bit_flips.push_back({7, 0, g.main_bytes + 5, 0xFF});
  fixtures::apply_records(g);
  opstest::OpsRig r(job, 8);
  r.power_up();
  BadBlockMgr& s = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  const bool orvietta = GetParam() == 150;
  ASSERT_EQ(s.m_bad_blk_listed[1], orvietta ? 1u : 0u);
  if (orvietta) {
    EXPECT_EQ(s.m_bad_blk_table_p[1][0].blk_num, 7u);
  }
  for (int d : {0, 2, 3}) EXPECT_EQ(s.m_bad_blk_listed[d], 0u) << "DUT " << d;
  u32 phys[4] = {};
  s.BlockNumTranslate(7, phys);
  EXPECT_EQ(phys[1], orvietta ? 8u : 7u);
  EXPECT_EQ(phys[0], 7u);
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Schemes, MarkScan, ::testing::Values(23u, 150u),
                         [](const auto& info) { return "id" + std::to_string(info.param); });

struct BeyondRow {
  u32 id;
  const fixtures::Geometry* g;
  Settings settings;
  const char* file;
};

void PrintTo(const BeyondRow& r, std::ostream* os) { *os << r.id; }

class TranslationBeyondTheDevice : public ::testing::TestWithParam<BeyondRow> {};

// A block the skip rule puts past the device raises 40 without a message, naming the
// scheme's file, also on a socket already failed.
TEST_P(TranslationBeyondTheDevice, RaisesOnEverySocket) {
  const BeyondRow& row = GetParam();
  Settings settings = row.settings;
  settings["Required good block area: Start block"] = 5u;
  settings["Required good block area: Number of blocks"] = 1u;
  SchemeRig rig(skipmisc::scheme_job(row.id, *row.g, settings, {{{}, {}, {5}}}), *row.g);
  BadBlockMgr* s = rig.build(row.g->blocks, 10);
  rig.power_up();
  ASSERT_EQ(rig.host().failed_duts(), 0x4);
  u32 phys[4] = {};
  s->BlockNumTranslate(row.g->blocks - 2, phys);
  EXPECT_EQ(phys[2], row.g->blocks - 1);
  const auto e = fwtest::host_error_of([&] { s->BlockNumTranslate(row.g->blocks - 1, phys); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  EXPECT_EQ(e->file, row.file);
  EXPECT_EQ(e->message, "");
}

const BeyondRow kBeyond[] = {
    {23, &fixtures::kBuild256, {}, "BBMgr_Brisco_Nav_Skip"},
    {150, &fixtures::kSmall2k, {}, "BBMgr_Orvietta_Nav_Skip"},
    {146, &fixtures::kBuild256, {}, "BBMgr_EMP_SDKR2A"},
    {107, &fixtures::kSmall2k, {{"Blocks of Private Area", 40u}}, "BBMgr_Skip_PrivateArea"},
};

INSTANTIATE_TEST_SUITE_P(Schemes, TranslationBeyondTheDevice, ::testing::ValuesIn(kBeyond),
                         [](const auto& info) { return "id" + std::to_string(info.param.id); });

}  // namespace
