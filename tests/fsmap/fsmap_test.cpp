// File System style (11) on the simulated programmer: block 0, page 0 of every socket read
// back with a reader written from the map's definition, and through its pairs each bad
// block's image data in its replacement and nothing else of the image in the reserve; the
// worked examples and the byte orders; a map that runs into the spare area and meets the
// engine's mark check; the refusals.
#include <gtest/gtest.h>

#include <cinttypes>
#include <optional>
#include <string>

#include "fsmap_device.h"
#include "gbbm_job.h"
#include "scheme_rig.h"

namespace {

using fixtures::Geometry;
using gbbmtest::BadSets;
using gbbmtest::DeviceJob;
using gbbmtest::Features;
using gbbmtest::with_blocks;
using opstest::Mode;

Features keys(u32 max, Features extra = {}) {
  Features f = {{"Bad block handling type", 11u}, {"BB: max allowed", max}};
  f.insert(extra.begin(), extra.end());
  return f;
}

// What a passing socket's device must hold, read back: the map page, each image block's
// pages on its own block or, for a listed one, on its replacement, and no other good
// reserve block programmed. "" when it does.
std::string socket_mismatch(DeviceJob& job, const Geometry& g, int d, const std::vector<u32>& factory_bad, u32 max,
                            u32 image_blocks) {
  const std::vector<u32> listed = factory_bad.size() > max ? std::vector<u32>(factory_bad.begin(), factory_bad.begin() + max)
                                                           : factory_bad;
  const u32 reserve = g.blocks - max;
  const std::vector<fsmaptest::Pair> pairs = fsmaptest::pairs_of(listed, reserve);
  std::string why = fsmaptest::read_map(g, job.page(d, 0, 0), job.image_view(0, 0), pairs);
  if (!why.empty()) return why;
  std::vector<u32> used;
  for (u32 b = 0; b < image_blocks; ++b) {
    u32 home = b;
    for (const fsmaptest::Pair& p : pairs)
      if (p.bad == b) home = p.replacement;
    used.push_back(home);
    for (u32 page = b == 0 ? 1 : 0; page < g.pages_per_block; ++page) {
      const std::span<const u8> got = job.page(d, home, page);
      const gbbmtest::Bytes want = job.image_view(b, page);
      if (!std::equal(want.begin(), want.end(), got.begin()))
        return "image block " + std::to_string(b) + " page " + std::to_string(page) + " is not on block " +
               std::to_string(home);
    }
  }
  for (u32 b = reserve; b < g.blocks; ++b) {
    if (std::find(used.begin(), used.end(), b) != used.end()) continue;
    if (std::binary_search(factory_bad.begin(), factory_bad.end(), b)) continue;
    if (opstest::programmed_pages(job.ops().board(), d, b) != 0)
      return "reserve block " + std::to_string(b) + " is programmed but replaces no image block";
  }
  return "";
}

// ---- Every socket's device ----

struct DeviceCase {
  const char* name;
  Geometry g;
  bool byte_swap;
  Mode mode;
};

void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

constexpr u32 kMax = 8;
constexpr u32 kImage = 8;

// Per socket: no bad block; two adjacent ones and the reserve's first block; block 0 (the
// framework's failure, then the map builder's); a run of user blocks and the last block.
BadSets device_sets(const Geometry& g) {
  const u32 r = g.blocks - kMax;
  return {{{}, {3, 4, r}, {0, 5}, {1, 2, 6, g.blocks - 1}}};
}

class FsDevices : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(FsDevices, HoldTheMapAndTheImageThroughIt) {
  const DeviceCase& c = GetParam();
  const BadSets bad = device_sets(c.g);
  DeviceJob job(c.g, kImage, keys(kMax), bad, {.byte_swap = c.byte_swap, .mode = c.mode});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  // DUT 2 (host socket 2) is failed twice: by the framework's rule, value 1, then by the
  // map builder, value 0, each right after its line.
  const std::vector<sim::SocketFail>& fails = job.host().socket_fails();
  ASSERT_EQ(fails.size(), 2u) << opstest::fails_text(fails);
  EXPECT_TRUE(sim::test::same_fail(fails[0], {AlgorithmTypes::DEV_OP_READ, 0x4, 0, 1}));
  EXPECT_TRUE(sim::test::same_fail(fails[1], {AlgorithmTypes::DEV_OP_READ, 0x4, 0, 0}));
  const std::vector<std::string>& log = job.host().event_log();
  const auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(at("Block 0 is bad on Skt2"), at("Block 0 for map table is bad on DUT3."));
  EXPECT_LT(at("Block 0 for map table is bad on DUT3."), static_cast<std::ptrdiff_t>(log.size()));
  EXPECT_EQ(opstest::programmed_pages(job.ops().board(), 2, 0), 0u);
  for (int d : {0, 1, 3}) EXPECT_EQ(socket_mismatch(job, c.g, d, bad[d], kMax, kImage), "") << "DUT " << d;
}

const DeviceCase kDeviceCases[] = {
    {"x8_512", fixtures::kSmall512, false, Mode::cpu},
    {"x8_2048", fixtures::kSmall2k, false, Mode::sm},
    {"x16_256w", fixtures::kX16Small, false, Mode::cpu},
    {"x16_256w_swap", fixtures::kX16Small, true, Mode::sm},
    {"x16_1024w", fixtures::kX16Mid, false, Mode::sm},
    {"x16_1024w_swap", fixtures::kX16Mid, true, Mode::cpu},
    {"build_device", fixtures::kBuild256, false, Mode::sm},
    {"build_device_swap", fixtures::kBuild256, true, Mode::cpu},
};

INSTANTIATE_TEST_SUITE_P(Fsmap, FsDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The worked examples and the byte orders ----

// A reserve of 24 blocks on 1,024: it starts at block 1000. DUT 0 has bad blocks 5 and 9;
// DUT 1 has block 1000 bad too, which takes a pair of its own after theirs.
struct ExampleCase {
  const char* name;
  Geometry g;
  bool byte_swap;
  gbbmtest::Bytes dut0;  // map page bytes 8 to 19 as the device holds them
  gbbmtest::Bytes dut1;
};

void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.name; }

class FsExamples : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(FsExamples, MapPageBytes) {
  const ExampleCase& c = GetParam();
  const BadSets bad = {{{5, 9}, {5, 9, 1000}, {}, {}}};
  DeviceJob job(c.g, 12, keys(24), bad, {.byte_swap = c.byte_swap, .mode = Mode::sm});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  for (int d = 0; d < 2; ++d) {
    const std::span<const u8> page = job.page(d, 0, 0);
    const gbbmtest::Bytes& want = d == 0 ? c.dut0 : c.dut1;
    EXPECT_EQ(gbbmtest::Bytes(page.begin() + 8, page.begin() + 8 + static_cast<std::ptrdiff_t>(want.size())), want)
        << "DUT " << d;
    EXPECT_EQ(socket_mismatch(job, c.g, d, bad[d], 24, 12), "") << "DUT " << d;
  }
}

// (5, 1000), (9, 1001), then the filler; with block 1000 bad: (5, 1001), (9, 1002), (1000, 1003).
const ExampleCase kExampleCases[] = {
    {"x8", with_blocks(fixtures::kSmall512, 1024), false,
     {0x05, 0x00, 0xE8, 0x03, 0x09, 0x00, 0xE9, 0x03, 0xFF, 0xFF, 0xFF, 0xFF},
     {0x05, 0x00, 0xE9, 0x03, 0x09, 0x00, 0xEA, 0x03, 0xE8, 0x03, 0xEB, 0x03}},
    {"x16", with_blocks(fixtures::kX16Small, 1024), false,
     {0x00, 0x05, 0x03, 0xE8, 0x00, 0x09, 0x03, 0xE9, 0xFF, 0xFF, 0xFF, 0xFF},
     {0x00, 0x05, 0x03, 0xE9, 0x00, 0x09, 0x03, 0xEA, 0x03, 0xE8, 0x03, 0xEB}},
    // The host stores image words low byte first and the programmer exchanges the bytes of
    // every word: the scheme lays the map low byte first, and the device holds the same words.
    {"x16_swap", with_blocks(fixtures::kX16Small, 1024), true,
     {0x00, 0x05, 0x03, 0xE8, 0x00, 0x09, 0x03, 0xE9, 0xFF, 0xFF, 0xFF, 0xFF},
     {0x00, 0x05, 0x03, 0xE9, 0x00, 0x09, 0x03, 0xEA, 0x03, 0xE8, 0x03, 0xEB}},
};

INSTANTIATE_TEST_SUITE_P(Fsmap, FsExamples, ::testing::ValuesIn(kExampleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A map that reaches the spare area ----

// 512 + 16 bytes hold 130 pairs; from the 127th on they cover spare bytes, the engine's mark
// column of block 0 among them. A socket of 128 bad blocks puts block numbers there.
BadSets spare_reaching_sets() {
  BadSets bad;
  for (u32 b = 1; b <= 128; ++b) bad[1].push_back(b + 3);
  bad[2] = {7};
  return bad;
}

TEST(FsSpareArea, MapPageWithAMarkIsRefusedBeforeBlockZeroIsProgrammed) {
  const Geometry& g = fixtures::kSmall512x1024;
  DeviceJob job(g, 4, keys(130), spare_reaching_sets(), {.mode = Mode::cpu});
  opstest::OpsRig& r = job.ops();
  r.power_up();
  ASSERT_EQ(r.erase(), 0);
  const auto e = opstest::host_error_of([&] { r.program(); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 553u);
  EXPECT_TRUE(r.rig().event_log_contains("Datafile has invalid bad block mark: blk=0, page=0"));
  for (int d = 0; d < 4; ++d) EXPECT_EQ(opstest::programmed_pages(r.board(), d, 0), 0u) << "DUT " << d;
  r.power_down();
}

TEST(FsSpareArea, WithoutTheImageMarkCheckThePairsRunIntoTheSpareArea) {
  const Geometry& g = fixtures::kSmall512x1024;
  const BadSets bad = spare_reaching_sets();
  DeviceJob job(g, 4, keys(130, {{"Check BB Marker In DataFile", 0u}}), bad, {.mode = Mode::sm});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  for (int d = 0; d < 4; ++d) EXPECT_EQ(socket_mismatch(job, g, d, bad[d], 130, 4), "") << "DUT " << d;
  // The 128th pair ends at byte 519, inside the spare area.
  const std::span<const u8> page = job.page(1, 0, 0);
  EXPECT_EQ(fsmaptest::device_value(g, page, 8 + 4 * 127), 131u);
  EXPECT_EQ(fsmaptest::device_value(g, page, 10 + 4 * 127), 894u + 127u);
}

// ---- A streaming board ----

// The map page is each socket's own copy of an image page, which a stream does not carry:
// the set-up refuses the job before any block is erased; with streaming switched off the
// job runs.
class FsStreaming : public ::testing::TestWithParam<bool> {};

TEST_P(FsStreaming, RefusedAtSetUpUnlessSwitchedOff) {
  const bool off = GetParam();
  const Geometry& g = fixtures::kX16Mid;
  const BadSets bad = {{{}, {3}, {}, {}}};
  DeviceJob job(g, 4, keys(10, off ? Features{{"Disable Velostream", 1u}} : Features{}), bad,
                {.edit = [](sim::Job& j) { j.board.fpga = {sim::FpgaKind::streaming, 0xF112, 2}; }});
  opstest::OpsRig& r = job.ops();
  const auto e = opstest::host_error_of([&] { r.power_up(); });
  if (!off) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 552u);
    EXPECT_EQ(e->message, "VL not compatible with this BBM\n");
    for (int d = 0; d < 4; ++d) EXPECT_EQ(r.board().socket(d)->erase_count(0, 0), 0u);
    return;
  }
  ASSERT_FALSE(e) << e->text();
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  r.power_down();
  for (int d = 0; d < 4; ++d) EXPECT_EQ(socket_mismatch(job, g, d, bad[d], 10, 4), "") << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Fsmap, FsStreaming, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "switched_off" : "on"); });

