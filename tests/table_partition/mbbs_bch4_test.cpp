// Multi bad block scheme multi partition style with a BCH-4 table (249): the boot-loader
// groups of the worked example, the table copies' candidates, the table pages read with the
// test's reader (signature, version, pairs, MBBS BCH-4 bytes from the test's encoder), the
// read-back round trip, the selection with an unused partition between used ones, the
// refusals and the host's "stop".
#include <algorithm>
#include <string>
#include <vector>

#include "BBMgr_MBBS_MPF_BCH4.h"
#include "code_refs.h"
#include "table_partition_pages.h"
#include "table_rig.h"

namespace {

using namespace tabletest;
using codetest::hex;
using codetest::to_hex;

constexpr u32 kId = 249;
const Geometry& k2k = fixtures::kSmall2k;  // 8-bit, 2048 + 64, 64 pages, 128 blocks

struct Part {
  u32 start;
  u32 length;
  u32 size;
};

Features mbbs_keys(const std::vector<Part>& parts, const Features& extra = {}) {
  Features f = extra;
  for (u32 p = 0; p < parts.size(); ++p) {
    if (parts[p].start == 0xFFFFFFFFu) continue;  // unused: no keys
    const std::string n = "ALG_MBBS: Partition " + std::to_string(p);
    f[n + " Start"] = parts[p].start;
    f[n + " Length"] = parts[p].length;
    f[n + " Size"] = parts[p].size;
  }
  return f;
}

const std::vector<Part> kLayout = {{0, 6, 6}, {6, 4, 10}, {16, 100, 104}};

BBMgr_MBBS_MPF_BCH4& scheme(fwtest::SchemeRig& rig) { return *static_cast<BBMgr_MBBS_MPF_BCH4*>(rig.scheme()); }

std::vector<u32> translate(BadBlockMgr& m, u32 blk) {
  u32 phys[4];
  m.BlockNumTranslate(blk, phys);
  return {phys[0], phys[1], phys[2], phys[3]};
}

// Groups of three in a boot-loader area of six blocks: with blocks 1 and 2 bad image block 0
// lands on block 0 and 1, 2 are left out; with 3, 4 and 5 bad the socket fails. The table
// copies take the first two good blocks from the device's last down.
TEST(MbbsBch4Map, BootGroupsAndTableCopies) {
  const BadSets bad = {std::vector<u32>{1, 2, 127}, {3, 4, 5}, {125, 126, 127}, {}};
  fwtest::SchemeRig rig(scheme_job(kId, k2k, k2k.blocks, bad, mbbs_keys(kLayout)), k2k);
  sim::test::HostRecord record(rig.host());
  rig.build(k2k.blocks, 20);
  EXPECT_FALSE(rig.power_up());
  BadBlockMgr& m = *rig.scheme();
  EXPECT_EQ(translate(m, 0), (std::vector<u32>{0, 0, 0, 0}));
  EXPECT_EQ(translate(m, 1)[0], 0xFFFFFFFFu);
  EXPECT_EQ(translate(m, 2)[0], 0xFFFFFFFFu);
  EXPECT_EQ(translate(m, 3)[0], 3u);
  EXPECT_EQ(translate(m, 127), (std::vector<u32>{126, 127, 124, 127}));
  EXPECT_EQ(translate(m, 126), (std::vector<u32>{125, 126, 0xFFFFFFFFu, 126}));
  ASSERT_EQ(rig.host().socket_fails().size(), 2u);
  EXPECT_EQ(*record.line_before(0), "Not enough blocks in partition 0 on SKT 3 \n");
  EXPECT_EQ(*record.line_before(1), "Not enough blocks to store BBTable on SKT 2 \n");
  // Null page data where a boot block is left out; only page 0 of a table copy is written.
  std::vector<u8> window(k2k.page_bytes(), 0x5A);
  const PageData boot = page_data(m, 1, 0, window);
  EXPECT_EQ(boot.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(boot.data[0], nullptr);
  EXPECT_NE(boot.data[3], nullptr);
  const PageData page1 = page_data(m, 127, 1, window);
  EXPECT_EQ(page1.mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_TRUE(std::all_of(page1.data.begin(), page1.data.end(), [](const u8* p) { return p == nullptr; }));
}

// Page 0 of both copies: the reader finds the signature, version 0, the list and the checks;
// the worked check of an all-FF sector.
TEST(MbbsBch4Pages, TableCopiesAsTheReaderReadsThem) {
  const BadSets bad = {std::vector<u32>{7, 40, 41, 90}, {}, {17}, {100, 101, 102, 103}};
  for (const Geometry* g : {&k2k, &fixtures::kX16Mid}) {
    fwtest::SchemeRig rig(scheme_job(kId, *g, g->blocks, bad, mbbs_keys(kLayout)), *g);
    rig.build(g->blocks, 20);
    EXPECT_FALSE(rig.power_up());
    std::vector<u8> window(g->page_bytes(), 0x5A);
    for (u32 copy = 0; copy < 2; ++copy) {
      const PageData t = page_data(*rig.scheme(), g->blocks - 1 - copy, 0, window);
      ASSERT_EQ(t.mode, BadBlockMgr::DATA_MODE_PER_DUT);
      for (int d = 0; d < 4; ++d)
        EXPECT_EQ(tablepages::mbbs_read(t.bytes[static_cast<std::size_t>(d)], bad[static_cast<std::size_t>(d)], g->blocks, copy == 1,
                                        0, g->bus_width == 16),
                  "")
            << g->name << " copy " << copy << " DUT " << d;
    }
    // Main sectors 1 to 3 are FF: their checks, at physical bytes 520k + 512, are the worked one.
    const PageData t = page_data(*rig.scheme(), g->blocks - 1, 0, window);
    std::vector<u8> phy = t.bytes[1];
    if (g->bus_width == 16) tablepages::swap_pairs(phy);
    EXPECT_EQ(to_hex(slice(phy, 1032, 8)), to_hex(hex("E6 AB A8 AE 6F 98 90 00")));
    EXPECT_EQ(to_hex(slice(phy, 2104, 5)), to_hex(hex("42 62 74 30 00")));
  }
}

// Read back: the engine's table hooks fed with the pages of the first power-up give the
// same lists and a version raised by one; a spoilt signature on one socket gives no table
// information and that socket a fresh table of version 0.
TEST(MbbsBch4ReadBack, RoundTripAndSpoiltSignature) {
  const BadSets bad = {std::vector<u32>{7, 40}, {}, {17}, {100}};
  const sim::Job job = scheme_job(kId, k2k, k2k.blocks, bad, mbbs_keys(kLayout));
  fwtest::SchemeRig rig(job, k2k);
  rig.build(k2k.blocks, 20);
  EXPECT_FALSE(rig.power_up());
  BBMgr_MBBS_MPF_BCH4& m = scheme(rig);
  EXPECT_EQ(m.BB_QueryStyle(), BBMARK_TABLE);
  EXPECT_EQ(m.BB_TableGetNumPages(), 4);
  std::vector<u8> window(k2k.page_bytes(), 0x5A);
  const PageData first = page_data(m, 127, 0, window);
  for (bool spoil : {false, true}) {
    std::array<std::vector<u16>, 4> words;
    for (int d = 0; d < 4; ++d) {
      std::vector<u8> bytes = first.bytes[static_cast<std::size_t>(d)];
      if (spoil && d == 2) bytes[2104] = 'X';
      for (u8 v : bytes) words[static_cast<std::size_t>(d)].push_back(v);  // 8-bit bus: the low byte of each element
    }
    u16* buffers[4] = {words[0].data(), words[1].data(), words[2].data(), words[3].data()};
    std::vector<u8> table(k2k.blocks, 0);
    bool info = false;
    rig.power_up([&](BadBlockMgr&) {
      m.BB_InitialHandleBBMark();
      int blk = 0, page = 0;
      m.BB_TableQueryPage(0, blk, page);
      EXPECT_EQ(blk, 127);
      m.BB_TableAnalyzeResult(0, buffers);
      info = m.BB_GetBadBlockInfo(table.data());
    });
    EXPECT_EQ(info, !spoil);
    if (!spoil) {
      std::array<std::vector<u32>, 4> read;
      for (u32 b = 0; b < k2k.blocks; ++b)
        for (int d = 0; d < 4; ++d)
          if ((table[b] >> d & 1u) != 0) read[static_cast<std::size_t>(d)].push_back(b);
      EXPECT_EQ(read, bad);
    }
    const PageData again = page_data(m, 127, 0, window);
    for (int d = 0; d < 4; ++d) {
      const u8 version = spoil && d == 2 ? 0 : 1;
      EXPECT_EQ(tablepages::mbbs_read(again.bytes[static_cast<std::size_t>(d)], bad[static_cast<std::size_t>(d)], k2k.blocks, false,
                                      version, false),
                "")
          << "spoilt " << spoil << " DUT " << d;
    }
  }
}

// A table read back keeps its own pairs: pair 01 reads as good, and a block the table does
// not list stays unlisted in it.
TEST(MbbsBch4ReadBack, StoredPairsKept) {
  const sim::Job job = scheme_job(kId, k2k, k2k.blocks, {std::vector<u32>{50}, {}, {}, {}}, mbbs_keys(kLayout));
  fwtest::SchemeRig rig(job, k2k);
  rig.build(k2k.blocks, 20);
  BBMgr_MBBS_MPF_BCH4& m = scheme(rig);
  std::vector<u8> log = tablepages::mbbs_logical({9}, k2k.blocks, false, 4);
  log[60 / 4] = static_cast<u8>((log[60 / 4] & ~3u) | 1u);  // block 60: pair 01
  const std::vector<u8> phy = tablepages::mbbs_physical(log);
  std::vector<u16> words(phy.begin(), phy.end());
  u16* buffers[4] = {words.data(), words.data(), words.data(), words.data()};
  std::vector<u8> table(k2k.blocks, 0);
  rig.power_up([&](BadBlockMgr&) {
    m.BB_InitialHandleBBMark();
    m.BB_TableAnalyzeResult(0, buffers);
    EXPECT_TRUE(m.BB_GetBadBlockInfo(table.data()));
  });
  EXPECT_EQ(table[9], 0x0F);
  EXPECT_EQ(table[60], 0);
  std::vector<u8> window(k2k.page_bytes(), 0x5A);
  std::vector<u8> now = page_data(m, 127, 0, window).bytes[0];
  const std::vector<u8> got = tablepages::mbbs_to_logical(now);
  EXPECT_EQ(got[2048 + 60], 5);
  EXPECT_EQ(got[60 / 4] & 3u, 1u);           // kept
  EXPECT_EQ(got[50 / 4] >> 4 & 3u, 3u);      // block 50 of the list not added
}

TEST(MbbsBch4SetUp, InitVersion) {
  const sim::Job job = scheme_job(kId, k2k, k2k.blocks, {}, mbbs_keys(kLayout, {{"MBBS BCH4: BB-Table Init Version", 5u}}));
  fwtest::SchemeRig rig(job, k2k);
  rig.build(k2k.blocks, 20);
  EXPECT_FALSE(rig.power_up());
  std::vector<u8> window(k2k.page_bytes(), 0x5A);
  EXPECT_EQ(tablepages::mbbs_read(page_data(*rig.scheme(), 126, 0, window).bytes[3], {}, k2k.blocks, true, 5, false), "");
}

// An unused partition between used ones: the gap in front of partition 2 is measured from
// partition 0's data end; the first unused slot after the last used one takes the rest.
TEST(MbbsBch4SetUp, SelectionAroundAnUnusedPartition) {
  const std::vector<Part> parts = {{0, 3, 6}, {0xFFFFFFFFu, 0, 0}, {20, 10, 20}};
  fwtest::SchemeRig rig(scheme_job(kId, k2k, k2k.blocks, {}, mbbs_keys(parts)), k2k);
  rig.build(k2k.blocks, 20);
  std::vector<u32> selected;
  for (u32 b = 0; b < k2k.blocks; ++b)
    if (rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) selected.push_back(b);
  std::vector<u32> want = {0, 1, 2};
  for (u32 b = 20; b < 30; ++b) want.push_back(b);
  want.push_back(126);
  want.push_back(127);
  EXPECT_EQ(selected, want);
  EXPECT_EQ(scheme(rig).m_dwPartitionGap[2], 17u);
  EXPECT_EQ(scheme(rig).m_dwPartitionGap[3], 98u);
}

struct Refusal {
  const char* name;
  const Geometry* g;
  Features keys;
  u32 code;
  std::string message;
};

class MbbsBch4Refusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(MbbsBch4Refusal, AtSetUp) {
  const Refusal& c = GetParam();
  fwtest::SchemeRig rig(scheme_job(kId, *c.g, c.g->blocks, {}, c.keys), *c.g);
  const auto e = fwtest::host_error_of([&] { rig.build(c.g->blocks, 20); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->message, c.message);
  EXPECT_EQ(e->file, "BBMgr_MBBS_MPF_BCH4");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MbbsBch4Refusal,
    ::testing::Values(
        Refusal{"SmallPage", &fixtures::kSmall512, mbbs_keys(kLayout), 553, "This BBM only support large page device."},
        Refusal{"Overlap", &k2k, mbbs_keys({{0, 3, 6}, {0xFFFFFFFFu, 0, 0}, {5, 4, 10}}), 553, "Partition overlap."},
        Refusal{"TooSmall", &k2k, mbbs_keys({{0, 3, 6}, {6, 11, 10}}), 553, "Partition size too small for data."},
        Refusal{"BootPartitionAboveFifteen", &k2k, mbbs_keys(kLayout, {{"ALG_MBBS: BBS 0 partition", 16u}}), 552,
                "ALG_MBBS: BBS 0 partition = 16: the boot-loader area ends at a partition of 0 to 15"},
        Refusal{"GroupZero", &k2k, mbbs_keys(kLayout, {{"MBBS BCH4: Blocks Group for U-Boot", 0u}}), 553,
                "U-Boot Size must be multiple of Blocks Group."},
        Refusal{"GroupNotDividing", &k2k, mbbs_keys({{0, 4, 6}}), 553, "U-Boot Size must be multiple of Blocks Group."},
        Refusal{"BootBeyondDevice", &k2k, mbbs_keys({{100, 3, 30}}), 553,
                "ALG_MBBS: Partition 0 Size: Start + Size (130) lies beyond the device's 128 blocks"},
        Refusal{"Location", &k2k, mbbs_keys(kLayout, {{"BB-Table location", 128u}}), 553,
                "BB-Table location or reserved block number error."},
        Refusal{"Reserved", &k2k, mbbs_keys(kLayout, {{"BB-Table reserved block number", 1u}}), 553,
                "BB-Table location or reserved block number error."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// Partition 1 may overlap partition 0; an unused slot before a partition is no overlap.
TEST(MbbsBch4SetUp, OverlapsThatAreTaken) {
  for (const auto& parts : {std::vector<Part>{{0, 3, 6}, {3, 4, 10}}, std::vector<Part>{{0, 3, 6}, {0xFFFFFFFFu, 0, 0}, {6, 4, 10}}}) {
    fwtest::SchemeRig rig(scheme_job(kId, k2k, k2k.blocks, {}, mbbs_keys(parts)), k2k);
    EXPECT_FALSE(fwtest::host_error_of([&] { rig.build(k2k.blocks, 20); }));
  }
}

// A boot group without a good block on every socket: the last report's "stop" is the answer.
TEST(MbbsBch4Failure, HostsStop) {
  const std::vector<u32> group = {3, 4, 5};
  const auto line = [](int host) { return "Not enough blocks in partition 0 on SKT " + std::to_string(host) + " \n"; };
  expect_power_up(scheme_job(kId, k2k, k2k.blocks, {group, group, group, group}, mbbs_keys(kLayout)), k2k, k2k.blocks, true,
                  {line(4), line(3), line(2), line(1)}, {read_fail(0), read_fail(1), read_fail(2), read_fail(3)});
}

}  // namespace

namespace {

// Each host allocation of the set-up refused in turn: the maps', bad flags' and table
// pages' raise 553 "Out of memory", and nothing is left behind (the rig's end checks).
TEST(MbbsBch4SetUp, OutOfMemory) {
  u32 out_of_memory = 0;
  for (u32 nth = 1; nth <= 24; ++nth) {
    fwtest::SchemeRig rig(scheme_job(kId, k2k, k2k.blocks, {}, mbbs_keys(kLayout)), k2k);
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(k2k.blocks, 20);
    BadBlockMgr* m = BadBlockMgr::Construct(&p, nullptr);
    rig.host().fail_allocation(rig.host().memory().allocations + nth);
    const auto e = fwtest::host_error_of([&] { m->Initialize(); });
    m->DeleteObj();
    if (e && e->code == 553 && e->message == "Out of memory" && e->file == "BBMgr_MBBS_MPF_BCH4") ++out_of_memory;
  }
  EXPECT_EQ(out_of_memory, 16u);  // four maps, then per socket its flags and two pages
}

}  // namespace
