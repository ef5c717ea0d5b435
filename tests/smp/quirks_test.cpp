// What else the partition schemes tell the engine and the host: the special-mark tables
// built from the mark keys, the on-chip ECC state by block, the event-log and debug lines
// of their set-ups, the three-partition scheme's block for its reserve tails, and a second
// power-up with other devices mapping as a fresh object does.
#include <string>
#include <vector>

#include "rtos.h"
#include "scheme_rig.h"
#include "smp_rig.h"

namespace {

using namespace smptest;
using fwtest::host_error_of;
using fwtest::SchemeRig;

const std::vector<Blocks> kThree = {{2, 9, 5}, {12, 17, 4}, {20, 127, 100}};
const Features kMbbs = {{"ALG_MBBS: Partition 0 Start", 1u}, {"ALG_MBBS: Partition 0 Length", 3u}, {"ALG_MBBS: Partition 0 Size", 4u},
                        {"ALG_MBBS: Partition 1 Start", 5u}, {"ALG_MBBS: Partition 1 Length", 4u}, {"ALG_MBBS: Partition 1 Size", 4u}};

// ---- Special-mark tables ----

struct TableRow {
  const char* label;
  u32 id;
  const Geometry* g;
  Features marks;
  u32 entries;               // the table's length, its last entry the end code 15
  std::vector<std::pair<u32, u16>> codes;  // the entries that are not 0
};

void PrintTo(const TableRow& r, std::ostream* os) { *os << r.label; }

Features marks(u32 valid, u32 offset, u32 masks) {
  return {{"Special BB Mark Valid", valid}, {"Bad Block Marker Offset", offset}, {"Bad Block Mark Masks", masks}};
}

const TableRow kTables[] = {
    // 64 entries: spare word 0, word 5 on main areas of 512 bytes, the offset when valid; on
    // 16-bit devices the masks choose the low byte (3), the high byte (5) or the word (1).
    {"smp_x16_small_high_bytes", 66, &fixtures::kX16Small, marks(1, 3, 2), 64, {{0, 5}, {3, 5}, {5, 5}}},
    {"smp_x16_small_low_bytes", 215, &fixtures::kX16Small, marks(1, 3, 1), 64, {{0, 3}, {3, 3}, {5, 3}}},
    {"smp_x16_other_mask", 66, &fixtures::kX16Mid, marks(1, 7, 9), 64, {{0, 1}, {7, 1}}},
    {"smp_x16_masks_without_valid", 66, &fixtures::kX16Mid, marks(0, 7, 2), 64, {{0, 1}}},
    {"smp_x8_large_no_keys", 66, &fixtures::kSmall2k, {}, 64, {{0, 3}}},
    {"smp_x8_small_with_offset", 215, &fixtures::kSmall512, marks(1, 9, 2), 64, {{0, 3}, {5, 3}, {9, 3}}},
    // One entry per spare byte.
    {"mbbs_x8_small", 243, &fixtures::kSmall512, {}, 16, {{0, 3}, {5, 3}}},
    {"mbbs_x16_large", 243, &fixtures::kX16Mid, marks(1, 2, 1), 64, {{0, 3}, {2, 3}}},
};

class MarkTable : public ::testing::TestWithParam<TableRow> {};

TEST_P(MarkTable, HoldsTheCodesOfTheMarkKeys) {
  const TableRow& row = GetParam();
  Features f = row.id == 243 ? kMbbs : smp_keys(*row.g, kThree);
  f = with(f, row.marks);
  SchemeRig rig(scheme_job(row.id, *row.g, f), *row.g);
  BadBlockMgr* m = rig.build(4, 20);
  ASSERT_TRUE(m->HasSpecialBBmark());
  const u16* table = m->GetSpecialBBmark();
  ASSERT_NE(table, nullptr);
  std::vector<u16> want(row.entries, 0);
  want.back() = 15;
  for (const auto& [k, code] : row.codes) want[k] = code;
  EXPECT_EQ(std::vector<u16>(table, table + row.entries), want);
}

INSTANTIATE_TEST_SUITE_P(Smp, MarkTable, ::testing::ValuesIn(kTables), [](const auto& info) { return std::string(info.param.label); });

// The boot-copy scheme and the one without it judge marks the engine's own way.
TEST(MarkTable, TheSixteenPartitionSchemesHaveNone) {
  for (u32 id : {120u, 149u}) {
    SchemeRig rig(scheme_job(id, fixtures::kX16Small, smp_keys(fixtures::kX16Small, kThree)), fixtures::kX16Small);
    BadBlockMgr* m = rig.build(4, 20);
    EXPECT_FALSE(m->HasSpecialBBmark()) << id;
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr) << id;
  }
}

