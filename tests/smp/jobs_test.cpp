// Whole jobs of the real module on four sockets, read back from the simulated devices with
// readers written here from the structures' definitions: a device's bad blocks are the ones
// that carry the factory marks (page 0 all zero), and a partition's data lie on its good
// blocks in order. The packed images of the boot and file-system partitions and of the
// byte-addressed partitions are built here and unpacked from every device; the on-chip ECC
// state of every block comes from the dies' record of the commands they received.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host_record.h"
#include "nand_package.h"
#include "ops_rig.h"
#include "smp_rig.h"

namespace {

using namespace smptest;
using fixtures::kSmall2k;
using fixtures::kSmall512x1024;
using fixtures::kX16Small;
using opstest::Mode;
using opstest::OpsRig;

// ---- Readers of a device ----

bool factory_bad(const sim::NandPackage& device, u32 block) {
  const auto page = device.device_page(block, 0);
  return std::all_of(page.begin(), page.end(), [](u8 b) { return b == 0; });
}

// The device's good blocks in [first, last], in order.
std::vector<u32> good_blocks(const sim::NandPackage& device, u32 first, u32 last) {
  std::vector<u32> out;
  for (u32 b = first; b <= last && b < device.geometry().blocks; ++b)
    if (!factory_bad(device, b)) out.push_back(b);
  return out;
}

// Whether a device block holds an image block, every page with its spare bytes.
bool holds(const sim::NandPackage& device, u32 block, const std::vector<u8>& image, u32 image_block) {
  const sim::NandGeometry& g = device.geometry();
  const std::size_t block_bytes = static_cast<std::size_t>(g.page_bytes()) * g.pages_per_block;
  for (u32 page = 0; page < g.pages_per_block; ++page) {
    const auto got = device.device_page(block, page);
    const auto want = image.begin() + static_cast<std::ptrdiff_t>(image_block * block_bytes + page * g.page_bytes());
    if (!std::equal(got.begin(), got.end(), want)) return false;
  }
  return true;
}

bool erased(const sim::NandPackage& device, u32 block) {
  for (u32 page = 0; page < device.geometry().pages_per_block; ++page)
    if (!device.erased(0, block, page)) return false;
  return true;
}

// The device's programmed blocks that are neither homes of image blocks nor factory bad,
// as text ("" when there are none).
std::string stray_blocks(const sim::NandPackage& device, const std::set<u32>& homes) {
  std::string out;
  for (u32 b = 0; b < device.geometry().blocks; ++b) {
    if (homes.count(b) != 0 || factory_bad(device, b) || erased(device, b)) continue;
    out += (out.empty() ? "programmed outside the data: " : ", ") + std::to_string(b);
  }
  return out;
}

// An image of `blocks` blocks whose every page tells its block and page apart (main bytes
// from a seed of the two; spare bytes erased, as an image without marks has them).
std::vector<u8> tagged_image(const Geometry& g, u32 blocks) {
  std::vector<u8> image;
  for (u32 b = 0; b < blocks; ++b) {
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      u32 x = (b + 1) * 2654435761u ^ (p + 1) * 40503u;
      for (u32 j = 0; j < g.main_bytes; ++j) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image.push_back(static_cast<u8>(x));
      }
      image.insert(image.end(), g.spare_bytes, 0xFF);
    }
  }
  return image;
}

sim::Job image_job(u32 id, const Geometry& g, const Features& f, const BadSets& bad, const std::vector<u8>& image,
                   Mode mode = Mode::cpu) {
  sim::Job job = scheme_job(id, g, f, bad);
  job.image = {};
  job.image.bytes = image;
  if (mode == Mode::cpu) job.board.fpga = sim::FpgaConfig{sim::FpgaKind::standard, 0x0008, 0};
  return job;
}

// ---- The SMP schemes: every partition's data on its good blocks ----

struct PlacementRow {
  const char* label;
  u32 id;
  std::vector<Blocks> parts;
  Features extra;
  BadSets bad;
  int short_dut;       // the socket one bad block short in partition short_partition
  u32 short_partition;
  u32 swp_first = 0;   // the special range [swp_first, swp_last] (215), in the last partition
  u32 swp_last = 0;
};

void PrintTo(const PlacementRow& r, std::ostream* os) { *os << r.label; }

