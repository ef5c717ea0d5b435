// The mixed-style partition scheme (156): its keys and layouts, its table pages read with
// the test's reader of the mixed-style layout and RS-10 encoder, the block-0 exchange, whole
// jobs whose tables are read back by the scheme at the next power-up (with spoilt copies and
// bad blocks beyond the first sector), its socket failures and refusals.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "BBMgr_MixedStyleMPF.h"
#include "bbt_rig.h"
#include "code_refs.h"
#include "host_record.h"
#include "ops_rig.h"
#include "scheme_rig.h"
#include "stdnand.h"
#include "two_bit_tables.h"

namespace {

using namespace bbttest;
using codetest::hex;
using codetest::to_hex;

constexpr u32 kMixed = 156;

struct MixedKeys {
  u32 start, end, length;
  std::optional<u32> style = std::nullopt;
  std::optional<u32> attribute = std::nullopt;
  std::optional<u32> max_bb = std::nullopt;
};

Features mixed_keys(const std::vector<MixedKeys>& parts) {
  Features f;
  for (u32 p = 0; p < parts.size(); ++p) {
    const std::string n = "QMP Partition " + std::to_string(p + 1);
    f[n + " Start"] = parts[p].start;
    f[n + " End"] = parts[p].end;
    f[n + " Length"] = parts[p].length;
    if (parts[p].style) f[n + " Style"] = *parts[p].style;
    if (parts[p].attribute) f[n + " Attribute"] = *parts[p].attribute;
    if (parts[p].max_bb) f[n + " maxBB"] = *parts[p].max_bb;
  }
  return f;
}

sim::Job mixed_job(const Geometry& g, const std::vector<MixedKeys>& parts, u32 image_blocks, const BadSets& bad = {},
                   const Features& extra = {}) {
  Features keys = mixed_keys(parts);
  for (const auto& [k, v] : extra) keys[k] = v;
  sim::Job job = scheme_job(kMixed, g, {}, image_blocks, bad, keys);
  // scheme_job lays 16 unused QMP slots: the scheme reads absent keys as unused, so these go.
  for (u32 p = parts.size(); p < 16; ++p) {
    const std::string n = "QMP Partition " + std::to_string(p + 1);
    for (const char* what : {" Start", " End", " Length"}) job.special_features.erase(n + what);
  }
  return job;
}

BBMgr_MixedStyleMPF& mixed(BadBlockMgr* m) { return *dynamic_cast<BBMgr_MixedStyleMPF*>(m); }

// ---- keys ----

struct KeyCase {
  const char* label;
  MixedKeys keys;
  u32 style;
  bool no_padding;
  u32 max_bb;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.label; }

class MixedKeysRead : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MixedKeysRead, StyleNoPaddingAndMaxBB) {
  const KeyCase& c = GetParam();
  const Geometry& g = fixtures::kSmall2k;
  fwtest::SchemeRig rig(mixed_job(g, {c.keys}, g.blocks), g);
  BBMgr_MixedStyleMPF& m = mixed(rig.build(g.blocks, 20));
  EXPECT_EQ(m.m_dwPartitionStyle[0], c.style);
  EXPECT_EQ(m.m_bNoPadding[0], c.no_padding);
  EXPECT_EQ(m.m_dwPartitionMaxBB[0], c.max_bb);
}

