// The MTK Android writer (238) and its skip copy (242) on the simulated programmer: the
// devices decoded from the writer's layout (the image by the skip rule, the marker block on
// the last block with its text pages, its list page and its erased pages) on every geometry;
// the definition's examples; the sockets each scheme fails; the settings and geometries the
// writer refuses.
#include <gtest/gtest.h>

#include "writer_support.h"

namespace {

using namespace mtktest;

Features writer_keys(u32 id) { return {{"Bad block handling type", id}, {"BB: max allowed", 10u}, {"Check BB Marker In DataFile", 0u}}; }

// ---- The devices ----

class WriterDevices : public ::testing::TestWithParam<DeviceCase> {};

// 20 image blocks (the records' count) and the marker block, image block 20, whose image
// pages the writer replaces. DUT 0 has no bad block, DUT 1 two, DUT 2 four with one past
// the image, DUT 3 its last block, which fails it.
BadSets device_bad(const Geometry& g) { return {{{}, {2, 5}, {1, 2, 3, 30}, {g.blocks - 1}}}; }

TEST_P(WriterDevices, HoldTheImageAndTheMarkerBlock) {
  const DeviceCase& c = GetParam();
  const BadSets bad = device_bad(c.g);
  DeviceJob job(c.g, 21, writer_keys(kWriter), bad, {.mode = c.mode, .record_blocks = 20});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const std::string last = std::to_string(c.g.blocks - 1);
  EXPECT_EQ(failures_mismatch(job.host(), {"", "", "", "Marker block " + last + " is bad on Skt1"}), "");
  for (int d = 0; d < 3; ++d) {
    const std::vector<u32> map = sim::test::skip_map(bad[static_cast<std::size_t>(d)], c.g.blocks, 21);
    EXPECT_EQ(image_mismatch(job, c.g, d, map, 20), "") << "DUT " << d;
    EXPECT_EQ(marker_mismatch(job.device(d), c.g, c.g.blocks - 1, 0, bad[static_cast<std::size_t>(d)]), "") << "DUT " << d;
    // The marker block is not also written where the skip rule would have put it.
    EXPECT_EQ(opstest::programmed_pages(job.ops().board(), d, map[20]), 0u) << "DUT " << d;
  }
}

// The skip copy places its extra block like every other, from the image.
TEST_P(WriterDevices, SkipCopyProgramsTheExtraBlockFromTheImage) {
  const DeviceCase& c = GetParam();
  const BadSets bad = device_bad(c.g);
  DeviceJob job(c.g, 21, writer_keys(kSkipCopy), bad, {.mode = c.mode, .record_blocks = 20});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  for (int d = 0; d < 4; ++d) {
    const std::vector<u32> map = sim::test::skip_map(bad[static_cast<std::size_t>(d)], c.g.blocks, 21);
    EXPECT_EQ(image_mismatch(job, c.g, d, map, 21), "") << "DUT " << d;
    EXPECT_EQ(opstest::programmed_pages(job.ops().board(), d, c.g.blocks - 1), 0u) << "DUT " << d;
  }
}

// With the job's byte swap on, a 16-bit device holds the same marker block (the image
// blocks as the board shows them).
TEST(WriterDevices, ByteSwapKeepsTheMarkerBlock) {
  const Geometry& g = fixtures::kX16Mid;
  const BadSets bad = {{{}, {2, 5}, {}, {}}};
  DeviceJob job(g, 21, writer_keys(kWriter), bad, {.byte_swap = true, .record_blocks = 20});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(image_mismatch(job, g, d, sim::test::skip_map(bad[static_cast<std::size_t>(d)], g.blocks, 20), 20), "");
    EXPECT_EQ(marker_mismatch(job.device(d), g, g.blocks - 1, 0, bad[static_cast<std::size_t>(d)]), "") << "DUT " << d;
  }
}

const DeviceCase kDeviceCases[] = {
    {"x8_512", fixtures::kSmall512, Mode::sm},
    {"x8_2048", fixtures::kSmall2k, Mode::cpu},
    {"x16_256w", fixtures::kX16Small, Mode::cpu},
    {"x16_1024w", fixtures::kX16Mid, Mode::sm},
    {"x16_2048w_256", fixtures::kBuild256, Mode::sm},
};