// DUT 0: bad blocks on Starts and Ends; DUT 1: just outside the partitions; DUT 2: the
// first reserve exactly filled and one more than the second; DUT 3: inside the range pairs.
const BadSets kBad = {{{2, 9, 20, 127}, {1, 10, 11, 19}, {3, 4, 5, 12, 13, 14}, {31, 34, 40}}};
const std::vector<Blocks> kThree = {{2, 9, 5}, {12, 17, 4}, {20, 127, 100}};

const PlacementRow kPlacements[] = {
    {"skip_with_partitions", 66, kThree, {}, kBad, 2, 1},
    {"first_reserve_selected", 149, kThree, {}, kBad, 2, 1},
    {"special_range", 215, kThree, {{"SWP: Special Range Start Block", 30u}, {"SWP: Special Range End Block", 37u}}, kBad, 2, 1, 30,
     37},
    {"boot_copies", 120, {{2, 6, 1}, {12, 17, 4}, {20, 127, 100}}, {}, {{{2, 9, 20, 127}, {1, 10, 11, 19}, {3, 12, 13, 14}, {31, 34}}},
     2, 1},
};

class SmpPlacement : public ::testing::TestWithParam<PlacementRow> {};

TEST_P(SmpPlacement, EveryPartitionOnItsGoodBlocks) {
  const PlacementRow& row = GetParam();
  const Geometry& g = kX16Small;
  const u32 image_blocks = row.parts.back().start + row.parts.back().length;
  const std::vector<u8> image = tagged_image(g, image_blocks);
  fixtures::apply_records(g);
  OpsRig r(image_job(row.id, g, with(smp_keys(g, row.parts), row.extra), row.bad, image));
  sim::SimHost& host = r.host();
  sim::test::HostRecord record(host);
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  ASSERT_EQ(host.socket_fails().size(), 1u) << opstest::fails_text(host.socket_fails());
  EXPECT_TRUE(sim::test::same_fail(host.socket_fails()[0], {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << row.short_dut), 0, 1}));
  EXPECT_EQ(*record.line_before(0), line("Not enough blocks in partition %d on DUT%d \n", static_cast<int>(row.short_partition),
                                         4 - row.short_dut));
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  EXPECT_EQ(host.failed_duts(), 1u << row.short_dut);
  EXPECT_FALSE(r.rig().event_log_contains("mapped outside the device"));

  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage& device = *r.board().socket(d);
    std::set<u32> homes;
    if (d != row.short_dut) {
      for (u32 p = 0; p < row.parts.size(); ++p) {
        const Blocks& part = row.parts[p];
        const std::vector<u32> good = good_blocks(device, part.start, part.end);
        // The data's positions: on the good blocks in order; in the special range a pair of
        // image blocks on the next pair (q, q + 1) of good blocks, q moving on by two past a
        // pair with a bad block.
        std::vector<u32> at;
        const auto bad_at = [&](u64 b) { return b >= g.blocks || factory_bad(device, static_cast<u32>(b)); };
        u64 q = part.start;
        while (at.size() < part.length) {
          const u32 next = part.start + static_cast<u32>(at.size());
          if (p + 1 == row.parts.size() && row.swp_last != 0 && next >= row.swp_first && next <= row.swp_last) {
            while (q < g.blocks && (bad_at(q) || bad_at(q + 1))) q += 2;
            at.push_back(static_cast<u32>(q));
            at.push_back(static_cast<u32>(q + 1));
            q += 2;
          } else {
            while (q < g.blocks && bad_at(q)) ++q;
            at.push_back(static_cast<u32>(q++));
          }
        }
        for (u32 a : at) ASSERT_LE(a, part.end) << "DUT " << d << " partition " << p << ": its data leaves the partition";
        for (u32 i = 0; i < part.length; ++i) {
          const bool boot = row.id == 120 && p == 0;
          // The boot partition: every block but the last holds the image's first block.
          const u32 copies = part.end - part.start;
          if (boot && i == 0) {
            for (u32 c = 0; c < copies; ++c) {
              EXPECT_TRUE(holds(device, good[c], image, 0)) << "DUT " << d << ": no boot copy on block " << good[c];
              homes.insert(good[c]);
            }
          }
          if (boot) continue;
          EXPECT_TRUE(holds(device, at[i], image, part.start + i))
              << "DUT " << d << " partition " << p << ": image block " << part.start + i << " not on block " << at[i];
          homes.insert(at[i]);
        }
      }
      // The reserve tail of partition 1 of the scheme that keeps its selection: each tail
      // block that no active socket has to put behind End is programmed.
      if (row.id == 149) {
        const Blocks& first = row.parts[0];
        for (u32 t = first.start + first.length; t <= first.end; ++t) {
          bool everywhere = true;
          for (int o = 0; o < 4; ++o) {
            if (o == row.short_dut) continue;
            everywhere = everywhere && good_blocks(*r.board().socket(o), first.start, first.end).size() > t - first.start;
          }
          if (!everywhere) continue;
          const u32 block = good_blocks(device, first.start, first.end)[t - first.start];
          EXPECT_TRUE(holds(device, block, image, t)) << "DUT " << d << ": tail image block " << t;
          homes.insert(block);
        }
      }
    }
    EXPECT_EQ(stray_blocks(device, homes), "") << "DUT " << d;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Smp, SmpPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Regions skip-mapped on their own: boot/code and EFS, three partitions ----