// ---- Refusals ----

struct RefusalCase {
  const char* name;
  std::function<std::optional<sim::HostError>()> run;
  u32 code;
  const char* message;  // exact; null: any
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// The scheme built directly, as no engine would: device blocks and image blocks as given,
// host allocation `fail_nth` refused (0: none).
std::optional<sim::HostError> direct(const Geometry& g, u32 dev_blocks, u32 img_blocks, u32 max, u32 fail_nth = 0) {
  return fwtest::DirectSetUpError(g, 11, 2, img_blocks, max, [dev_blocks](auto& p) { p.dev_blocks = dev_blocks; }, fail_nth);
}

// A job's set-up: the engine's Initialize.
std::optional<sim::HostError> job_setup(const Geometry& g, u32 image_blocks, u32 max) {
  sim::Job job = fixtures::make_job(g, image_blocks);
  job.special_features = keys(max);
  fixtures::apply_records(g);
  opstest::OpsRig r(job, image_blocks);
  return opstest::host_error_of([&] { r.alg().Initialize(); });
}

class FsRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FsRefusals, KeepTheirCodeAndText) {
  const RefusalCase& c = GetParam();
  const auto e = c.run();
  ASSERT_TRUE(e) << "accepted";
  EXPECT_EQ(e->code, c.code) << e->text();
  if (c.message != nullptr) {
    EXPECT_EQ(e->message, c.message);
  }
  EXPECT_EQ(e->file, c.code == 41 ? "BadBlockMgr" : "BBMgr_FS");
}

