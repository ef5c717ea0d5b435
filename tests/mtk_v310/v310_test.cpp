// The MTK V310 image scheme (232) on the simulated programmer: the worked example of a
// 64-block device and its variants decoded from every socket's device, the pages the
// scheme rebuilds (fields, parity, the carried decision), other geometries and the job's
// byte swap.
#include <gtest/gtest.h>

#include "v310_support.h"

namespace {

using namespace v310test;
using opstest::Mode;

const Geometry kExample = gbbmtest::with_blocks(fixtures::kSmall2k, 64);

struct ExampleRun {
  ImFile im;
  Bytes image;
  v310::Sockets all;
  DeviceJob job;
  ExampleRun(const Geometry& g, ImFile s, const BadSets& bad, bool byte_swap = false, Mode mode = Mode::cpu)
      : im(std::move(s)),
        image(example_image(g, im, v310::swaps(g, byte_swap))),
        all(placements(g, im, image, bad, v310::swaps(g, byte_swap))),
        job(g, kImageBlocks, keys(), bad, {.byte_swap = byte_swap, .mode = mode, .edit = [this](sim::Job& j) {
              j.image.random = false;
              j.image.bytes = image;
            }}) {}
};

// DUT 0: block 31 bad (the first region's data block 1 replaced); DUT 1: block 5 bad
// (inside code image 0); DUTs 2 and 3 none.
TEST(V310Example, DevicesHoldTheExampleAndItsPages) {
  ExampleRun run(kExample, example(kExample), {{{31}, {5}, {}, {}}});
  EXPECT_EQ(run.job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(run.job.host().socket_fails().empty()) << opstest::fails_text(run.job.host().socket_fails());
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(device_mismatch(run.job, kExample, run.im, run.all, run.image, d, false), "");

  // DUT 2, no bad block: dummy on 63, boot images 1, 2 on 0, 1 and 3, 4 on 2, 3.
  const v310::Placement& p2 = run.all.p[2];
  EXPECT_EQ(p2.map[0], 63u);
  EXPECT_EQ(std::vector<u32>(p2.map.begin() + 1, p2.map.begin() + 13),
            (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 10}));
  Bytes brlyt = plain_page(run.job, kExample, 2, 0, 1);
  EXPECT_EQ(word_at(brlyt, 12), 128u);
  EXPECT_EQ(word_at(brlyt, 16), 256u);
  EXPECT_EQ(word_at(brlyt, 28), 128u);
  EXPECT_EQ(word_at(brlyt, 32), 256u);
  EXPECT_EQ(word_at(plain_page(run.job, kExample, 2, 4, 0), 64), 4u);
  const Bytes list = plain_page(run.job, kExample, 2, 4, 2);
  const u32 list_at[] = {20, 24, 28, 52, 56, 68, 72};
  const u32 list_want[] = {3, 4, 6, 448, 575, 576, 767};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(word_at(list, list_at[i]), list_want[i]) << "list page byte " << list_at[i];
  const Bytes space = plain_page(run.job, kExample, 2, 4, 3);
  const u32 space_at[] = {8, 12, 16, 20, 24, 28, 128, 132, 136, 140, 268};
  const u32 space_want[] = {7, 8, 8, 9, 11, 11, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFF9};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(word_at(space, space_at[i]), space_want[i]) << "space page byte " << space_at[i];
  // Image 1's mapping table: the block indexes of the blocks after its first, 9 and 10
  // (image 2's first block, on index 11 by its rotation).
  const Bytes table = plain_page(run.job, kExample, 2, 7, 0);
  EXPECT_EQ(word_at(table, 0), 8u);
  EXPECT_EQ(word_at(table, 4), 11u);

  // The remark block: text, then 34 12 at byte 512, nothing else.
  const auto remark = run.job.page(2, 63, 0);
  EXPECT_EQ(std::string(remark.begin(), remark.begin() + 14), "REMARKED BLOCK");
  EXPECT_EQ(remark[512], 0x34);
  EXPECT_EQ(remark[513], 0x12);
  EXPECT_EQ(std::count(remark.begin(), remark.end(), 0xFF), static_cast<long>(kExample.page_bytes() - 16));

  // DUT 1: image block 6 on 7 from the replacement index, its index 5 kept; image 1 from
  // index 8; record 0 (256, 511, 511).
  const v310::Placement& p1 = run.all.p[1];
  EXPECT_EQ(p1.map[6], 7u);
  EXPECT_EQ(p1.remap[6], 5u);
  EXPECT_EQ(p1.map[8], 8u);
  const Bytes list1 = plain_page(run.job, kExample, 1, 4, 2);
  EXPECT_EQ(word_at(list1, 28), 7u);  // record 0's end page / 64

  // DUT 0: data blocks 22-25 on 30, 35, 32, 33; the table block 21 on 40 with slot 2 at
  // main 2 and the counter 3 at 498.
  const v310::Placement& p0 = run.all.p[0];
  EXPECT_EQ(std::vector<u32>(p0.map.begin() + 21, p0.map.begin() + 26), (std::vector<u32>{40, 30, 35, 32, 33}));
  const Bytes fs = plain_page(run.job, kExample, 0, 40, 0);
  EXPECT_EQ(fs[2], 0x02);
  EXPECT_EQ(fs[3], 0x00);
  EXPECT_EQ(fs[498], 0x03);
  EXPECT_EQ(fs[499], 0x00);
  // The second region: data blocks 28-30 on 44-46, its table 27 on 51.
  EXPECT_EQ(std::vector<u32>(p0.map.begin() + 27, p0.map.begin() + 31), (std::vector<u32>{51, 44, 45, 46}));
  // Sockets after the one that rebuilt the table page: the erased image page with fresh
  // parity.
  for (int d = 1; d < 4; ++d) {
    const auto dev = run.job.page(d, 40, 0);
    EXPECT_EQ(codetest::to_hex(Bytes(dev.begin() + 520, dev.begin() + 527)), "26 20 98 1B 87 6E FC ") << "DUT " << d;
  }
}

// Bad blocks 2 and 9 with image 1's window of 5 blocks (DUT 1), and a replaced data block
// on the last socket only (DUT 3): the sockets before it receive the table block's image page.
TEST(V310Example, WindowAndTheLastSocketsTablePage) {
  ImFile s = example(kExample);
  s.code[1].max = 5;
  ExampleRun run(kExample, s, {{{}, {2, 9}, {}, {31}}}, false, Mode::sm);
  EXPECT_EQ(run.job.run(), (std::array<int, 3>{0, 0, 0}));
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(device_mismatch(run.job, kExample, run.im, run.all, run.image, d, false), "");
  const v310::Placement& p1 = run.all.p[1];
  EXPECT_EQ(p1.map[8], 8u);
  EXPECT_EQ(p1.map[9], 10u);
  const Bytes list = plain_page(run.job, kExample, 1, p1.map[5], 2);
  EXPECT_EQ(word_at(list, 52), 512u);
  EXPECT_EQ(word_at(list, 56), 831u);
  const Bytes space = plain_page(run.job, kExample, 1, p1.map[5], 3);
  EXPECT_EQ(word_at(space, 8), 8u);
  EXPECT_EQ(word_at(space, 12), 10u);  // last page 703 / 64
  EXPECT_EQ(word_at(space, 16), 12u);  // window end
  EXPECT_EQ(p1.remap[10], 15u);        // image 2 from index 13, rotated
  EXPECT_EQ(p1.remap[11], 13u);
  for (int d = 0; d < 3; ++d) {
    const auto dev = run.job.page(d, 40, 0);
    EXPECT_EQ(std::count(dev.begin(), dev.end(), 0xFF), static_cast<long>(kExample.page_bytes())) << "DUT " << d;
  }
}

// Boot entry 0 with a window of 3 blocks: record (64, 256, 127), entry 1 from index 4.
TEST(V310Example, BootWindow) {
  ImFile s = example(kExample);
  s.boot[0].max = 3;
  ExampleRun run(kExample, s, {{{}, {}, {}, {}}});
  EXPECT_EQ(run.job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(device_mismatch(run.job, kExample, run.im, run.all, run.image, 0, false), "");
  EXPECT_EQ(run.all.p[0].map[3], 4u);
  const Bytes brlyt = plain_page(run.job, kExample, 0, 0, 1);
  EXPECT_EQ(word_at(brlyt, 12), 256u);  // record 1 starts at index 4
  EXPECT_EQ(word_at(brlyt, 16), 384u);
}

struct GeometryCase {
  const char* name;
  Geometry g;
  bool byte_swap;
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class V310Geometries : public ::testing::TestWithParam<GeometryCase> {};

// The example on pages of 512 + 16 and 2048 + 64 bytes on either bus width and this
// build's device: every selected page where the placement puts it, rebuilt pages with
// their parity over the device's bytes.
TEST_P(V310Geometries, DevicesHoldTheImage) {
  const GeometryCase& c = GetParam();
  ExampleRun run(c.g, example(c.g), {{{31}, {5}, {}, {7, 44}}}, c.byte_swap);
  EXPECT_EQ(run.job.run(), (std::array<int, 3>{0, 0, 0}));
  EXPECT_TRUE(run.job.host().socket_fails().empty()) << opstest::fails_text(run.job.host().socket_fails());
  for (int d = 0; d < 4; ++d) EXPECT_EQ(device_mismatch(run.job, c.g, run.im, run.all, run.image, d, c.byte_swap), "");
  // Every sector of the boot-layout page carries its parity as the device holds it.
  const auto dev = run.job.page(3, run.all.p[3].map[1], 1);
  for (u32 k = 0; k < c.g.page_bytes() / v310::kSector; ++k)
    EXPECT_TRUE(v310::parity_holds(dev.data() + v310::kSector * k)) << "sector " << k;
  EXPECT_EQ(word_at(plain_page(run.job, c.g, 3, run.all.p[3].map[1], 1), 16), 4 * c.g.pages_per_block);
}

const GeometryCase kGeometryCases[] = {
    {"x8_512", fixtures::kSmall512, false},   {"x16_512", fixtures::kX16Small, false},
    {"x16_2048", fixtures::kX16Mid, false},   {"x16_2048_byte_swap", fixtures::kX16Mid, true},
    {"build_device", fixtures::kBuild256, false},
};

INSTANTIATE_TEST_SUITE_P(V310, V310Geometries, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