// A region's image blocks [image_first, image_first + count) on the device's good blocks
// from device_first on, in order.
struct Region {
  u32 image_first, count, device_first;
};

struct RegionRow {
  const char* label;
  u32 id;
  Features features;
  BadSets bad;
  std::vector<Region> regions;
  int fails = -1;  // the socket the scheme fails, with this line
  const char* line = nullptr;
};

void PrintTo(const RegionRow& r, std::ostream* os) { *os << r.label; }

const Features kEfs = {{"EFS: Device Start block", 9u}, {"EFS: Image Start block", 6u}, {"EFS: Boot/Code Partition Size", 4u}};
const Features kCmp = {{"CMP: BootCode Parition MaxBB", 1u},
                       {"CMP: Tokens Parition MaxBB", 1u},
                       {"CMP: Tokens Parition Physical Block starts", 4u},
                       {"CMP: OS Image Parition Physical Block starts", 8u}};
// Boot/code bad blocks that the padding absorbs, the device FS start block bad, bad blocks
// in the padding and the file system.
const BadSets kEfsBad = {{{1, 2}, {9}, {5, 7, 8, 11}, {}}};
// A bad block in each partition's reserve or data, and one more than the boot code allows.
const BadSets kCmpBad = {{{2}, {4}, {8, 9}, {1, 3}}};

const RegionRow kRegions[] = {
    {"efs_6100", 9, kEfs, kEfsBad, {{0, 4, 0}, {6, 6, 9}}, 1, "Device FS Start block is bad on DUT 3."},
    {"efs_6280", 56, kEfs, kEfsBad, {{0, 4, 0}, {6, 6, 9}}},
    {"efs_skip", 43, kEfs, kEfsBad, {{0, 4, 0}, {6, 6, 9}}},
    {"cmp", 93, kCmp, kCmpBad, {{0, 3, 0}, {4, 3, 4}, {8, 4, 8}}, 3,
     "There are too many bad blocks#2 in bootcode partition on DUT1 \n"},
};

class Regions : public ::testing::TestWithParam<RegionRow> {};

TEST_P(Regions, EachRegionOnItsGoodBlocks) {
  const RegionRow& row = GetParam();
  const Geometry& g = kX16Small;
  const std::vector<u8> image = tagged_image(g, 12);
  fixtures::apply_records(g);
  OpsRig r(image_job(row.id, g, row.features, row.bad, image));
  sim::test::HostRecord record(r.host());
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  ASSERT_EQ(r.host().socket_fails().size(), row.fails < 0 ? 0u : 1u) << opstest::fails_text(r.host().socket_fails());
  if (row.fails >= 0) {
    EXPECT_TRUE(sim::test::same_fail(r.host().socket_fails()[0], {AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << row.fails), 0, 1}));
    EXPECT_EQ(*record.line_before(0), row.line);
  }
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  for (int d = 0; d < 4; ++d) {
    if (d == row.fails) continue;
    const sim::NandPackage& device = *r.board().socket(d);
    std::set<u32> homes;
    for (const Region& region : row.regions) {
      const std::vector<u32> good = good_blocks(device, region.device_first, g.blocks - 1);
      for (u32 k = 0; k < region.count; ++k) {
        EXPECT_TRUE(holds(device, good[k], image, region.image_first + k))
            << "DUT " << d << ": image block " << region.image_first + k << " not on block " << good[k];
        homes.insert(good[k]);
      }
    }
    EXPECT_EQ(stray_blocks(device, homes), "") << "DUT " << d;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Smp, Regions, ::testing::ValuesIn(kRegions), [](const auto& info) { return std::string(info.param.label); });