const RefusalCase kRefusalCases[] = {
    {"map_capacity", [] { return job_setup(fixtures::kSmall512x1024, 4, 131); }, 552,
     "FS map page of 528 bytes holds 130 entries: \"BB: max allowed\" 131 does not fit"},
    {"device_of_65536_blocks", [] { return direct(fixtures::kSmall512, 65536, 4, 10); }, 552,
     "FS map entries hold 16-bit block numbers: a device of 65536 blocks does not fit"},
    {"image_beyond_device", [] { return direct(fixtures::kSmall512, 128, 129, 10); }, 553,
     "Image blks exceed device blks"},
    {"no_user_area", [] { return direct(fixtures::kSmall512, 0, 0, 0); }, 553, "UBA area exceeds device size."},
    {"reserve_is_the_device", [] { return direct(fixtures::kSmall512, 100, 4, 100); }, 553,
     "UBA start block is in RBA area."},
    {"reserve_beyond_the_device", [] { return direct(fixtures::kSmall512, 100, 4, 120); }, 553,
     "UBA start block is in RBA area."},
    {"no_memory_for_the_map", [] { return direct(fixtures::kSmall512, 128, 4, 10, 1); }, 553,
     "Allocation of FS map Failed."},
    {"no_memory_for_page_0", [] { return direct(fixtures::kSmall512, 128, 4, 10, 2); }, 553,
     "Allocation of FS map page 0 Failed."},
    // 128 blocks less 10 reserved: an image of 119 blocks is one too many.
    {"image_beyond_the_user_area", [] { return job_setup(fixtures::kSmall512, 119, 10); }, 41,
     "User data image size exceeds maximum available size (2010624 bytes provided, 1993728 bytes max)"},
};