INSTANTIATE_TEST_SUITE_P(
    Mixed, MixedKeysRead,
    ::testing::Values(KeyCase{"neither_style_nor_attribute", {10, 29, 15}, 1, false, 5},
                      KeyCase{"attribute_style_2_no_padding_max_5", {10, 29, 15, {}, 0x00050082u}, 2, true, 5},
                      KeyCase{"attribute_style_3_max_computed", {10, 29, 15, {}, 0xFFFF0003u}, 3, false, 18},
                      KeyCase{"attribute_low_byte_ff", {10, 29, 15, {}, 0x0002FFFFu}, 1, false, 2},
                      KeyCase{"style_0_max_computed", {10, 29, 15, 0u}, 0, false, 19},
                      KeyCase{"style_key_and_max_key", {10, 29, 15, 2u, 0x00050083u, 7u}, 2, false, 7},
                      KeyCase{"style_key_unset_takes_the_attribute", {10, 29, 15, 0xFFFFFFFFu, 0x00000000u}, 0, false, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// Partitions 1 (0 to 99, 90 blocks, no padding) and 2 (100 to 199, 90 blocks): partition 2's
// data begin at image block 90, which lands on device block 100.
TEST(MixedLayout, NoPaddingMovesLaterPartitionsDown) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 256);
  fwtest::SchemeRig rig(mixed_job(g, {{0, 99, 90, {}, 0x81u}, {100, 199, 90, 1u}}, 180), g);
  BBMgr_MixedStyleMPF& m = mixed(rig.build(180, 20));
  rig.power_up();
  EXPECT_EQ(m.m_dwDataFileStart[1], 90u);
  for (u32 b : {89u, 90u, 179u}) {
    u32 phys[4] = {};
    m.BlockNumTranslate(b, phys);
    EXPECT_EQ(phys[0], b < 90 ? b : b + 10) << b;
    EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), true) << b;
  }
}

// Style 2 counts down from End: the k-th block below End on the k-th good block below it;
// the partition's first Size - Length image blocks are in no partition, out of the selection
// and without a block, as is everything behind a partition's data.
TEST(MixedLayout, StyleTwoCountsDownFromTheEnd) {
  const Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{}, {29}, {25, 27}, {}}};
  fwtest::SchemeRig rig(mixed_job(g, {{0, 9, 8, 1u}, {20, 29, 6, 2u}}, 30, bad), g);
  BBMgr_MixedStyleMPF& m = mixed(rig.build(30, 20));
  rig.power_up();
  const std::vector<std::array<u32, 4>> want = {
      {24, 23, 22, 24}, {25, 24, 23, 25}, {26, 25, 24, 26}, {27, 26, 26, 27}, {28, 27, 28, 28}, {29, 28, 29, 29}};
  for (u32 k = 0; k < 6; ++k) {
    u32 phys[4] = {};
    m.BlockNumTranslate(24 + k, phys);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(phys[d], want[k][static_cast<std::size_t>(d)]) << "image block " << 24 + k << " DUT " << d;
  }
  for (u32 b : {8u, 15u, 20u, 23u}) {
    EXPECT_FALSE(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) << b;
    u32 phys[4] = {};
    m.BlockNumTranslate(b, phys);
    EXPECT_EQ(phys[0], BadBlockMgr::BB_NO_BLOCK) << b;
  }
}

// During programming (and program-verify) image block 0 and the last table block trade
// places; a separate verify, and a read, make no exchange.
TEST(MixedLayout, BlockZeroExchangeOnlyWhileProgramming) {
  const Geometry& g = fixtures::kSmall2k;
  fwtest::SchemeRig rig(mixed_job(g, {{0, 9, 6, 1u}, {10, 12, 2, 3u}}, 12), g);
  BBMgr_MixedStyleMPF& m = mixed(rig.build(12, 20));
  rig.power_up();
  EXPECT_EQ(m.m_dwBBMapBlock, 11u);
  for (auto [op, exchanged] : {std::pair{AlgorithmTypes::DEV_OP_PROGRAM, true}, std::pair{AlgorithmTypes::DEV_OP_PROG_VERIFY, true},
                               std::pair{AlgorithmTypes::DEV_OP_VERIFY, false}, std::pair{AlgorithmTypes::DEV_OP_READ, false}}) {
    rig.host().set_current_op(op);
    u32 zero[4] = {}, table[4] = {};
    m.BlockNumTranslate(0, zero);
    m.BlockNumTranslate(11, table);
    EXPECT_EQ(zero[0], exchanged ? 11u : 0u) << op;
    EXPECT_EQ(table[0], exchanged ? 0u : 11u) << op;
  }
}

// ---- table pages ----