// ---- On-chip ECC ----

TEST(OnChipEcc, OffBelowTheBootLoaderOnFromIt) {
  const Features f = {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}};
  SchemeRig rig(scheme_job(259, fixtures::kSmall512x1024, f), fixtures::kSmall512x1024);
  BadBlockMgr* m = rig.build(4, 20);
  EXPECT_EQ(m->QueryExpOnChipECCState(0), 0);
  for (int b : {1, 2, 99, 100, 1023}) EXPECT_EQ(m->QueryExpOnChipECCState(b), 0x0F) << b;
}

// ---- Lines of the set-ups ----

struct LinesRow {
  const char* label;
  u32 id;
  const Geometry* g;
  Features features;
  std::vector<std::string> events;  // the scheme's event-log lines, in order (the framework's left out)
  std::vector<std::string> debug;   // lines its debug output holds, in order
};

void PrintTo(const LinesRow& r, std::ostream* os) { *os << r.label; }

const char* const kMixedNote =
    "Please note X-loader partition and Bootloader partition isn't continuously allocated, Please padding dummy data!!!!\n";

const LinesRow kLines[] = {
    {"sturnet_x16", 203, &fixtures::kX16Small, {},
     {"Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under 16bit mode.\n"},
     {"BBMgr_SturnetSkipType: construct\n", "*******StdNand was built at "}},
    {"sturnet_x8", 203, &fixtures::kSmall512, {}, {}, {"BBMgr_SturnetSkipType: construct\n"}},
    {"mixed_ecc_x8", 259, &fixtures::kSmall512x1024, {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}},
     {kMixedNote, "Initialize:: Warning! Current only support 16 bit device\n"},
     {"BBMgr_Skip_MixedECC: ctor\n", "BBMgr_Skip_MixedECC::Initialize()\n"}},
    {"mixed_ecc_x16", 259, &fixtures::kX16Small, {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}},
     {kMixedNote}, {}},
    {"mtd_used_partitions", 213, &fixtures::kSmall2k,
     {{"Partition 0 Physical Start", 0u}, {"Partition 0 Data Size", 0x60000u}, {"Partition 1 Data Size", 0x20000u},
      {"Partition 2 Physical Start", 0x200000u}, {"Partition 2 Data Size", 0x40000u}},
     {"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#3\n",
      "Partition #2: PhyStartBlock#16, DataStartBlock#4, DataBlocks#2\n",
      "Please note data blocks should be continuously allocated, NO padding data!!!!\n", "Please note FW >= 5.35.00 required!!!!\n"},
     {"BBMgr_MTK_MTD_MP: ctor\n", "BBMgr_MTK_MTD_MP::Initialize()\n"}},
    {"cmp", 93, &fixtures::kX16Small,
     {{"CMP: BootCode Parition MaxBB", 2u},
      {"CMP: Tokens Parition MaxBB", 5u},
      {"CMP: Tokens Parition Physical Block starts", 10u},
      {"CMP: OS Image Parition Physical Block starts", 100u}},
     {},
     {"BBMgr_CindralMP: contruct\n", "BBMgr_CindralMP::Initialize ()\n", "BCPMAXBB=#2, TPMAXBB=#5,TPBS=#10,OPBS=#100\n"}},
};

class Lines : public ::testing::TestWithParam<LinesRow> {};

TEST_P(Lines, PostsItsLinesAtSetUp) {
  const LinesRow& row = GetParam();
  SchemeRig rig(scheme_job(row.id, *row.g, row.features), *row.g);
  rtos::debug_clear();
  const std::size_t before = rig.host().event_log().size();
  rig.build(4, 20);
  std::vector<std::string> events(rig.host().event_log().begin() + static_cast<std::ptrdiff_t>(before), rig.host().event_log().end());
  // The registry's line and the framework's come first.
  events.erase(events.begin(), std::find_if(events.begin(), events.end(), [](const std::string& l) {
                 return l.rfind("Bad blocking scheme = ", 0) != 0;
               }));
  EXPECT_EQ(events, row.events);
  const std::string debug = rtos::debug_output();
  std::size_t at = 0;
  for (const std::string& line : row.debug) {
    at = debug.find(line, at);
    ASSERT_NE(at, std::string::npos) << "debug output lacks, in order: " << line << "\n" << debug;
  }
}

