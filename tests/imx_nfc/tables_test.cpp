// The table pages on the devices and their read-back: whole jobs whose bad blocks reach the
// top blocks, decoded from every socket's device with the readers of imx_nfc_device.h; a
// second power-up that finds the lists in the tables; a fresh device beside reprogrammed
// ones; a table that marks its own block bad, at each detail level.
#include <cctype>
#include <string>
#include <vector>

#include "gbbm_job.h"
#include "imx_rig.h"

namespace {

using namespace imxnfctest;
using fwtest::SchemeRig;

struct DeviceCase {
  const Scheme* scheme;
  const Geometry* g;
};

std::string case_name(const DeviceCase& c) {
  std::string n = std::string(c.scheme->label) + "_" + std::string(c.g->name);
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class DeviceTables : public ::testing::TestWithParam<DeviceCase> {};

// Per socket: no bad block; the last block bad (both tables move down one); the top two bad
// with a bad data block (both move down two, the data skips it); bad blocks in the table
// partition below the tables and in the second partition. Every socket's main and mirror
// pages hold its own list, with the check bytes of the test's encoder; the rest of the
// table blocks and the data land where the maps say.
TEST_P(DeviceTables, EverySocketCarriesItsOwnTables) {
  const DeviceCase& c = GetParam();
  const Geometry& g = *c.g;
  const u32 top = g.blocks - 1;
  const BadSets bad = {std::vector<u32>{}, {top}, {3, top - 1, top}, {8, top - 5}};
  const std::array<u32, 4> main = {top, top - 1, top - 2, top};
  Features keys = partition_keys(usual_parts(g.blocks));
  keys["Bad block handling type"] = c.scheme->id;
  gbbmtest::DeviceJob job(g, g.blocks, keys, bad);
  const std::array<int, 3> results = job.run();
  EXPECT_EQ(results, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(job.host().failed_duts(), 0);
  const imxtest::PageForm form = form_of(*c.scheme, g);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u32>& list = bad[static_cast<std::size_t>(d)];
    for (bool mirror : {false, true}) {
      const u32 at = main[static_cast<std::size_t>(d)] - (mirror ? 1 : 0);
      const imxtest::Decoded got = imxtest::decode_page(form, job.page(d, at, 0), mirror);
      EXPECT_EQ(got.error, "") << (mirror ? "mirror" : "main") << " in block " << at;
      EXPECT_EQ(got.bad, list) << (mirror ? "mirror" : "main") << " in block " << at;
      // The other pages of a table block carry the image block's pages (the i.MX25 form
      // leaves them blank).
      const u32 image_block = top - (mirror ? 1 : 0);
      const std::span<const u8> p1 = job.page(d, at, 1);
      EXPECT_EQ(std::vector<u8>(p1.begin(), p1.end()),
                c.scheme->four_top ? std::vector<u8>(g.page_bytes(), 0xFF) : job.image_view(image_block, 1));
    }
    // Partition 1's data on the good blocks from block 1 on.
    u32 at = 1;
    for (u32 k = 1; k <= 3; ++k, ++at) {
      while (std::find(list.begin(), list.end(), at) != list.end()) ++at;
      const std::span<const u8> p = job.page(d, at, 0);
      EXPECT_EQ(std::vector<u8>(p.begin(), p.end()), job.image_view(k, 0)) << "image block " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Imx, DeviceTables,
                         ::testing::Values(DeviceCase{&k220, &fixtures::kSmall2k}, DeviceCase{&k220, &fixtures::kX16Mid},
                                           DeviceCase{&k220, &fixtures::kBuild256}, DeviceCase{&k234, &fixtures::kSmall2k},
                                           DeviceCase{&k234, &fixtures::kX16Mid}, DeviceCase{&k234, &fixtures::kBuild256},
                                           DeviceCase{&k252, &fixtures::kSmall2k}, DeviceCase{&k252, &fixtures::kX16Mid},
                                           DeviceCase{&k252, &fixtures::kBuild256}),
                         [](const auto& info) { return case_name(info.param); });

// Lines of the event log from index `from` on that begin with `prefix`.
std::vector<std::string> lines_from(const sim::SimHost& host, std::size_t from, const std::string& prefix) {
  std::vector<std::string> out;
  const auto& log = host.event_log();
  for (std::size_t i = from; i < log.size(); ++i)
    if (log[i].rfind(prefix, 0) == 0) out.push_back(log[i]);
  return out;
}

// With "bad block detection" 2 the first power-up of fresh devices finds no table and
// falls back to the marks; after programming, the second power-up takes every socket's
// list from its table (found below the top on the sockets whose top blocks are bad).
TEST(ReadBack, ASecondPowerUpFindsTheSameListsInTheTables) {
  const Geometry& g = fixtures::kSmall2k;
  const u32 top = g.blocks - 1;
  const BadSets bad = {std::vector<u32>{}, {top}, {3, top - 1, top}, {8, top - 5}};
  Features keys = partition_keys(usual_parts(g.blocks));
  keys["Bad block handling type"] = 220u;
  gbbmtest::DeviceJob job(g, g.blocks, keys, bad, {.extra = {{"bad block detection", 2u}}});
  job.ops().power_up();
  const std::vector<std::string> first = lines_from(job.host(), 0, "Skt");
  EXPECT_EQ(lines_from(job.host(), 0, "Use BBMARK_DEFAULT BB mark style As error met").size(), 1u);
  EXPECT_EQ(job.ops().erase(), 0);
  EXPECT_EQ(job.ops().program(), 0);
  job.ops().power_down();
  const std::size_t mark = job.host().event_log().size();
  job.ops().power_up();
  EXPECT_EQ(lines_from(job.host(), mark, "Skt"), first);
  EXPECT_EQ(lines_from(job.host(), mark, "Use BBMARK_DEFAULT").size(), 0u);
  EXPECT_EQ(lines_from(job.host(), mark, "BB-Signature found in device: ").size(), 4u);
  EXPECT_EQ(job.host().failed_duts(), 0);
  job.ops().power_down();
}

// The direct drive of one scheme on a geometry with the usual layout.
struct Direct {
  Direct(const Scheme& s, const Geometry& geo, Features extra = {}, const BadSets& bad = {})
      : g(geo), scheme(s), rig(job_with(s, geo, std::move(extra), bad), geo) {
    m = rig.build(g.blocks, 10);
  }
  static sim::Job job_with(const Scheme& s, const Geometry& g, Features extra, const BadSets& bad) {
    Features keys = partition_keys(usual_parts(g.blocks));
    for (auto& [k, v] : extra) keys[k] = v;
    return job_of(g, s.id, keys, bad);
  }
  std::vector<u8> table_page(const std::vector<u32>& list) const {
    return imxtest::table_page(form_of(scheme, g), list, false);
  }
  Geometry g;
  const Scheme& scheme;
  SchemeRig rig;
  BadBlockMgr* m = nullptr;
};

class ReadBackOf : public ::testing::TestWithParam<const Scheme*> {};

// Every socket's table in the last block: the lists come from the tables. Then the same
// object meets a fresh device in socket 3, which held a table device before: that socket
// fails as mixed, and its blocks are not taken as good.
TEST_P(ReadBackOf, AFreshDeviceBesideReprogrammedOnesFails) {
  Direct d(*GetParam(), fixtures::kSmall2k);
  const u32 top = d.g.blocks - 1;
  const BadSets lists = {std::vector<u32>{5}, {9, 40}, {}, {2}};
  std::vector<u8> table;
  const auto page_of = [&](bool fresh3) {
    return [&, fresh3](int s, u32 blk) {
      if (blk != top || (fresh3 && s == 3)) return std::vector<u8>(d.g.page_bytes(), 0xFF);
      return d.table_page(lists[static_cast<std::size_t>(s)]);
    };
  };
  ASSERT_TRUE(table_read(*d.m, d.g, page_of(false), table));
  for (int s = 0; s < 4; ++s)
    for (u32 b : lists[static_cast<std::size_t>(s)]) EXPECT_EQ(table[b] >> s & 1, 1) << "block " << b << " DUT " << s;
  EXPECT_EQ(std::count_if(table.begin(), table.end(), [](u8 v) { return v != 0; }), 4);
  EXPECT_TRUE(d.rig.host().socket_fails().empty());

  ASSERT_TRUE(table_read(*d.m, d.g, page_of(true), table));
  const auto& fails = d.rig.host().socket_fails();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_TRUE(sim::test::same_fail(fails[0], {AlgorithmTypes::DEV_OP_READ, 0x08, 0x4242, 1}));
  EXPECT_TRUE(has_line(d.rig.host(), "Fresh and Reprogram devices are mixed 3"));
  EXPECT_EQ(table[2] & 0x08, 0);
}

// Fresh devices everywhere: no table is found, and the engine gets no list from the scheme.
TEST_P(ReadBackOf, FreshDevicesGiveNoTable) {
  Direct d(*GetParam(), fixtures::kX16Mid);
  std::vector<u8> table;
  EXPECT_FALSE(table_read(*d.m, d.g, [&](int, u32) { return std::vector<u8>(d.g.page_bytes(), 0xFF); }, table));
  EXPECT_TRUE(d.rig.host().socket_fails().empty());
}

// Only the main pattern counts: a mirror page alone is no table.
TEST_P(ReadBackOf, AMirrorAloneIsNoTable) {
  Direct d(*GetParam(), fixtures::kSmall2k);
  const u32 top = d.g.blocks - 1;
  std::vector<u8> table;
  const auto mirror = imxtest::table_page(form_of(*GetParam(), d.g), {7}, true);
  EXPECT_FALSE(table_read(*d.m, d.g, [&](int, u32 blk) { return blk == top - 1 ? mirror : std::vector<u8>(d.g.page_bytes(), 0xFF); },
                          table));
}

INSTANTIATE_TEST_SUITE_P(Imx, ReadBackOf, ::testing::Values(&k220, &k234, &k252), [](const auto& info) { return std::string(info.param->label); });

struct LevelCase {
  const char* label;
  bool level_set;
  u32 level;
  bool enables;  // the table block comes back into erase and programme
};

class OwnBlockBad : public ::testing::TestWithParam<LevelCase> {};

// A table that marks its own block bad: that entry is never taken into the list; from
// detail level 1 on (the default) the top block goes back into the erase and programme
// selection with its line, at level 0 nothing happens.
TEST_P(OwnBlockBad, TheSelectionFollowsTheDetailLevel) {
  const LevelCase& c = GetParam();
  Features extra;
  if (c.level_set) extra["Debug Messages in Eventlog"] = c.level;
  Direct d(k220, fixtures::kSmall2k, extra);
  const u32 top = d.g.blocks - 1;
  sim::SimHost& host = d.rig.host();
  host.BlockEnableSet(BLOCK_OP_ERASE, top, false);
  host.BlockEnableSet(BLOCK_OP_PROGRAM, top, false);
  std::vector<u8> table;
  ASSERT_TRUE(table_read(*d.m, d.g, [&](int, u32 blk) {
    return blk == top ? d.table_page({5, top}) : std::vector<u8>(d.g.page_bytes(), 0xFF);
  }, table));
  EXPECT_EQ(table[5], 0x0F);
  EXPECT_EQ(table[top], 0);
  EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_ERASE, top), c.enables);
  EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, top), c.enables);
  EXPECT_EQ(has_line(host, line_of("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", 4,
                                   static_cast<int>(top), 3)),
            c.enables);
}

