// Where the QMP schemes tell the engine to find bad-block marks: the special-mark tables
// (fixed ones and those built from the bad-block mark keys or "BB Mark position"), the page
// sizes on which each scheme hands its table out, and the mark detection of its own in the
// main area (scheme 219): the compare patterns it names, the sockets it collects, and a
// whole job on devices whose marks lie in the main area of some pages only.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BBMgr_QMPwithSpecialBBM.h"
#include "ops_rig.h"
#include "qmp_rig.h"
#include "scheme_rig.h"
#include "stdnand.h"

namespace {

using namespace qmptest;
using fwtest::SchemeRig;

struct TableRow {
  const char* label;
  u32 id;
  const Geometry* geometry;
  Features keys;
  bool handed_out;             // HasSpecialBBmark
  u32 entries;                 // the table's codes, the last one the end code
  std::map<u32, u16> marks;    // entries that hold a test code (every other entry before the end is 0)
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.label; }

const Features kNoKeys = {};

const TableRow kTables[] = {
    // Mark-key codes, the table as long as the spare area's bytes.
    {"qualcomm_x16_256_words_low_byte_at_2", 26, &fixtures::kX16Small,
     {{"Special BB Mark Valid", 1u}, {"Bad Block Marker Offset", 2u}, {"Bad Block Mark Masks", 1u}}, true, 16,
     {{0, 3}, {2, 3}, {5, 3}}},
    {"qualcomm_x8_2048", 26, &fixtures::kSmall2k, kNoKeys, true, 64, {{0, 3}}},
    {"brcm_as_qualcomm", 231, &fixtures::kBuild256, kNoKeys, true, 128, {{0, 1}}},
    // By the main area's size: 16, 64 or 224 entries.
    {"omap_4096_bytes", 217, &fixtures::kBuild256, kNoKeys, true, 224, {{0, 1}}},
    {"omap_512_bytes", 217, &fixtures::kSmall512, {{"Special BB Mark Valid", 1u}, {"Bad Block Marker Offset", 9u}}, true,
     16, {{0, 3}, {5, 3}, {9, 3}}},
    // 64 entries.
    {"pellucor_x16_high_byte", 190, &fixtures::kX16Small,
     {{"Special BB Mark Valid", 1u}, {"Bad Block Marker Offset", 3u}, {"Bad Block Mark Masks", 2u}}, true, 64,
     {{0, 5}, {3, 5}, {5, 5}}},
    {"mlc_x16_other_mask_whole_word", 153, &fixtures::kX16Mid,
     {{"Special BB Mark Valid", 1u}, {"Bad Block Marker Offset", 4u}, {"Bad Block Mark Masks", 7u}}, true, 64,
     {{0, 1}, {4, 1}}},
    {"pellucor_v2_offset_not_valid", 221, &fixtures::kSmall512, {{"Bad Block Marker Offset", 9u}}, true, 64,
     {{0, 3}, {5, 3}}},
    // The seven fixed codes: spare words 0 and 5.
    {"marvell_x8_every_page_size", 105, &fixtures::kSmall2k, kNoKeys, true, 7, {{0, 3}, {5, 3}}},
    {"generic_x16_small_pages", 116, &fixtures::kX16Small, kNoKeys, true, 7, {{0, 1}, {5, 1}}},
    {"generic_large_pages_not_handed_out", 116, &fixtures::kSmall2k, kNoKeys, false, 7, {{0, 3}, {5, 3}}},
    {"xloader_small_pages", 114, &fixtures::kSmall512, kNoKeys, true, 7, {{0, 3}, {5, 3}}},
    // Fixed tables of their own.
    {"nfc_x8", 129, &fixtures::kSmall2k, kNoKeys, true, 55, {{0, 3}, {53, 3}}},
    {"nfc_x16", 129, &fixtures::kX16Mid, kNoKeys, true, 7, {{0, 1}, {5, 1}}},
    {"nfc_x16_small_pages", 129, &fixtures::kX16Small, kNoKeys, true, 7, {{0, 1}, {5, 1}}},
    {"infinion_x8_large_pages", 136, &fixtures::kSmall2k, kNoKeys, true, 55, {{0, 3}, {52, 3}, {53, 3}}},
    {"infinion_x16_large_pages", 136, &fixtures::kX16Mid, kNoKeys, true, 29, {{0, 1}, {26, 1}, {27, 1}}},
    {"infinion_small_pages_not_handed_out", 136, &fixtures::kX16Small, kNoKeys, false, 29, {{0, 1}, {26, 1}, {27, 1}}},
    // "BB Mark position": by default spare byte 5 on x8 devices of 512 main bytes, else 0;
    // x16 counts spare bytes (115) or spare words (182).
    {"v21_x8_512_default", 115, &fixtures::kSmall512, kNoKeys, true, 64, {{5, 3}}},
    {"v21_x8_512_position_9", 115, &fixtures::kSmall512, {{"BB Mark position", 9u}}, true, 64, {{5, 3}, {9, 3}}},
    {"v21_x16_position_6_in_bytes", 115, &fixtures::kX16Small, {{"BB Mark position", 6u}}, true, 64, {{0, 1}, {3, 1}}},
    {"zinterra_x16_position_6_in_words", 182, &fixtures::kX16Small, {{"BB Mark position", 6u}}, true, 64,
     {{0, 1}, {6, 1}}},
};

class MarkTable : public ::testing::TestWithParam<TableRow> {};

TEST_P(MarkTable, HoldsTheSchemesCodes) {
  const TableRow& row = GetParam();
  SchemeRig rig(job_on(row.id, row.geometry, {{2, 9, 5}}, row.keys), *row.geometry);
  BadBlockMgr* m = rig.build(row.geometry->blocks, 20);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->HasSpecialBBmark(), row.handed_out);
  const u16* table = m->GetSpecialBBmark();
  ASSERT_NE(table, nullptr);
  std::vector<u16> want(row.entries, 0);
  want.back() = 15;
  for (const auto& [entry, code] : row.marks) want[entry] = code;
  EXPECT_EQ(std::vector<u16>(table, table + row.entries), want);
}