// 2,048 blocks, 2,048-byte main areas: one page per copy; sector 0 holds the pairs of all
// blocks, sectors 1 to 3 FF data, each with its own check bytes; blocks 5 and 6 bad give
// table byte 1 = C3; the copy on the device's last block carries "Bbt0", the others "1tbB".
TEST(MixedTable, WorkedPageOfTwoThousandBlocks) {
  const Geometry g = with_blocks(fixtures::kSmall2k, 2048);
  const BadSets bad = {{{5, 6}, {}, {}, {}}};
  fwtest::SchemeRig rig(mixed_job(g, {{1, 2045, 2000, 1u}, {2046, 2047, 2, 3u, {}, 1u}}, g.blocks, bad), g);
  BBMgr_MixedStyleMPF& m = mixed(rig.build(g.blocks, 20));
  rig.power_up();
  EXPECT_EQ(m.m_BBTablepagesPerBlock, 1u);
  std::vector<u8> window(g.page_bytes(), 0x5A);
  const PageData last = page_data(m, 2047, 0, window);
  const PageData below = page_data(m, 2046, 0, window);
  const std::vector<u8>& p = last.bytes[0];
  EXPECT_EQ(p[1], 0xC3);
  EXPECT_EQ(to_hex(slice(p, 518, 10)), to_hex(hex("C2 DB A4 94 E4 8D CD 82 B9 BC")));
  for (u32 k = 1; k < 4; ++k) EXPECT_EQ(to_hex(slice(p, 528 * k + 518, 10)), to_hex(hex("3F 27 56 F5 29 D8 61 D9 9D 14"))) << k;
  EXPECT_EQ(slice(p, 514, 4), slice(std::vector<u8>{'B', 'b', 't', '0'}, 0, 4));
  EXPECT_EQ(slice(below.bytes[0], 514, 4), slice(std::vector<u8>{'1', 't', 'b', 'B'}, 0, 4));
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(twobit::mixed_read(g, last.bytes[static_cast<std::size_t>(d)], window, bad[static_cast<std::size_t>(d)], 0, true), "")
        << "DUT " << d;
    EXPECT_EQ(twobit::mixed_read(g, below.bytes[static_cast<std::size_t>(d)], window, bad[static_cast<std::size_t>(d)], 0, false), "")
        << "DUT " << d;
  }
}

// ---- whole jobs read back ----

// Partition 1 skipped (0 to 19), the table partition (20, 21, one bad block allowed), the
// rest skipped; 2,304 blocks, so that blocks from 2,048 on are in sector 1 of the table
// pages. DUT 1's bad table block holds no copy; DUT 2's bad blocks straddle the sectors.
const Geometry kBig = with_blocks(fixtures::kSmall2k, 2304);
const std::vector<MixedKeys> kJobParts = {{0, 19, 16, 1u}, {20, 21, 2, 3u, {}, 1u}, {22, 2303, 2, 1u}};
const BadSets kJobBad = {{{3, 2100}, {21}, {2047, 2048, 2303}, {}}};

struct ReadBack {
  const char* label;
  std::vector<sim::SocketFaults::BitFlip> flips;  // on DUT index flip_dut's reads
  int flip_dut;
  u32 detection;
  bool falls_back;  // the table of a socket is lost: the engine's own scan
};

void PrintTo(const ReadBack& c, std::ostream* os) { *os << c.label; }

class MixedReadBack : public ::testing::TestWithParam<ReadBack> {};