// ---- Packed boot and file-system partitions ----

// The image packs four boot blocks and the file system's blocks one behind the other; the
// device holds the boot data on the first four good blocks of 0 to 7 and the file system's
// on the good blocks from 8 on. Unpacked from every device, it is the image again.
TEST(PackedImage, BootAndFileSystemUnpackFromEveryDevice) {
  const Geometry& g = kX16Small;
  const u32 fs_blocks = 20;
  const std::vector<u8> image = tagged_image(g, 4 + fs_blocks);
  const BadSets bad = {{{0}, {2, 5, 7}, {8, 9, 20}, {1, 2, 3, 4}}};
  fixtures::apply_records(g);
  OpsRig r(image_job(203, g, {{"Sturnet FileSystem Partition Length", fs_blocks}}, bad, image));
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  EXPECT_EQ(r.host().failed_duts(), 1u) << "block 0 bad on DUT 0: the framework's rule";
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  for (int d = 1; d < 4; ++d) {
    const sim::NandPackage& device = *r.board().socket(d);
    const std::vector<u32> boot = good_blocks(device, 0, 7);
    const std::vector<u32> fs = good_blocks(device, 8, g.blocks - 1);
    ASSERT_GE(boot.size(), 4u);
    std::set<u32> homes;
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_TRUE(holds(device, boot[k], image, k)) << "DUT " << d << " boot block " << k;
      homes.insert(boot[k]);
    }
    for (u32 k = 0; k < fs_blocks; ++k) {
      EXPECT_TRUE(holds(device, fs[k], image, 4 + k)) << "DUT " << d << " file-system block " << k;
      homes.insert(fs[k]);
    }
    EXPECT_EQ(stray_blocks(device, homes), "") << "DUT " << d;
  }
  r.power_down();
}

// ---- Packed image into byte-addressed partitions ----