INSTANTIATE_TEST_SUITE_P(Writer, WriterDevices, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The definition's examples ----

// An image of 100 blocks on a device of 1,024 with at most 20 bad blocks: 101 image blocks
// are programmed, image block 100 being the marker block on block 1,023 of every socket.
// The list page of a socket with bad blocks 5 and 700 starts 00 00 00 05 00 00 02 BC.
TEST(WriterExample, MarkerBlockOnTheLastBlockOfEverySocket) {
  const Geometry& g = fixtures::kSmall512x1024;
  Features keys = writer_keys(kWriter);
  keys["BB: max allowed"] = 20u;
  const BadSets bad = {{{5, 700}, {}, {0x100, 0x101}, {1022}}};
  DeviceJob job(g, 101, keys, bad, {.record_blocks = 100});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(job.host().socket_fails().empty()) << opstest::fails_text(job.host().socket_fails());
  const auto last = job.page(0, 1023, g.pages_per_block - 1);
  EXPECT_EQ(Bytes(last.begin(), last.begin() + 12), (Bytes{0, 0, 0, 5, 0, 0, 2, 0xBC, 0, 0, 0, 0}));
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(marker_mismatch(job.device(d), g, 1023, 0, bad[static_cast<std::size_t>(d)]), "") << "DUT " << d;
}

// The skip copy with the same image programs image block 100 on each socket's 101st good
// block, from the image.
TEST(WriterExample, SkipCopyExtraBlockOnThe101stGoodBlock) {
  const Geometry& g = fixtures::kSmall512x1024;
  Features keys = writer_keys(kSkipCopy);
  keys["BB: max allowed"] = 20u;
  const BadSets bad = {{{5, 700}, {}, {99, 100, 101}, {1023}}};
  DeviceJob job(g, 101, keys, bad, {.record_blocks = 100});
  EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
  const u32 homes[4] = {101, 100, 103, 100};
  for (int d = 0; d < 4; ++d)
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      const auto got = job.page(d, homes[d], p);
      const Bytes want = job.image_view(100, p);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << "DUT " << d << " page " << p;
    }
}

// The list page follows the devices: a new device with only bad block 5 gets 00 00 00 05 and
// zeros; the page before the first power-up is the image's.
TEST(WriterExample, ListPageRenewedForANewDevice) {
  const Geometry& g = fixtures::kSmall512x1024;
  const BadSets bad = {{{5, 700}, {}, {}, {}}};
  Features keys = writer_keys(kWriter);
  keys["BB: max allowed"] = 20u;
  fwtest::SchemeRig rig(gbbmtest::scheme_job(g, 101, keys, bad.data(), {}), g);
  BadBlockMgr* s = rig.build(100, 20);
  sim::SimHost& host = rig.host();
  const std::vector<sim::RequestWindow> windows = host.request_windows(100, 1);
  host.begin_request(windows[0]);
  ImagePageInfo info = windows[0].info;
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  const u32 last = g.pages_per_block - 1;
  s->PageDataGet(100, last, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  const Bytes image = sim::test::image_page(host.image(), fixtures::nand_geometry(g), 100, last);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), data[0]));

  ASSERT_FALSE(rig.power_up());
  s->PageDataGet(100, last, mode, data, info);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const Bytes first = list_page(g, {5, 700});
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data[0]));

  // The engine's next power-up with another device in DUT 0.
  s->NewDevicesNotify();
  s->ReportBadBlock(0x1, 5);
  s->ReportBackBadBlock(nullptr);
  s->PostBadBlockInfo();
  ASSERT_FALSE(s->BadBlocksReadNotify());
  s->PageDataGet(100, last, mode, data, info);
  const Bytes renewed = list_page(g, {5});
  EXPECT_TRUE(std::equal(renewed.begin(), renewed.end(), data[0]));
  const Bytes none = list_page(g, {});
  for (int d = 1; d < 4; ++d) EXPECT_TRUE(std::equal(none.begin(), none.end(), data[d])) << "DUT " << d;
  host.end_request();
}