INSTANTIATE_TEST_SUITE_P(Qmp, MarkTable, ::testing::ValuesIn(kTables), [](const auto& info) { return std::string(info.param.label); });

TEST(MarkTable, TheRemappingSchemeHasNone) {
  const QmpScheme& s = scheme(86);
  SchemeRig rig(scheme_job(s, {{2, 9, 5}}, 4), *s.g);
  BadBlockMgr* m = rig.build(s.g->blocks, 20);
  EXPECT_FALSE(m->HasSpecialBBmark());
  EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
  EXPECT_FALSE(m->FillBadBlocksWithZeros());
}

TEST(MarkTable, TheNfcSchemeFillsInitialBadBlocksWithZeros) {
  const QmpScheme& s = scheme(129);
  SchemeRig rig(scheme_job(s, {{2, 9, 5}}, 4), *s.g);
  EXPECT_TRUE(rig.build(s.g->blocks, 20)->FillBadBlocksWithZeros());
}

// ---- Marks in the main area ----

struct PatternRow {
  const char* label;
  const Geometry* geometry;
  Features keys;
  u32 first_page;
  u32 pages;
  std::map<u32, u16> unmasked;  // main-area bus word -> compare mask (every other word all masked)
  std::vector<std::string> lines;
};

void PrintTo(const PatternRow& r, std::ostream* os) { *os << r.label; }

const std::string kFirstLine = "If use the BBM specified BBM detection, then:\n";
const std::string kLastLine = "----------------------------------------------\n";