INSTANTIATE_TEST_SUITE_P(Smp, Lines, ::testing::ValuesIn(kLines), [](const auto& info) { return std::string(info.param.label); });

// ---- The three-partition scheme's reserve-tail block ----

// A reserve tail's image block translates to the highest block that no socket lists as bad;
// when that lies inside the programmed blocks there is none.
TEST(ReserveTailBlock, TheHighestBlockGoodOnEverySocketOrTheError) {
  const Features f = {{"CMP: BootCode Parition MaxBB", 2u},
                      {"CMP: Tokens Parition MaxBB", 5u},
                      {"CMP: Tokens Parition Physical Block starts", 10u},
                      {"CMP: OS Image Parition Physical Block starts", 100u}};
  const Geometry& g = fixtures::kX16Small;
  {
    SchemeRig rig(scheme_job(93, g, f, {{{127}, {126}, {}, {125}}}, 12), g);
    BadBlockMgr* m = rig.build(12, 20);
    rig.power_up();
    u32 phys[4];
    m->BlockNumTranslate(9, phys);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{124, 124, 124, 124}));
  }
  {
    // 115 blocks programmed; the blocks 115 to 127 are bad, spread over the sockets.
    SchemeRig rig(scheme_job(93, g, f, {{{115, 116, 117, 118}, {119, 120, 121}, {122, 123, 124}, {125, 126, 127}}}, 115), g);
    BadBlockMgr* m = rig.build(115, 20);
    rig.power_up();
    u32 phys[4];
    const auto e = host_error_of([&] { m->BlockNumTranslate(9, phys); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->message, "Too many BadBlocks ERROR: Please use another chip to load!");
  }
}

// ---- A second power-up ----

struct SchemeCase {
  const char* label;
  u32 id;
  const Geometry* g;
  Features features;
  u32 image_blocks = 12;
};

void PrintTo(const SchemeCase& r, std::ostream* os) { *os << r.label; }

const SchemeCase kSchemes[] = {
    {"id66", 66, &fixtures::kX16Small, smp_keys(fixtures::kX16Small, kThree)},
    {"id120", 120, &fixtures::kX16Small, smp_keys(fixtures::kX16Small, {{2, 6, 1}, {12, 17, 4}, {20, 127, 100}})},
    {"id149", 149, &fixtures::kX16Small, smp_keys(fixtures::kX16Small, kThree)},
    {"id215", 215, &fixtures::kX16Small,
     with(smp_keys(fixtures::kX16Small, kThree), {{"SWP: Special Range Start Block", 30u}, {"SWP: Special Range End Block", 37u}})},
    {"id9", 9, &fixtures::kX16Small, {{"EFS: Device Start block", 9u}, {"EFS: Image Start block", 6u}, {"EFS: Boot/Code Partition Size", 4u}}},
    {"id43", 43, &fixtures::kX16Small, {{"EFS: Device Start block", 9u}, {"EFS: Image Start block", 6u}, {"EFS: Boot/Code Partition Size", 4u}}},
    {"id203", 203, &fixtures::kX16Small, {}},
    {"id243", 243, &fixtures::kX16Small, kMbbs},
    {"id259", 259, &fixtures::kSmall512x1024, {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}}},
};

class SecondPowerUp : public ::testing::TestWithParam<SchemeCase> {};

