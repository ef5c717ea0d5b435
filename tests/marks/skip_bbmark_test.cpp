// The special-mark skip scheme (identifier 60): the special-mark table it builds from the
// bad-block mark keys, its refusals, its once-per-object set-up, its registration and its
// skip placement.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "scheme_rig.h"
#include "BBMgr_Skip.h"
#include "BBMgr_Skip_BBMark.h"

namespace {

using fwtest::Geometry;
using fwtest::host_error_of;
using fwtest::make_job;
using fwtest::SchemeRig;

constexpr u32 kEntries = 32;
constexpr u32 kSchemeId = 60;

// The table a reader expects: every entry 0 but the named ones, entry 31 the end code.
std::vector<u16> expected_table(const std::map<u32, u16>& marks) {
  std::vector<u16> t(kEntries, 0);
  t[kEntries - 1] = 15;
  for (const auto& [entry, code] : marks) t[entry] = code;
  return t;
}

sim::Job scheme_job(const Geometry& g, std::optional<u32> offset, std::optional<u32> masks) {
  sim::Job job = make_job(g, 4);
  job.special_features["Bad block handling type"] = kSchemeId;
  if (offset) job.special_features["Bad Block Marker Offset"] = *offset;
  if (masks) job.special_features["Bad Block Mark Masks"] = *masks;
  return job;
}

struct TableRow {
  const char* label;
  const Geometry* geometry;
  u32 offset;                 // "Bad Block Marker Offset"
  std::optional<u32> masks;   // "Bad Block Mark Masks"; nullopt: absent
  std::map<u32, u16> marks;   // entries that hold a code
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.label; }

class SpecialMarkTable : public ::testing::TestWithParam<TableRow> {};

// The table holds the code of the bus width and mask at spare words 0, 5 and the offset,
// and nothing else but the end code; the engine is told to use it.
TEST_P(SpecialMarkTable, HoldsTheCodesOfTheKeys) {
  const TableRow& row = GetParam();
  SchemeRig rig(scheme_job(*row.geometry, row.offset, row.masks), *row.geometry);
  BadBlockMgr* s = rig.build(4, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->HasSpecialBBmark());
  u16* table = s->GetSpecialBBmark();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(std::vector<u16>(table, table + kEntries), expected_table(row.marks));
  EXPECT_EQ(rig.host().memory().blocks_in_use, 1u) << "the table is one block of host memory";
  EXPECT_EQ(rig.mark_offset(), 0u) << "the engine keeps its own mark offset";
}

const TableRow kTables[] = {
    {"x8_offset7", &fwtest::kSmall512, 7, std::nullopt, {{0, 3}, {5, 3}, {7, 3}}},
    {"x8_masks_not_read", &fwtest::kSmall2k, 9, 2, {{0, 3}, {5, 3}, {9, 3}}},
    {"x8_offset_on_a_fixed_position", &fwtest::kSmall512, 5, std::nullopt, {{0, 3}, {5, 3}}},
    {"x8_last_spare_byte", &fwtest::kSmall512, 15, std::nullopt, {{0, 3}, {5, 3}, {15, 3}}},
    {"x16_offset2_high_byte", &fwtest::kBuild256, 2, 2, {{0, 5}, {2, 5}, {5, 5}}},
    {"x16_offset0_whole_word", &fwtest::kX16Small, 0, 0, {{0, 1}, {5, 1}}},
    {"x16_masks_absent", &fwtest::kX16Mid, 9, std::nullopt, {{0, 1}, {5, 1}, {9, 1}}},
    {"x16_low_byte_last_entry", &fwtest::kBuild256, 30, 1, {{0, 3}, {5, 3}, {30, 3}}},
    {"x16_masks3_judges_nothing", &fwtest::kBuild256, 4, 3, {}},
    {"x16_masks_large_judges_nothing", &fwtest::kX16Small, 7, 0x10001, {}},
};

INSTANTIATE_TEST_SUITE_P(Marks, SpecialMarkTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.label); });