const PatternRow kPatterns[] = {
    // No keys: pages 0 and 1, main-area byte 0 compared with 0xFF.
    {"x8_defaults", &fixtures::kSmall512, {}, 0, 2, {{0, 0xFF00}},
     {kFirstLine, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
      "In page #0 to #1, (0 based) of each block\n", kLastLine}},
    // Word 10 whole and word 11 in one byte.
    {"x16_three_bytes_at_word_10", &fixtures::kX16Small, {{"BBM location in Main Area", 10u}, {"BBM bytes in Main Area", 3u}}, 0,
     2, {{10, 0x0000}, {11, 0xFF00}},
     {kFirstLine, "BB location in Main Area: #10(byte or word, depends on device, 0 based), takes #3 bytes\n",
      "In page #0 to #1, (0 based) of each block\n", kLastLine}},
    {"x16_default_one_word", &fixtures::kX16Small, {}, 0, 2, {{0, 0x0000}},
     {kFirstLine, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
      "In page #0 to #1, (0 based) of each block\n", kLastLine}},
    // Pages 3 to 6; four bytes from byte 508 fill the main area to its end.
    {"x8_pages_3_to_6_at_the_main_areas_end", &fixtures::kSmall512,
     {{"BBM location Page within Block", 3u}, {"BBM location Pages", 4u}, {"BBM location in Main Area", 508u},
      {"BBM bytes in Main Area", 4u}},
     3, 4, {{508, 0xFF00}, {509, 0xFF00}, {510, 0xFF00}, {511, 0xFF00}},
     {kFirstLine, "BB location in Main Area: #508(byte or word, depends on device, 0 based), takes #4 bytes\n",
      "In page #3 to #6, (0 based) of each block\n", kLastLine}},
    // Values beyond their limits are ignored: the defaults stay.
    {"limits", &fixtures::kSmall512,
     {{"BBM location Page within Block", 32u}, {"BBM location Pages", 33u}, {"BBM location in Main Area", 512u},
      {"BBM bytes in Main Area", 513u}},
     0, 2, {{0, 0xFF00}},
     {kFirstLine, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
      "In page #0 to #1, (0 based) of each block\n", kLastLine}},
    {"pages_beyond_the_block", &fixtures::kSmall512, {{"BBM location Page within Block", 30u}, {"BBM location Pages", 3u}},
     30, 2, {{0, 0xFF00}},
     {kFirstLine, "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
      "In page #30 to #31, (0 based) of each block\n", kLastLine}},
};

class MainAreaPattern : public ::testing::TestWithParam<PatternRow> {};