// Partitions stacked in the image by their data sizes (a remainder of half a block lost);
// on the device each at its nominal start, skip-mapped over the whole device from block 0:
// the n-th nominal block on the n-th good block. A read over the whole image gives back
// every partition's data, and nothing behind it raises.
TEST(PackedImage, ByteAddressedPartitionsUnpackFromEveryDevice) {
  const Geometry& g = kSmall2k;  // 128 KiB of main area a block
  const u32 b = 0x20000;
  const Features keys = {{"Partition 0 Physical Start", 0u},      {"Partition 0 Data Size", 3 * b},
                         {"Partition 1 Physical Start", 10 * b},  {"Partition 1 Data Size", 4 * b + b / 2},
                         {"Partition 2 Physical Start", 40 * b},  {"Partition 2 Data Size", 2 * b},
                         {"Partition 3 Data Size", 2 * b}};  // unused: behind the data
  struct Part {
    u32 image_first, blocks, nominal;
  };
  const Part parts[] = {{0, 3, 0}, {3, 4, 10}, {7, 2, 40}};
  const u32 image_blocks = 13;  // four blocks behind the data
  const std::vector<u8> image = tagged_image(g, image_blocks);
  const BadSets bad = {{{}, {1, 12}, {11, 35, 41}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  fixtures::apply_records(g);
  OpsRig r(image_job(213, g, keys, bad, image));
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  EXPECT_EQ(r.host().failed_duts(), 0u);
  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage& device = *r.board().socket(d);
    const std::vector<u32> good = good_blocks(device, 0, g.blocks - 1);
    std::set<u32> homes;
    for (const Part& p : parts) {
      for (u32 k = 0; k < p.blocks; ++k) {
        const u32 block = good[p.nominal + k];
        EXPECT_TRUE(holds(device, block, image, p.image_first + k)) << "DUT " << d << " image block " << p.image_first + k;
        homes.insert(block);
      }
    }
    EXPECT_EQ(stray_blocks(device, homes), "") << "DUT " << d;
    std::vector<u8> back;
    ASSERT_EQ(r.read(back, d), 0) << "DUT " << d;
    for (const Part& p : parts) {
      const std::size_t block_bytes = static_cast<std::size_t>(g.page_bytes()) * g.pages_per_block;
      const auto at = static_cast<std::ptrdiff_t>(p.image_first * block_bytes);
      ASSERT_GE(back.size(), (p.image_first + p.blocks) * block_bytes);
      EXPECT_TRUE(std::equal(back.begin() + at, back.begin() + at + static_cast<std::ptrdiff_t>(p.blocks * block_bytes),
                             image.begin() + at))
          << "DUT " << d << ": read back differs in the partition from image block " << p.image_first;
    }
  }
  r.power_down();
}

// ---- Reserve indexes ----

// Image block 9, partition 0's reserve, would be carried by the walk to block 10 (image block
// 10's home) on the socket with bad block 3: there it has no home and reads as erased; on
// the others it reads its erased spare block. Every data block reads back.
TEST(ReserveIndex, CarriedPastEndReadsAsErased) {
  const Geometry& g = kX16Small;
  const std::vector<u8> image = tagged_image(g, 20);
  const BadSets bad = {{{}, {3}, {}, {}}};
  fixtures::apply_records(g);
  OpsRig r(image_job(66, g, smp_keys(g, {{0, 9, 9}, {10, 19, 10}}), bad, image));
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  ASSERT_EQ(r.erase(), 0);
  ASSERT_EQ(r.program(), 0);
  ASSERT_EQ(r.verify(), 0);
  EXPECT_EQ(r.host().failed_duts(), 0u);
  const std::size_t block_bytes = static_cast<std::size_t>(g.page_bytes()) * g.pages_per_block;
  for (int d : {0, 1}) {
    std::vector<u8> back;
    ASSERT_EQ(r.read(back, d), 0) << "DUT " << d;
    ASSERT_GE(back.size(), 20 * block_bytes);
    const auto at = [&](u32 b) { return static_cast<std::ptrdiff_t>(b * block_bytes); };
    EXPECT_TRUE(std::all_of(back.begin() + at(9), back.begin() + at(10), [](u8 v) { return v == 0xFF; }))
        << "DUT " << d << ": image block 9";
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + at(9), image.begin())) << "DUT " << d << ": partition 0";
    EXPECT_TRUE(std::equal(back.begin() + at(10), back.begin() + at(20), image.begin() + at(10))) << "DUT " << d << ": partition 1";
  }
  EXPECT_FALSE(r.rig().event_log_contains("mapped outside the device"));
  r.power_down();
}

// ---- Three bad-block kinds ----

// Kind 1 keeps every block in place: a bad block's image block is written on no block of
// that socket, and on every other socket where it belongs; kind 2 the same in pairs.
TEST(BadBlockKinds, ABadBlocksDataIsLeftOutOnItsSocketOnly) {
  const Geometry& g = kX16Small;
  const Features keys = {{"ALG_MBBS: Partition 0 Start", 1u},  {"ALG_MBBS: Partition 0 Length", 4u}, {"ALG_MBBS: Partition 0 Size", 4u},
                         {"ALG_MBBS: Partition 1 Start", 6u},  {"ALG_MBBS: Partition 1 Length", 4u}, {"ALG_MBBS: Partition 1 Size", 4u},
                         {"ALG_MBBS: Partition 2 Start", 12u}, {"ALG_MBBS: Partition 2 Length", 3u}, {"ALG_MBBS: Partition 2 Size", 5u}};
  const std::vector<u8> image = tagged_image(g, 15);
  const BadSets bad = {{{3}, {7}, {12}, {}}};
  fixtures::apply_records(g);
  OpsRig r(image_job(243, g, keys, bad, image));
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  EXPECT_EQ(r.host().failed_duts(), 0u);
  // Where each data image block lies on each socket (kNone: nowhere).
  const std::vector<std::vector<u32>> where = {
      {1, 2, kNone, 4, 6, 7, 8, 9, 12, 13, 14},  // block 3 bad: image block 3 left out
      {1, 2, 3, 4, kNone, kNone, 8, 9, 12, 13, 14},  // block 7 bad: the pair 6, 7 left out
      {1, 2, 3, 4, 6, 7, 8, 9, 13, 14, 15},  // kind 3 skips block 12
      {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 14}};
  const std::vector<u32> data = {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 14};
  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage& device = *r.board().socket(d);
    std::set<u32> homes;
    for (std::size_t i = 0; i < data.size(); ++i) {
      const u32 at = where[static_cast<std::size_t>(d)][i];
      if (at == kNone) continue;
      EXPECT_TRUE(holds(device, at, image, data[i])) << "DUT " << d << " image block " << data[i];
      homes.insert(at);
    }
    EXPECT_EQ(stray_blocks(device, homes), "") << "DUT " << d;
  }
  r.power_down();
}