struct RefusalRow {
  const char* label;
  const Geometry* geometry;
  std::optional<u32> offset;
  u32 code;
  const char* message;
};

void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.label; }

class SpecialMarkRefusal : public ::testing::TestWithParam<RefusalRow> {};

// Set-up refuses what the table cannot hold, names the scheme's file, and the object
// still gives back all it took when it is destroyed.
TEST_P(SpecialMarkRefusal, AtSetUp) {
  const RefusalRow& row = GetParam();
  SchemeRig rig(scheme_job(*row.geometry, row.offset, std::nullopt), *row.geometry);
  void* const base = fwtest::pool_top();
  const auto e = host_error_of([&] { rig.build(4, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, row.code);
  EXPECT_EQ(e->file, "BBMgr_Skip_BBMark");
  EXPECT_EQ(e->message, row.message);
  rig.destroy();
  EXPECT_EQ(fwtest::pool_top(), base);
  EXPECT_EQ(rig.host().leak_report(), "");
}

const RefusalRow kRefusals[] = {
    {"offset_absent", &fwtest::kBuild256, std::nullopt, 553, "Missing parameter: Bad Block Marker Offset"},
    {"offset_on_the_end_code", &fwtest::kBuild256, 31, 552,
     "Bad Block Marker Offset 31 lies outside the special bad block mark table (0 to 30)"},
    {"offset_far_beyond", &fwtest::kBuild256, 0xFFFFFFFFu, 552,
     "Bad Block Marker Offset 4294967295 lies outside the special bad block mark table (0 to 30)"},
    {"offset_beyond_x8_spare", &fwtest::kSmall512, 16, 552,
     "Bad Block Marker Offset 16 lies outside the special bad block mark table (0 to 15)"},
    {"offset_beyond_x16_spare", &fwtest::kX16Small, 8, 552,
     "Bad Block Marker Offset 8 lies outside the special bad block mark table (0 to 7)"},
};

INSTANTIATE_TEST_SUITE_P(Marks, SpecialMarkRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.label); });

// Without host memory for the table the engine would judge no mark at all: set-up stops.
TEST(SpecialMark, NoHostMemoryForTheTableStopsTheSetUp) {
  SchemeRig rig(scheme_job(fwtest::kBuild256, 3, std::nullopt), fwtest::kBuild256);
  rig.host().fail_allocation(1);
  const auto e = host_error_of([&] { rig.build(4, 10); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "BBMgr_Skip_BBMark");
  EXPECT_EQ(e->message, "Out of memory");
  ASSERT_NE(rig.scheme(), nullptr);
  EXPECT_EQ(rig.scheme()->GetSpecialBBmark(), nullptr);
}

// A bus of neither 8 nor 16 bits has no codes: set-up refuses it after reading the keys.
TEST(SpecialMark, OtherBusWidthIsRefused) {
  SchemeRig rig(scheme_job(fwtest::kBuild256, 3, std::nullopt), fwtest::kBuild256);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(4, 10);
  p.data_width = 32;
  p.page_size /= 2;
  p.spare_sz_words /= 2;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  ASSERT_NE(s, nullptr);
  const auto e = host_error_of([&] { s->Initialize(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->file, "BBMgr_Skip_BBMark");
  EXPECT_EQ(e->message, "device data width specified niether 16 nor 8!?");
  s->DeleteObj();
  EXPECT_EQ(rig.host().leak_report(), "");
}

// The keys are read and the table built once per object: a later Initialize keeps it even
// when the job's keys changed (here: a host on which the required key is absent, which
// would raise if it were read again).
TEST(SpecialMark, SecondInitializeChangesNothing) {
  SchemeRig rig(scheme_job(fwtest::kBuild256, 2, 2), fwtest::kBuild256);
  BadBlockMgr* s = rig.build(4, 10);
  ASSERT_NE(s, nullptr);
  u16* const table = s->GetSpecialBBmark();
  const std::vector<u16> before(table, table + kEntries);
  ASSERT_EQ(before, expected_table({{0, 5}, {2, 5}, {5, 5}}));

  sim::Job other = scheme_job(fwtest::kBuild256, std::nullopt, 1);
  sim::SimHost other_host(other, rig.board());
  FlashProgAPI* const own = s->m_flashapi_p;
  s->m_flashapi_p = &other_host;
  const auto e = host_error_of([&] { s->Initialize(); });
  s->m_flashapi_p = own;
  EXPECT_FALSE(e) << e->text();
  EXPECT_EQ(s->GetSpecialBBmark(), table);
  EXPECT_EQ(std::vector<u16>(table, table + kEntries), before);
  EXPECT_EQ(other_host.memory().blocks_in_use, 0u);
}

TEST(SpecialMark, RegistrationAndDestruction) {
  BadBlockMgr::BB_QUERY_FP q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(kSchemeId), &q));
  void* v = nullptr;
  ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_NAME, &v));
  EXPECT_STREQ(static_cast<const char*>(v), "Skip with Specail Bad Block Mark");
  ASSERT_TRUE(q(BadBlockMgr::BB_SUPPORT_FILE_NAME, &v));
  EXPECT_STREQ(static_cast<const char*>(v), "BBMgr_Skip_BBMark");
  void* untouched = &v;
  EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &untouched));
  EXPECT_EQ(untouched, &v);

  SchemeRig rig(scheme_job(fwtest::kBuild256, 3, std::nullopt), fwtest::kBuild256);
  void* const base = fwtest::pool_top();
  BadBlockMgr* s = rig.build(4, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(dynamic_cast<BBMgr_Skip_BBMark*>(s), nullptr);
  EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(s), nullptr) << "derives from the framework directly";
  const auto& log = rig.host().event_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "Bad blocking scheme = Skip with Specail Bad Block Mark"), log.end());
  rtos::debug_clear();
  rig.destroy();
  EXPECT_EQ(rtos::debug_output(), "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(fwtest::pool_top(), base);
  EXPECT_EQ(rig.host().leak_report(), "") << "the table goes back to the host";
}