// The pages the engine reads and the pattern it compares: every word of the page compared
// with the erased value under a full mask, but the mark's words.
TEST_P(MainAreaPattern, NamesItsPagesAndMarkWords) {
  const PatternRow& row = GetParam();
  const Geometry& g = *row.geometry;
  SchemeRig rig(job_on(219, &g, {{2, 9, 5}}, row.keys), g);
  BadBlockMgr* m = rig.build(g.blocks, 20);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->BB_QueryStyle(), BBMARK_PAGECHECK);
  EXPECT_EQ(m->BB_MarkGetNumPages(7), static_cast<int>(row.pages));
  const std::vector<std::string>& log = rig.host().event_log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()), row.lines);
  const u32 words = g.main_words() + g.spare_words();
  for (u32 j = 0; j < row.pages; ++j) {
    std::vector<u16> data(words, 0x1234), mask(words, 0x1234);
    int page = -1;
    EXPECT_EQ(m->BB_MarkQueryPage(static_cast<int>(j), 7, page, data.data(), mask.data()), 1);
    EXPECT_EQ(page, static_cast<int>(row.first_page + j));
    for (u32 k = 0; k < words; ++k) {
      EXPECT_EQ(data[k], 0xFFFF) << "word " << k;
      const auto it = row.unmasked.find(k);
      EXPECT_EQ(mask[k], it != row.unmasked.end() ? it->second : 0xFFFF) << "word " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Qmp, MainAreaPattern, ::testing::ValuesIn(kPatterns), [](const auto& info) { return std::string(info.param.label); });

// The sockets whose mark words differ, collected per block over the checked pages: a mark
// that reads erased on sockets 0 and 2 but not on 1 and 3 gives 0x0A; a mismatch outside the
// mark's words counts for nothing; each scan starts from a clean table.
TEST(MainAreaMarks, CollectsTheSocketsOfTheMarkWords) {
  const Geometry& g = fixtures::kX16Small;
  SchemeRig rig(job_on(219, &g, {{2, 9, 5}}, {{"BBM location in Main Area", 10u}, {"BBM bytes in Main Area", 3u}}), g);
  BadBlockMgr* m = rig.build(g.blocks, 20);
  ASSERT_NE(m, nullptr);
  const u32 words = g.main_words() + g.spare_words();
  std::vector<u8> table(g.blocks, 0xEE);
  EXPECT_EQ(m->BB_InitialHandleBBMark(), 1);
  std::vector<u16> result(words, 0);
  result[9] = 0x1;  // outside the mark
  result[10] = 0x8;
  EXPECT_EQ(m->BB_MarkAnalyzePageResult(0, 5, result.data()), 0x8);
  result.assign(words, 0);
  result[11] = 0x2;
  result[12] = 0x4;  // outside the mark
  EXPECT_EQ(m->BB_MarkAnalyzePageResult(1, 5, result.data()), 0x2);
  result.assign(words, 0xFFFF);  // only the four socket bits count
  EXPECT_EQ(m->BB_MarkAnalyzePageResult(0, 6, result.data()), 0xF);
  EXPECT_TRUE(m->BB_GetBadBlockInfo(table.data()));
  for (u32 b = 0; b < table.size(); ++b) EXPECT_EQ(table[b], b == 5 ? 0x0A : b == 6 ? 0x0F : 0) << "block " << b;
  m->BB_InitialHandleBBMark();
  EXPECT_TRUE(m->BB_GetBadBlockInfo(table.data()));
  EXPECT_EQ(std::count(table.begin(), table.end(), 0), static_cast<long>(table.size()));
}

// A whole job whose devices carry their marks in the main area only (byte 10 of page 0 or 1,
// the spare area erased): with "bad block detection" set, the scheme's own detection finds
// them, the engine's spare-area scan is not run, and the partitions skip the blocks found.
TEST(MainAreaMarks, AJobOnDevicesWithMainAreaMarks) {
  QmpScheme s = scheme(219);
  const Geometry& g = fixtures::kSmall512;
  const std::vector<Part> parts = {{2, 9, 5}, {12, 17, 4}};
  sim::Job job = scheme_job(s, parts, 18);
  job.special_features["bad block detection"] = 1u;
  job.special_features["BBM location in Main Area"] = 10u;
  // DUT 0 and DUT 2: block 4, page 1; DUT 3: block 13, page 0; DUT 1: a flipped byte beside
  // the mark (byte 11 of block 10, a gap), which is no mark.
  const auto mark = [&](int d, u32 block, u32 page, u32 byte) {
    job.socket(d).faults.read_bit_flips.push_back({block, page, byte, 0xFF});
  };
  mark(0, 4, 1, 10);
  mark(2, 4, 1, 10);
  mark(3, 13, 0, 10);
  mark(1, 10, 0, 11);
  fixtures::apply_records(g);
  opstest::OpsRig r(job);
  r.power_up();
  BadBlockMgr& m = *static_cast<StdNand*>(r.rig().algorithm())->Scheme();
  const std::vector<std::vector<u32>> want = {{4}, {}, {4}, {13}};
  for (int d = 0; d < 4; ++d) {
    std::vector<u32> listed;
    for (u32 i = 0; i < m.m_bad_blk_listed[d]; ++i) listed.push_back(m.m_bad_blk_table_p[d][i].blk_num);
    EXPECT_EQ(listed, want[static_cast<std::size_t>(d)]) << "DUT " << d;
  }
  EXPECT_TRUE(r.host().socket_fails().empty()) << opstest::fails_text(r.host().socket_fails());
  // Partition 1's third data block (image block 4) lies on block 5 where block 4 is bad.
  u32 phys[4] = {};
  m.BlockNumTranslate(4, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{5, 4, 5, 4}));
  m.BlockNumTranslate(13, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{13, 13, 13, 14}));
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  r.power_down();
}

}  // namespace