INSTANTIATE_TEST_SUITE_P(Imx, OwnBlockBad,
                         ::testing::Values(LevelCase{"level0", true, 0, false}, LevelCase{"level1", true, 1, true},
                                           LevelCase{"level2", true, 2, true}, LevelCase{"absent", false, 0, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// The i.MX25 form programs the block read again when its own table marks it bad, whatever
// the detail level: the top block stays as it was.
TEST(OwnBlockBad, TheImx25FormSelectsTheBlockRead) {
  Direct d(k252, fixtures::kSmall2k, {{"Debug Messages in Eventlog", 0u}});
  const u32 top = d.g.blocks - 1;
  sim::SimHost& host = d.rig.host();
  for (u32 b : {top - 1, top}) {
    host.BlockEnableSet(BLOCK_OP_ERASE, b, false);
    host.BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  }
  std::vector<u8> table;
  ASSERT_TRUE(table_read(*d.m, d.g, [&](int, u32 blk) {
    return blk == top - 1 ? d.table_page({top - 1, 9}) : std::vector<u8>(d.g.page_bytes(), 0xFF);
  }, table));
  EXPECT_EQ(table[9], 0x0F);
  EXPECT_EQ(table[top - 1], 0);
  EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_ERASE, top - 1));
  EXPECT_TRUE(host.BlockEnableGet(BLOCK_OP_PROGRAM, top - 1));
  EXPECT_FALSE(host.BlockEnableGet(BLOCK_OP_PROGRAM, top));
}

}  // namespace