// Where the text pages' zeroed byte lies: page byte main + 2 x "BB: mark position" (the
// first byte of that spare word on a 16-bit device), 0x0FFFFFFF standing for 24; the rest
// of the spare area stays FF. The text pages are the same on every socket.
struct MarkCase {
  const char* name;
  Geometry g;
  std::optional<u32> key;
  u32 pos;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class WriterMarkPosition : public ::testing::TestWithParam<MarkCase> {};

TEST_P(WriterMarkPosition, ZeroesOneSpareByteOfTheTextPages) {
  const MarkCase& c = GetParam();
  Features keys = writer_keys(kWriter);
  if (c.key) keys["BB: mark position"] = *c.key;
  fwtest::SchemeRig rig(gbbmtest::scheme_job(c.g, 21, keys, BadSets{}.data(), {}), c.g);
  BadBlockMgr* s = rig.build(20, 10);
  ASSERT_FALSE(rig.power_up());
  sim::SimHost& host = rig.host();
  const std::vector<sim::RequestWindow> windows = host.request_windows(20, 1);
  host.begin_request(windows[0]);
  ImagePageInfo info = windows[0].info;
  const Bytes want = text_page(c.g, c.pos);
  for (u32 p : {0u, 1u, c.g.pages_per_block - 4, c.g.pages_per_block - 2}) {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    s->PageDataGet(20, p, mode, data, info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(data[d], data[0]);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), data[0])) << "page " << p;
  }
  host.end_request();
}

const MarkCase kMarkCases[] = {
    {"absent", fixtures::kSmall2k, std::nullopt, 0},
    {"all_ones_2048", fixtures::kSmall2k, 0x0FFFFFFFu, 24},
    {"pos3_512", fixtures::kSmall512, 3u, 3},
    {"pos5_x16", fixtures::kX16Mid, 5u, 5},
};

