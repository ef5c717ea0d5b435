// Skip MPF ZQMR (237): the list and status pages of the worked examples read with the test's
// reader (CRC-16 and BCH bytes from the test's own encoders), block 0's place and selection,
// the refusals, the list that outgrows its page, and the host's "stop".
#include <algorithm>
#include <string>
#include <vector>

#include "BBMgr_Skip_MPF_ZQMR.h"
#include "code_refs.h"
#include "table_partition_pages.h"
#include "table_rig.h"

namespace {

using namespace tabletest;
using codetest::hex;
using codetest::to_hex;

constexpr u32 kId = 237;
const Geometry& k2k = fixtures::kSmall2k;  // 8-bit, 2048 + 64, 64 pages, 128 blocks

struct Part {
  u32 start;
  u32 end;
  u32 length;
};

Features zqmr_keys(std::vector<Part> parts) {
  Features f;
  parts.resize(16, Part{0xFFFFFFFFu, 0, 0});
  for (u32 p = 0; p < 16; ++p) {
    const std::string n = "QMP Partition " + std::to_string(p + 1);
    f[n + " Start"] = parts[p].start;
    f[n + " End"] = parts[p].end;
    f[n + " Length"] = parts[p].length;
    f[n + " Attribute"] = 0u;
  }
  return f;
}

Geometry with_blocks(const Geometry& g, u32 blocks) {
  Geometry out = g;
  out.blocks = blocks;
  return out;
}

// A socket without bad blocks and one with bad blocks 0x123 and 0x4567: the worked pages.
TEST(ZqmrPages, WorkedListAndStatusPages) {
  const Geometry g = with_blocks(k2k, 0x5000);
  const BadSets bad = {std::vector<u32>{}, {0x123, 0x4567}, {}, {}};
  fwtest::SchemeRig rig(scheme_job(kId, g, 16, bad, zqmr_keys({{1, 0x4F00, 0x4000}})), g);
  BadBlockMgr* m = rig.build(16, 20);
  EXPECT_FALSE(rig.power_up());
  std::vector<u8> none;
  const PageData list = page_data(*m, 0, 0, none);
  const PageData status = page_data(*m, 0, 3, none);
  ASSERT_EQ(list.mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (u32 p = 1; p < 3; ++p) EXPECT_EQ(page_data(*m, 0, p, none).bytes, list.bytes) << p;
  const std::vector<u8>& empty = list.bytes[0];
  EXPECT_EQ(to_hex(slice(empty, 0, 9)), to_hex(hex("BA DD B1 0C 00 00 34 F7 FF")));
  EXPECT_TRUE(std::all_of(empty.begin() + 8, empty.begin() + 2048, [](u8 v) { return v == 0xFF; }));
  // Sectors 1 to 3 are FF throughout: their checks are the worked one.
  EXPECT_EQ(to_hex(slice(empty, 2048 + 18, 13)), to_hex(hex("10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A")));
  EXPECT_EQ(to_hex(slice(list.bytes[1], 0, 10)), to_hex(hex("BA DD B1 0C 00 02 01 23 45 67")));
  EXPECT_EQ(tablepages::zqmr_read(list.bytes[1], {0x123, 0x4567}, false, false), "");
  const std::vector<u8>& st = status.bytes[0];
  EXPECT_EQ(to_hex(slice(st, 0, 17)), to_hex(hex("53 54 41 54 00 00 00 01 00 01 00 00 00 00 00 00 FF")));
  EXPECT_EQ(to_hex(slice(st, 1265, 6)), to_hex(hex("FF 00 00 00 00 FF")));
  for (int d = 0; d < 4; ++d) {
    const std::vector<u32>& l = bad[static_cast<std::size_t>(d)];
    EXPECT_EQ(tablepages::zqmr_read(list.bytes[static_cast<std::size_t>(d)], l, false, false), "") << d;
    EXPECT_EQ(tablepages::zqmr_read(status.bytes[static_cast<std::size_t>(d)], l, true, false), "") << d;
  }
  std::vector<u8> window(g.page_bytes(), 0x5A);
  EXPECT_EQ(page_data(*m, 0, 4, window).mode, BadBlockMgr::DATA_MODE_COMMON);
}

// On a 16-bit device the pages are stored with their byte pairs exchanged.
TEST(ZqmrPages, SixteenBitPagesSwapped) {
  const Geometry& g = fixtures::kX16Mid;
  fwtest::SchemeRig rig(scheme_job(kId, g, 16, {std::vector<u32>{9}, {}, {}, {}}, zqmr_keys({{1, 100, 90}})), g);
  BadBlockMgr* m = rig.build(16, 20);
  EXPECT_FALSE(rig.power_up());
  std::vector<u8> none;
  const PageData list = page_data(*m, 0, 1, none);
  EXPECT_EQ(to_hex(slice(list.bytes[0], 0, 8)), to_hex(hex("DD BA 0C B1 01 00 09 00")));
  EXPECT_EQ(tablepages::zqmr_read(list.bytes[0], {9}, false, true), "");
  EXPECT_EQ(tablepages::zqmr_read(page_data(*m, 0, 3, none).bytes[2], {}, true, true), "");
}

// Block 0, in no partition, stays on block 0 and is programmed with the data blocks only.
TEST(ZqmrSetUp, BlockZeroAndSelection) {
  fwtest::SchemeRig rig(scheme_job(kId, k2k, 16, {}, zqmr_keys({{4, 20, 10}, {30, 60, 5}})), k2k);
  BadBlockMgr* m = rig.build(16, 20);
  EXPECT_FALSE(rig.power_up());
  u32 phys[4];
  m->BlockNumTranslate(0, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(4, 0));
  m->BlockNumTranslate(1, phys);
  EXPECT_EQ(phys[0], 0xFFFFFFFFu);
  std::vector<u32> selected;
  for (u32 b = 0; b < k2k.blocks; ++b)
    if (rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b)) selected.push_back(b);
  std::vector<u32> want = {0};
  for (u32 b = 4; b < 14; ++b) want.push_back(b);
  for (u32 b = 30; b < 35; ++b) want.push_back(b);
  EXPECT_EQ(selected, want);
}

struct Refusal {
  const char* name;
  const Geometry* g;
  std::function<void(sim::Job&)> edit;
  u32 code;
  std::string message;
};

class ZqmrRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ZqmrRefusal, AtSetUp) {
  const Refusal& c = GetParam();
  sim::Job job = scheme_job(kId, *c.g, 16, {}, zqmr_keys({{1, 100, 90}}));
  if (c.edit) c.edit(job);
  fwtest::SchemeRig rig(job, *c.g);
  const auto e = fwtest::host_error_of([&] { rig.build(16, 20); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, c.code);
  EXPECT_EQ(e->message, c.message);
  EXPECT_EQ(e->file, "BBMgr_Skip_MPF_ZQMR");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZqmrRefusal,
    ::testing::Values(
        Refusal{"SmallPages", &fixtures::kSmall512, {}, 552, "List and status pages need pages of 2048 + 64 bytes (this one: 512 + 16)"},
        Refusal{"BuildPages", &fixtures::kBuild256, {}, 552, "List and status pages need pages of 2048 + 64 bytes (this one: 4096 + 128)"},
        Refusal{"MissingAttribute", &k2k, [](sim::Job& j) { j.special_features.erase("QMP Partition 5 Attribute"); }, 553,
                "Missing parameter: QMP Partition 5 Attribute"},
        Refusal{"SmallWorkSpace", &k2k, [](sim::Job& j) { j.work_space = 0x41FF; }, 545,
                "Work Space not large enough, check Database !!!"},
        Refusal{"EndBeyondDevice", &k2k, [](sim::Job& j) { j.special_features["QMP Partition 1 End"] = 129u; }, 553,
                "Partition End Address exceeds device size."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// Each host allocation of the set-up refused in turn: the maps' raise 553 "Out of memory",
// and nothing is left behind (the rig's end checks).
TEST(ZqmrSetUp, OutOfMemory) {
  u32 out_of_memory = 0;
  for (u32 nth = 1; nth <= 12; ++nth) {
    sim::Job job = scheme_job(kId, k2k, 16, {}, zqmr_keys({{1, 100, 90}}));
    fwtest::SchemeRig rig(job, k2k);
    BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(16, 20);
    BadBlockMgr* m = BadBlockMgr::Construct(&p, nullptr);
    rig.host().fail_allocation(rig.host().memory().allocations + nth);
    const auto e = fwtest::host_error_of([&] { m->Initialize(); });
    m->DeleteObj();
    if (e && e->code == 553 && e->message == "Out of memory" && e->file == "BBMgr_Skip_MPF_ZQMR") ++out_of_memory;
  }
  EXPECT_EQ(out_of_memory, 4u);  // one per socket's map
}

// A list longer than the page holds fails its socket with a line of its own; the pages
// hold the first 1,020 entries.
TEST(ZqmrFailure, ListLongerThanItsPage) {
  const Geometry& g = fixtures::kSmall2k2048;
  std::vector<u32> many;
  for (u32 b = 1001; b <= 2021; ++b) many.push_back(b);
  const sim::Job job = scheme_job(kId, g, 16, {many, {}, {}, {}}, zqmr_keys({{1, 2040, 100}}));
  schemepages::expect_power_up(job, g, 16, false, {"Bad block list of 1021 blocks exceeds the list page (1020) on DUT4 \n"},
                               {read_fail(0)}, 1100);
}

// A short partition fails its socket; when the last socket fails, the host's "stop" is the
// power-up's answer.
TEST(ZqmrFailure, ShortPartitionAndTheHostsStop) {
  const Features keys = zqmr_keys({{1, 10, 9}});
  const std::vector<u32> two = {3, 4};
  const auto line = [](int host) { return "Not enough blocks in partition 0 on DUT" + std::to_string(host) + " \n"; };
  expect_power_up(scheme_job(kId, k2k, 16, {two, {}, {}, {}}, keys), k2k, 16, false, {line(4)}, {read_fail(0)});
  expect_power_up(scheme_job(kId, k2k, 16, {two, two, two, two}, keys), k2k, 16, true, {line(4), line(3), line(2), line(1)},
                  {read_fail(0), read_fail(1), read_fail(2), read_fail(3)});
}

TEST(ZqmrCrc, WorkedValue) {
  const u8 head[6] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
  EXPECT_EQ(BBMgr_MPF_ZMQR::Crc16(head, 6), 0xF734);
  EXPECT_EQ(tablepages::zqmr_crc16(head, 6), 0xF734);
}

}  // namespace