// Program, then the power-down's re-check and a second power-up read the tables back from
// the copies: the same lists, also with a spoilt copy on a socket (the other copy holds);
// with every copy of a socket spoilt the engine's own scan takes over ("bad block
// detection" 2, which also lets the blank devices' first power-up scan the marks).
TEST_P(MixedReadBack, SameListsFromTheCopies) {
  const ReadBack& c = GetParam();
  fixtures::apply_records(kBig);
  sim::Job job = mixed_job(kBig, kJobParts, 24, kJobBad, {{"bad block detection", c.detection}});
  if (c.flip_dut >= 0) job.socket(c.flip_dut).faults.read_bit_flips = c.flips;
  opstest::OpsRig r(job);
  sim::SimHost& host = r.host();
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  ASSERT_EQ(host.socket_fails().size(), 0u) << opstest::fails_text(host.socket_fails());
  EXPECT_EQ(scheme_lists(r), kJobBad);
  // The blank devices' power-up found no table and scanned the marks.
  const std::size_t lines = host.event_log().size();
  const auto logged = [&](const char* text) {
    return std::any_of(host.event_log().begin() + static_cast<std::ptrdiff_t>(lines), host.event_log().end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  // The copies as the devices hold them (the reads' bit flips are not stored).
  const sim::NandGeometry ng = fixtures::nand_geometry(kBig);
  for (int d = 0; d < 4; ++d) {
    for (u32 copy : {20u, 21u}) {
      if (listed(kJobBad[static_cast<std::size_t>(d)], copy)) continue;
      EXPECT_EQ(twobit::mixed_read(kBig, r.board().socket(d)->device_page(copy, 0), sim::test::image_page(host.image(), ng, copy, 0),
                                   kJobBad[static_cast<std::size_t>(d)], 0, false),
                "")
          << "DUT " << d << " copy " << copy;
    }
  }
  r.power_down();
  EXPECT_EQ(logged("Use BBMARK_DEFAULT BB mark style As error met"), c.falls_back);
  EXPECT_FALSE(logged("Inconsistent Bad Block Info"));
  EXPECT_EQ(host.socket_fails().size(), 0u) << opstest::fails_text(host.socket_fails());
  r.power_up();
  EXPECT_EQ(scheme_lists(r), kJobBad);
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(
    Mixed, MixedReadBack,
    ::testing::Values(ReadBack{"intact", {}, -1, 2, false},
                      ReadBack{"one_copy_check_byte", {{20, 0, 520, 0x01}}, 0, 2, false},
                      ReadBack{"one_copy_signature", {{21, 0, 515, 0x10}}, 3, 2, false},
                      ReadBack{"sector_one_check_byte", {{21, 0, 528 + 520, 0x80}}, 2, 2, false},
                      ReadBack{"every_copy_falls_back", {{20, 0, 514, 0x01}, {21, 0, 522, 0x04}}, 3, 2, true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- failures ----

struct FailCase {
  const char* label;
  BadSets bad;
  bool stop_on_fail;
  std::vector<std::string> lines;
  std::vector<sim::SocketFail> reports;
  bool notify;
  std::optional<u32> max_bb0 = std::nullopt;  // partition 0's "maxBB" key
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.label; }

class MixedFailure : public ::testing::TestWithParam<FailCase> {};

// Partitions: skip [1, 9] with 6 data blocks (maxBB 3; maxBB 5 where the case says, which
// the reserve of 3 cannot take), block for block [10, 14] (maxBB 4), the table [15, 16]
// (maxBB 0).
TEST_P(MixedFailure, TooManyBadBlocksInAPartition) {
  const FailCase& c = GetParam();
  const Geometry& g = fixtures::kSmall2k;
  sim::Job job = mixed_job(g, {{1, 9, 6, 1u, {}, c.max_bb0}, {10, 14, 5, 0u}, {15, 16, 2, 3u}}, 17, c.bad);
  job.stop_on_fail = c.stop_on_fail;
  expect_power_up(job, g, 17, c.notify, c.lines, c.reports);
}

INSTANTIATE_TEST_SUITE_P(
    Mixed, MixedFailure,
    ::testing::Values(
        FailCase{"reserves_hold", {{{1, 2, 3}, {10, 11, 12, 13}, {}, {}}}, false, {}, {}, false},
        FailCase{"one_over_the_skip_reserve",
                 {{{}, {2, 4, 6, 8}, {}, {}}},
                 false,
                 {"There are too many bad blocks(4) in partition#0 on DUT3, only #3 BB allowed\n"},
                 {{AlgorithmTypes::DEV_OP_BADBLOCK, 0x2, 0, 1}},
                 false},
        FailCase{"a_bad_table_block_and_a_full_none_partition",
                 {{{16}, {}, {10, 11, 12, 13, 14}, {}}},
                 false,
                 {"There are too many bad blocks(1) in partition#2 on DUT4, only #0 BB allowed\n",
                  "There are too many bad blocks(5) in partition#1 on DUT2, only #4 BB allowed\n"},
                 {{AlgorithmTypes::DEV_OP_BADBLOCK, 0x1, 0, 1}, {AlgorithmTypes::DEV_OP_BADBLOCK, 0x4, 0, 1}},
                 false},
        FailCase{"max_key_beyond_the_reserve",
                 {{{}, {}, {}, {2, 3, 4, 5}}},
                 false,
                 {"Partition#0 cannot hold its data with 4 bad blocks on DUT1\n"},
                 {{AlgorithmTypes::DEV_OP_BADBLOCK, 0x8, 0, 1}},
                 false,
                 5u},
        FailCase{"host_stops",
                 {{{16}, {}, {10, 11, 12, 13, 14}, {}}},
                 true,
                 {"There are too many bad blocks(1) in partition#2 on DUT4, only #0 BB allowed\n"},
                 {{AlgorithmTypes::DEV_OP_BADBLOCK, 0x1, 0, 1}},
                 true}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- refusals ----

struct Refusal {
  const char* label;
  Geometry g;
  std::vector<MixedKeys> parts;
  u32 image_blocks;
  u32 fail_above;  // host allocations above this size are refused (0: none)
  u32 code;
  const char* message;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class MixedRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(MixedRefusal, AtSetUp) {
  const Refusal& c = GetParam();
  fwtest::SchemeRig rig(mixed_job(c.g, c.parts, c.image_blocks), c.g);
  if (c.fail_above != 0) rig.host().fail_allocations_above(c.fail_above);
  const auto e = fwtest::host_error_of([&] { rig.build(c.image_blocks, 20); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->file, "BBMgr_MixedStyleMPF");
  EXPECT_EQ(e->message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Mixed, MixedRefusal,
    ::testing::Values(
        Refusal{"end_beyond_the_device", fixtures::kSmall2k, {{0, 129, 10, 1u}}, 20, 0, 553,
                "Partition End Address exceeds device size."},
        Refusal{"table_partition_ends_on_the_device_size", fixtures::kSmall2k, {{0, 9, 5, 1u}, {120, 128, 2, 2u}}, 128, 0,
                553, "QMP Partition 2 End: the bad block table partition ends beyond the device (128 blocks)"},
        Refusal{"table_copies_beyond_the_partition", fixtures::kSmall2k, {{0, 9, 5, 1u}, {120, 121, 3, 3u}}, 128, 0, 553,
                "QMP Partition 2 Length: the bad block table copies do not fit the partition"},
        Refusal{"image_short_of_the_table", fixtures::kSmall2k, {{0, 9, 5, 1u}, {20, 21, 2, 3u}}, 21, 0, 553,
                "Image blks (21) do not reach the bad block table partition at image blocks 20 to 21"},
        Refusal{"page_buffers", fixtures::kSmall2k, {{0, 9, 5, 1u}}, 20, 1000, 553, "Out of memory"},
        Refusal{"per_block_table", with_blocks(fixtures::kSmall2k, 4096), {{0, 9, 5, 1u}}, 20, 3000, 32,
                "assert failed: m_BadBlockInfo_p"}),
    [](const auto& info) { return std::string(info.param.label); });

// Whether blank checks are disturbed follows each object's own partitions.
TEST(MixedLayout, DisturbBlankCheckPerObject) {
  const Geometry& g = fixtures::kSmall2k;
  for (auto [style, disturbed] : {std::pair{0u, true}, std::pair{1u, false}, std::pair{3u, true}, std::pair{1u, false}}) {
    fwtest::SchemeRig rig(mixed_job(g, {{0, 9, 5, style}}, 20), g);
    BadBlockMgr* m = rig.build(20, 20);
    EXPECT_EQ(m->BBMDisturbBlankCheck(), disturbed) << style;
  }
}

}  // namespace