// The maps of a power-up with new devices are those a fresh object builds for them.
TEST_P(SecondPowerUp, MapsAsAFreshObject) {
  const SchemeCase& c = GetParam();
  // Sockets that pass both power-ups: a failed one is no longer scanned.
  const BadSets first = {{{3, 7, 30}, {4, 12, 31}, {5, 10}, {8, 13, 14}}};
  const BadSets later = {{{3, 33}, {}, {2, 12, 13, 32}, {7}}};
  const auto maps = [&](bool first_set) {
    SchemeRig rig(scheme_job(c.id, *c.g, c.features, later, c.image_blocks), *c.g);
    BadBlockMgr* m = rig.build(c.image_blocks, 20);
    if (first_set) {
      m->BB_InitialHandleBBMark();
      m->NewDevicesNotify();
      for (u32 b = 0; b < c.g->blocks; ++b) {
        u16 mask = 0;
        for (int d = 0; d < 4; ++d)
          if (std::find(first[d].begin(), first[d].end(), b) != first[d].end()) mask = static_cast<u16>(mask | 1u << d);
        if (mask != 0) m->ReportBadBlock(mask, b);
      }
      m->BadBlocksReadNotify();
    }
    rig.power_up();
    std::array<std::vector<u32>, 4> out;
    for (u32 b = 0; b < m->NumBlocksProgGet(); ++b) {
      if (!rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) continue;
      u32 phys[4] = {b, b, b, b};
      m->BlockNumTranslate(b, phys);
      for (int d = 0; d < 4; ++d) out[static_cast<std::size_t>(d)].push_back(phys[d]);
    }
    return out;
  };
  const auto again = maps(true);
  const auto fresh = maps(false);
  EXPECT_EQ(again, fresh);
}

INSTANTIATE_TEST_SUITE_P(Smp, SecondPowerUp, ::testing::ValuesIn(kSchemes), [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// A partition whose blocks reach beyond the device stops the power-up at the mapping's
// assertion, before any map or flag entry beyond the device is written: the skip kind as
// its definition asserts, the in-place kinds likewise, and the fixed OS-image partition
// ending on block 900 of a smaller device.
struct AssertRow {
  const char* label;
  u32 id;
  const Geometry* g;
  Features features;
};

void PrintTo(const AssertRow& r, std::ostream* os) { *os << r.label; }

Features mbbs_three(u32 start2, u32 size2, u32 b1) {
  return {{"ALG_MBBS: Partition 0 Start", 1u},      {"ALG_MBBS: Partition 0 Length", 3u},  {"ALG_MBBS: Partition 0 Size", 4u},
          {"ALG_MBBS: Partition 1 Start", 5u},      {"ALG_MBBS: Partition 1 Length", 4u},  {"ALG_MBBS: Partition 1 Size", 4u},
          {"ALG_MBBS: Partition 2 Start", start2},  {"ALG_MBBS: Partition 2 Length", 2u},  {"ALG_MBBS: Partition 2 Size", size2},
          {"ALG_MBBS: BBS 1 partition", b1}};
}

const AssertRow kAsserts[] = {
    {"mbbs_skip_kind", 243, &fixtures::kX16Small, mbbs_three(120, 10, 1)},
    {"mbbs_pairs", 243, &fixtures::kX16Small, mbbs_three(120, 10, 2)},
    {"mbbs_in_place", 243, &fixtures::kX16Small,
     with(mbbs_three(130, 2, 2), {{"ALG_MBBS: BBS 0 partition", 1u}, {"ALG_MBBS: Partition 1 Start", 120u},
                                  {"ALG_MBBS: Partition 1 Length", 2u}, {"ALG_MBBS: Partition 1 Size", 10u}})},
    {"mixed_ecc_small_device", 259, &fixtures::kX16Small, {{"XLoader_Start", 0u}, {"BootLoader_Start", 1u}, {"OSimage_Start", 100u}}},
};

class PowerUpAssertion : public ::testing::TestWithParam<AssertRow> {};

TEST_P(PowerUpAssertion, APartitionBeyondTheDeviceStopsThePowerUp) {
  const AssertRow& row = GetParam();
  SchemeRig rig(scheme_job(row.id, *row.g, row.features), *row.g);
  ASSERT_FALSE(host_error_of([&] { rig.build(4, 20); }));
  const auto e = host_error_of([&] { rig.power_up(); });
  ASSERT_TRUE(e) << "the power-up went on";
  EXPECT_EQ(e->code, 32u);
  EXPECT_EQ(e->message, "assert failed: endPart<m_dev_blocks");
}

INSTANTIATE_TEST_SUITE_P(Smp, PowerUpAssertion, ::testing::ValuesIn(kAsserts),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