// Placement is the skip scheme's: the same lists give the same blocks and counts.
TEST(SpecialMark, PlacesTheImageAsTheSkipScheme) {
  sim::Job job = scheme_job(fwtest::kBuild256, 3, std::nullopt);
  job.socket(0).bad_blocks = {3, 4};
  job.socket(2).bad_blocks = {1, 7, 8, 9, 200};
  job.socket(3).bad_blocks = {250, 251, 252, 253, 254, 255};
  SchemeRig rig(job, fwtest::kBuild256);
  BadBlockMgr* s = rig.build(300, 10);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(rig.power_up());
  EXPECT_EQ(s->NumBlocksProgGet(), 246u);  // min(300, 256 - 10)
  EXPECT_EQ(s->NumBlocksReadGet(), 246u);

  u32 phys[4];
  const std::array<std::array<u32, 4>, 6> want = {{
      {0, 0, 0, 0}, {1, 1, 2, 1}, {2, 2, 3, 2}, {5, 3, 4, 3}, {6, 4, 5, 4}, {7, 5, 6, 5}}};
  for (u32 b = 0; b < want.size(); ++b) {
    s->BlockNumTranslate(b, phys);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], want[b][static_cast<std::size_t>(d)]) << "image block " << b;
  }
  s->BlockNumTranslate(6, phys);
  EXPECT_EQ(phys[2], 10u);

  // Slot 42 with a start block: bad blocks below it do not count.
  auto* own = dynamic_cast<BBMgr_Skip_BBMark*>(s);
  ASSERT_NE(own, nullptr);
  own->BlockNumTranslate(12, phys, 5);
  EXPECT_EQ(phys[0], 12u);
  EXPECT_EQ(phys[2], 15u);

  // Beyond the device: error 40 without a message, from this scheme's file.
  const auto e = host_error_of([&] { own->BlockNumTranslate(250, phys, 0); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  EXPECT_EQ(e->file, "BBMgr_Skip_BBMark");
  EXPECT_EQ(e->message, "");
}

}  // namespace