// ---- On-chip ECC by block ----

// The blocks below the boot loader are programmed and verified with the device's ECC off,
// every later one with it on: verify then compares the main area only and leaves the spare
// words unread. The dies' record shows, for every block verified, how many words of each
// page the engine read back.
class MixedEcc : public ::testing::TestWithParam<Mode> {};

TEST_P(MixedEcc, VerifyReadsTheSpareAreaOnlyBelowTheBootLoader) {
  const Geometry& g = kSmall512x1024;
  const std::vector<u8> image = tagged_image(g, 8);
  const Features keys = {{"XLoader_Start", 0u}, {"BootLoader_Start", 2u}, {"OSimage_Start", 200u}};
  sim::Job job = image_job(259, g, keys, {{{5}, {}, {}, {}}}, image, GetParam());
  for (int d = 0; d < 4; ++d) job.socket(d).record_commands = true;
  fixtures::apply_records(g);
  OpsRig r(job);
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  const u32 page_words = g.page_bytes() / (g.bus_width / 8);
  const u32 main_words = g.main_bytes / (g.bus_width / 8);
  for (int d = 0; d < 4; ++d) {
    const std::vector<sim::NandCommand> record = r.board().socket(d)->commands();
    // The verify's reads: the page reads from column 0 behind the last program that give
    // out data (the engine's set-up reads give none).
    std::size_t last_program = 0;
    for (std::size_t i = 0; i < record.size(); ++i)
      if (record[i].op == sim::NandCommand::Op::program) last_program = i;
    std::map<u32, std::set<u32>> words_by_block;
    for (std::size_t i = last_program + 1; i < record.size(); ++i) {
      const sim::NandCommand& c = record[i];
      if (c.op == sim::NandCommand::Op::read && c.column == 0 && c.words != 0) words_by_block[c.block].insert(c.words);
    }
    // The image's data blocks: 0 (X-Loader) and 2 to 7 (boot loader), on DUT 0 block 5's
    // data a block further up.
    std::set<u32> want_blocks = {0, 2, 3, 4, 5, 6, 7};
    if (d == 0) want_blocks = {0, 2, 3, 4, 6, 7, 8};
    std::set<u32> got_blocks;
    for (const auto& [block, words] : words_by_block) got_blocks.insert(block);
    EXPECT_EQ(got_blocks, want_blocks) << "DUT " << d;
    for (const auto& [block, words] : words_by_block) {
      const u32 want = block < 2 ? page_words : main_words;
      EXPECT_EQ(words, std::set<u32>{want}) << "DUT " << d << " block " << block << (block < 2 ? ": ECC off" : ": ECC on");
    }
    // The data themselves: the X-Loader block on block 0, the boot loader's image blocks 2
    // to 7 on the good blocks from 2 on; block 1 (no partition's data) stays erased.
    const sim::NandPackage& device = *r.board().socket(d);
    std::set<u32> homes = {0};
    EXPECT_TRUE(holds(device, 0, image, 0)) << "DUT " << d << ": the X-Loader block";
    const std::vector<u32> good = good_blocks(device, 2, 99);
    for (u32 k = 0; k < 6; ++k) {
      EXPECT_TRUE(holds(device, good[k], image, 2 + k)) << "DUT " << d << ": image block " << 2 + k << " not on " << good[k];
      homes.insert(good[k]);
    }
    EXPECT_EQ(stray_blocks(device, homes), "") << "DUT " << d;
  }
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Smp, MixedEcc, ::testing::Values(Mode::cpu, Mode::sm),
                         [](const auto& info) { return std::string(opstest::mode_name(info.param)); });

}  // namespace