INSTANTIATE_TEST_SUITE_P(Fsmap, FsRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The limits themselves are taken: 130 pairs on 528 bytes, a device of 65,535 blocks, an
// image that fills the user area. The largest device's maximum is above 4 GiB and is
// posted and checked whole.
TEST(FsLimits, AreAccepted) {
  EXPECT_FALSE(job_setup(fixtures::kSmall512x1024, 4, 130));
  EXPECT_FALSE(job_setup(fixtures::kSmall512, 118, 10));
  sim::Job job = fixtures::make_job(fixtures::kBuild256, 2);
  job.special_features["Bad block handling type"] = 11u;
  fwtest::SchemeRig rig(job, fixtures::kBuild256);
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(2, 10);
  p.dev_blocks = 65535;
  BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
  const auto e = fwtest::host_error_of([&] { s->Initialize(); });
  EXPECT_FALSE(e) << e->text();
  const u64 max = u64{4224} * (65535 - 10) * 64;
  char line[64];
  std::snprintf(line, sizeof line, "Max user data size = %" PRIu64 " bytes", max);
  EXPECT_TRUE(rig.rig().event_log_contains(line)) << line;
  EXPECT_TRUE(rig.rig().event_log_contains("m_usRBAStartNo=65525, m_usRBABlkAmount=10"));
  s->DeleteObj();
}

// The keys of the required-good area leave no mark: block 0 alone is required, and a bad
// block in the area the keys name fails no socket.
TEST(FsRequiredGood, AreaIsBlockZeroAlone) {
  const Geometry& g = fixtures::kSmall512;
  const BadSets bad = {{{}, {2}, {}, {}}};
  DeviceJob job(g, 4, keys(10, {{"Required good block area: Start block", 1u},
                                {"Required good block area: Number of blocks", 4u}}),
                bad, {.mode = Mode::cpu});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty());
  EXPECT_EQ(socket_mismatch(job, g, 1, bad[1], 10, 4), "");
}

}  // namespace