INSTANTIATE_TEST_SUITE_P(Writer, WriterMarkPosition, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Failures ----

// An image that fills the device (the records' 128 blocks on 128, 10 allowed): the writer
// programs image blocks 0 to 117 and the marker block 118 on block 127. A socket whose
// skip takes image block 117 to block 127 fails, as does one whose block 127 is bad; a
// socket the framework fails is not reported again.
TEST(WriterFailures, MarkerBlockTakenOrBad) {
  const Geometry& g = fixtures::kSmall512;
  std::vector<u32> ten;
  for (u32 b = 1; b <= 10; ++b) ten.push_back(b * 3);
  std::vector<u32> eleven = ten;
  eleven.push_back(127);
  const BadSets bad = {{ten, {127}, eleven, {1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  fwtest::SchemeRig rig(gbbmtest::scheme_job(g, 128, writer_keys(kWriter), bad.data(), {}), g);
  BadBlockMgr* s = rig.build(128, 10);
  EXPECT_EQ(s->NumBlocksProgGet(), 119u);
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(failures_mismatch(rig.host(), {"Image block 117 reaches the marker block 127 on Skt4", "Marker block 127 is bad on Skt3",
                                           "To many bad blocks on Skt2, need:12 blocks", ""}),
            "");
  u32 phys[4] = {};
  s->BlockNumTranslate(118, phys);
  EXPECT_EQ(phys[3], 127u);
  s->BlockNumTranslate(117, phys);
  EXPECT_EQ(phys[3], 126u);
}

// The skip copy: a socket with the allowed 10 bad blocks below the image's end has no block
// for image block 118 and fails alone, instead of the job stopping at the translation.
TEST(WriterFailures, SkipCopyExtraBlockPastTheDevice) {
  const Geometry& g = fixtures::kSmall512;
  std::vector<u32> ten;
  for (u32 b = 1; b <= 10; ++b) ten.push_back(b * 3);
  const BadSets bad = {{ten, {127}, {}, {5}}};
  fwtest::SchemeRig rig(gbbmtest::scheme_job(g, 128, writer_keys(kSkipCopy), bad.data(), {}), g);
  BadBlockMgr* s = rig.build(128, 10);
  ASSERT_FALSE(rig.power_up());
  EXPECT_EQ(failures_mismatch(rig.host(), {"Image block 118 lies beyond the device on Skt4", "", "", ""}), "");
  u32 phys[4] = {};
  EXPECT_FALSE(fwtest::host_error_of([&] { s->BlockNumTranslate(118, phys); }));
  EXPECT_EQ(phys[1], 118u);
  EXPECT_EQ(phys[3], 119u);
  // Every other block keeps the base's rule: past the device raises 40 on any socket.
  const auto e = fwtest::host_error_of([&] { s->BlockNumTranslate(119, phys); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, 40u);
  EXPECT_EQ(e->file, "BBMgr_Skip_With_ReedSolomonECC");
}

// ---- Refusals at set-up ----

struct RefusalCase {
  const char* name;
  u32 id;
  Geometry g;
  Features extra;
  u32 records;  // the records' image blocks
  u32 allowed;
  u32 image;    // the job's image blocks
  u32 code;     // 0: accepted
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class WriterRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WriterRefusals, AtSetUp) {
  const RefusalCase& c = GetParam();
  Features keys = writer_keys(c.id);
  for (const auto& [k, v] : c.extra) keys[k] = v;
  fwtest::SchemeRig rig(gbbmtest::scheme_job(c.g, c.image, keys, BadSets{}.data(), {}), c.g);
  const char* file = c.id == kWriter ? "BBMgr_MTK_Android_NAND_6516" : "BBMgr_Skip_With_ReedSolomonECC";
  EXPECT_EQ(refusal_mismatch(fwtest::host_error_of([&] { rig.build(c.records, c.allowed); }), c.code, c.message, file), "");
}

const RefusalCase kRefusalCases[] = {
    // Spare byte 2 x 8 lies past the 16 spare bytes; 0x0FFFFFFF stands for 24.
    {"mark_past_spare", kWriter, fixtures::kSmall512, {{"BB: mark position", 8u}}, 20, 10, 21, 552,
     "BB: mark position 8 lies outside the spare area of 16 bytes"},
    {"mark_all_ones_small", kWriter, fixtures::kSmall512, {{"BB: mark position", 0x0FFFFFFFu}}, 20, 10, 21, 552,
     "BB: mark position 24 lies outside the spare area of 16 bytes"},
    {"mark_last_spare_word", kWriter, fixtures::kSmall512, {{"BB: mark position", 7u}}, 20, 10, 21, 0, ""},
    // The skip copy keeps the value and uses nothing of it.
    {"skip_copy_mark", kSkipCopy, fixtures::kSmall512, {{"BB: mark position", 8u}}, 20, 10, 21, 0, ""},
    // A page of 528 bytes holds 132 list entries.
    {"list_page_short", kWriter, with_blocks(fixtures::kSmall512, 1024), {{"BB: max allowed", 133u}}, 20, 133, 21, 552,
     "A list page of 528 bytes cannot hold the 133 bad blocks allowed"},
    {"list_page_full", kWriter, with_blocks(fixtures::kSmall512, 1024), {{"BB: max allowed", 132u}}, 20, 132, 21, 0, ""},
    // The marker block's number is 16 bits.
    {"marker_past_16_bits", kWriter, with_blocks(fixtures::kSmall512, 70000), {}, 65536, 10, 65537, 552,
     "Marker block 65536 does not fit 16 bits"},
    {"skip_copy_past_16_bits", kSkipCopy, with_blocks(fixtures::kSmall512, 70000), {}, 65536, 10, 1, 0, ""},
    // The host asks for the image's blocks only: one that ends before the marker block.
    {"image_short", kWriter, fixtures::kSmall512, {}, 20, 10, 20, 553,
     "Image blks (20) do not reach the marker block at image blocks 20 to 20"},
    {"skip_copy_image_short", kSkipCopy, fixtures::kSmall512, {}, 20, 10, 20, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Writer, WriterRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
