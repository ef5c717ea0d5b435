// The partition variant of the QJ skip scheme (244): its partitions' data on each socket's
// good blocks from their Starts with the table copies decoded from the devices, a partition
// short of blocks named by its key number, a host that stops at that report, and the
// refusals of its keys.
#include <gtest/gtest.h>

#include <string>

#include "gbbm_job.h"
#include "qj_bbt_device.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using opstest::Mode;

// Partitions [1, 5] (3 data blocks), [7, 11] (3) and [14, 120] (100), attributes n; `edit`
// changes the keys.
Features keys(const std::function<void(Features&)>& edit = {}) {
  Features f = {{"Bad block handling type", 244u}, {"BB: max allowed", 10u}};
  const u32 parts[3][3] = {{1, 5, 3}, {7, 11, 3}, {14, 120, 100}};
  for (u32 n = 1; n <= 16; ++n) {
    const std::string k = "QMP Partition " + std::to_string(n);
    f[k + " Start"] = n <= 3 ? parts[n - 1][0] : 0xFFFFFFFFu;
    f[k + " End"] = n <= 3 ? parts[n - 1][1] : 0u;
    f[k + " Length"] = n <= 3 ? parts[n - 1][2] : 0u;
    f[k + " Attribute"] = n;
  }
  if (edit) edit(f);
  return f;
}

// DUT 0 has bad blocks 2 and 8; DUT 1 three in partition 2's blocks 7 to 11 (its reserve is
// two): it fails with the partition's key number; DUT 2 the top block; DUT 3 none.
TEST(QjBbtMpf, PartitionsAndCopiesOnTheDevices) {
  const Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{2, 8}, {7, 8, 9}, {127}, {}}};
  DeviceJob job(g, g.blocks, keys(), bad, {.mode = Mode::sm});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  ASSERT_EQ(job.host().socket_fails().size(), 1u);
  EXPECT_EQ(job.host().socket_fails()[0].duts, 0x2);
  EXPECT_TRUE(job.ops().rig().event_log_contains("Not enough blocks in partition 2 on DUT3 \n"));
  for (int d : {0, 2, 3}) {
    const std::vector<u32>& listed = bad[static_cast<std::size_t>(d)];
    EXPECT_EQ(qjtest::decode(g, listed, job.device(d)), "") << "DUT " << d;
    // Each partition's data on the good blocks from its Start; nothing between them.
    for (const auto& [start, length] : {std::pair<u32, u32>{1, 3}, {7, 3}, {14, 100}}) {
      const std::vector<u32> skip = sim::test::skip_map(listed, g.blocks, start + length);
      std::vector<u32> from_start;
      for (u32 b = start; from_start.size() < length; ++b)
        if (std::find(listed.begin(), listed.end(), b) == listed.end()) from_start.push_back(b);
      for (u32 i = 0; i < length; ++i) {
        const auto want = job.image_view(start + i, 1);
        const auto got = job.page(d, from_start[i], 1);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "DUT " << d << " image block " << start + i;
      }
    }
    EXPECT_EQ(opstest::programmed_pages(job.ops().board(), d, 0), 0u) << "DUT " << d;
  }
}

// A host that ends the job at the partition's report ends the power-up.
TEST(QjBbtMpf, HostStopAtThePartitionsReport) {
  const Geometry& g = fixtures::kSmall2k;
  const BadSets bad = {{{}, {7, 8, 9}, {}, {}}};
  DeviceJob job(g, g.blocks, keys(), bad, {.edit = [](sim::Job& j) { j.stop_on_fail = true; }});
  const auto e = opstest::host_error_of([&] { job.ops().power_up(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_EQ(e->message, "unexpected number or position of bad blocks see eventlog");
}

struct KeyCase {
  const char* name;
  std::function<void(Features&)> edit;
  u32 code;
  const char* message;
  bool at_power_up;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class QjBbtMpfKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(QjBbtMpfKeys, AreRefused) {
  const KeyCase& c = GetParam();
  const Geometry& g = fixtures::kSmall2k;
  DeviceJob job(g, g.blocks, keys(c.edit), {});
  opstest::OpsRig& r = job.ops();
  const auto e = opstest::host_error_of([&] { c.at_power_up ? r.power_up() : r.alg().Initialize(); });
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->text(), (sim::HostError{c.code, e->line, "BBMgr_Skip_QJ_BBT_MPF", c.message}.text()));
}

const KeyCase kKeyCases[] = {
    {"attribute_missing", [](Features& f) { f.erase("QMP Partition 5 Attribute"); }, 553,
     "Missing parameter: QMP Partition 5 Attribute", false},
    {"end_beyond_the_device", [](Features& f) { f["QMP Partition 3 End"] = 129u; }, 553,
     "Partition End Address exceeds device size.", false},
    {"start_beyond_the_device", [](Features& f) { f["QMP Partition 4 Start"] = 129u; }, 553,
     "Partition Start Address is invalid value.", false},
    {"length_beyond_the_device", [](Features& f) { f["QMP Partition 3 Length"] = 115u; }, 553,
     "Partition Length is invalid value.", false},
    // An End equal to the device's blocks is refused with the others; one of 0xFFFFFFFF
    // passes the set-up and stops the first map.
    {"end_at_the_device", [](Features& f) { f["QMP Partition 3 End"] = 128u; }, 553,
     "Partition End Address exceeds device size.", false},
    {"end_unbounded", [](Features& f) { f["QMP Partition 3 End"] = 0xFFFFFFFFu; }, 32,
     "assert failed: endPart<m_dev_blocks", true},
};

INSTANTIATE_TEST_SUITE_P(Qj, QjBbtMpfKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
