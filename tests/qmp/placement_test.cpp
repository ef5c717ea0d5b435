// Where every QMP scheme puts a partitioned image, read back from the simulated devices:
// a whole job on four sockets with bad blocks inside partitions, at their edges, in the
// gaps and just behind them. The reader is written here from the partition model: the
// i-th data block of a partition lies on the i-th good block from its Start, so inside
// [Start, End], on a good block and strictly increasing, while the reserve absorbs the
// partition's bad blocks; a socket with one bad block more than a reserve fails alone.
// Everything else on the devices stays erased, and only data blocks stay selected.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "host_record.h"
#include "ops_rig.h"
#include "qmp_rig.h"
#include "scheme_rig.h"

namespace {

using namespace qmptest;

// Three partitions: reserves of 3, 2 and 8 blocks; the last one ends on block 127, the last
// block of the 128-block geometries.
const std::vector<Part> kParts = {{2, 9, 5}, {12, 17, 4}, {20, 127, 100}};

// In the partitions' numbering. DUT 0: its first reserve exactly filled (Start, a middle
// block, End) and bad blocks at the Start and the end of the last partition; DUT 1: one
// bad block more than the second reserve (Start, a middle block, End); DUT 2: bad blocks in
// the gaps, just behind the second partition's End, and a run in the last partition.
const BadSets kBad = {{{2, 5, 9, 20, 127}, {12, 14, 17}, {10, 11, 18, 19, 40, 41, 42, 43, 44, 45}, {}}};
constexpr int kShortDut = 1;
constexpr u32 kShortPartition = 1;

// The same bad blocks in the devices' numbering.
BadSets device_bad(const QmpScheme& s, const BadSets& bad) {
  if (!s.xor_remapped) return bad;
  const XorNumbering x(*s.g);
  BadSets out;
  for (int d = 0; d < 4; ++d) {
    for (u32 b : bad[static_cast<std::size_t>(d)]) out[static_cast<std::size_t>(d)].push_back(x.device(b));
    std::sort(out[static_cast<std::size_t>(d)].begin(), out[static_cast<std::size_t>(d)].end());
  }
  return out;
}

bool listed(const std::vector<u32>& bad, u64 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); }

// The n-th position from `from` on (counted from 0) that is not bad.
u64 nth_good(const std::vector<u32>& bad, u64 from, u64 n) {
  for (u64 b = from;; ++b) {
    if (listed(bad, b)) continue;
    if (n-- == 0) return b;
  }
}

class Placement : public ::testing::TestWithParam<QmpScheme> {};

TEST_P(Placement, EveryPartitionOnItsGoodBlocksOnEveryPassingSocket) {
  const QmpScheme& s = GetParam();
  const Geometry& g = *s.g;
  const u32 dob = s.header_blocks;
  const u32 image_blocks = kParts.back().start + dob + kParts.back().length;
  const BadSets dev_bad = device_bad(s, kBad);
  fixtures::apply_records(g);
  opstest::OpsRig r(scheme_job(s, kParts, image_blocks, dev_bad));
  sim::SimHost& host = r.host();
  sim::test::HostRecord record(host);
  ASSERT_FALSE(opstest::host_error_of([&] { r.power_up(); }));

  // The one short partition fails its socket alone, its line first.
  ASSERT_EQ(host.socket_fails().size(), 1u) << opstest::fails_text(host.socket_fails());
  EXPECT_TRUE(sim::test::same_fail(host.socket_fails()[0], {AlgorithmTypes::DEV_OP_READ, 1u << kShortDut, 0, 1}));
  ASSERT_NE(record.line_before(0), nullptr);
  EXPECT_EQ(*record.line_before(0), line(s.short_line, kShortPartition, 4 - kShortDut));

  EXPECT_EQ(r.erase(), 0);
  EXPECT_EQ(r.program(), 0);
  EXPECT_EQ(r.verify(), 0);
  EXPECT_EQ(host.failed_duts(), 1u << kShortDut) << opstest::fails_text(host.socket_fails());

  // Only data blocks stay selected.
  for (u32 b = 0; b < g.blocks; ++b) {
    bool data = false;
    for (const Part& p : kParts) data = data || (b >= p.start + dob && b < p.start + dob + p.length);
    EXPECT_EQ(host.BlockEnableGet(BLOCK_OP_PROGRAM, b), data) << "image block " << b;
  }

  const XorNumbering xor_numbering(g);
  const auto device_block = [&](u64 position) {
    return s.xor_remapped ? xor_numbering.device(static_cast<u32>(position)) : static_cast<u32>(position);
  };
  const sim::NandGeometry ng = fixtures::nand_geometry(g);
  for (int d = 0; d < 4; ++d) {
    const sim::NandPackage& device = *r.board().socket(d);
    const std::vector<u32>& bad = kBad[static_cast<std::size_t>(d)];
    std::set<u32> homes;
    const auto holds = [&](u32 block, u32 image_block) {
      for (u32 page = 0; page < g.pages_per_block; ++page) {
        const std::vector<u8> want = sim::test::image_page(host.image(), ng, image_block, page);
        const auto got = device.device_page(block, page);
        if (!std::equal(want.begin(), want.end(), got.begin(), got.end())) return false;
      }
      return true;
    };
    if (d != kShortDut) {
      for (u32 p = 0; p < kParts.size(); ++p) {
        const Part& part = kParts[p];
        u64 previous = 0;
        for (u32 i = 0; i < part.length; ++i) {
          const u32 image_block = part.start + dob + i;
          if (s.block_for_block0 && p == 0) {
            // Block for block: data block i on block Start + i; a bad block's data is left out.
            if (listed(bad, part.start + i)) continue;
            EXPECT_TRUE(holds(device_block(part.start + i), image_block)) << "DUT " << d << " image block " << image_block;
            homes.insert(device_block(part.start + i));
            continue;
          }
          // The walk from Start (with the whole-list rule from Start - DOB, where the header's
          // image blocks come first).
          const u64 walk_from = s.block_for_block0 ? part.start - dob : part.start;
          const u64 home = nth_good(bad, walk_from, (s.block_for_block0 ? dob : 0) + i);
          ASSERT_GE(home, part.start) << "DUT " << d << " partition " << p;
          ASSERT_LE(home, part.end) << "DUT " << d << " partition " << p << ": data block " << i << " behind End";
          ASSERT_TRUE(i == 0 || home > previous) << "DUT " << d << " partition " << p;
          previous = home;
          EXPECT_TRUE(holds(device_block(home), image_block))
              << "DUT " << d << " partition " << p << ": image block " << image_block << " not on block " << home;
          homes.insert(device_block(home));
        }
      }
    }
    // Gaps, reserves and the failed socket stay erased; bad blocks hold only their marks
    // (or the zero pages of the scheme that fills them).
    const std::vector<u32>& dbad = dev_bad[static_cast<std::size_t>(d)];
    for (u32 b = 0; b < g.blocks; ++b) {
      if (homes.count(b) != 0 || (s.id == 129 && listed(dbad, b))) continue;
      EXPECT_EQ(opstest::programmed_pages(r.board(), d, b), 0u) << "DUT " << d << " block " << b << " programmed";
    }
  }
  // Every selected block has a home on every passing socket (but the data of partition 0's
  // bad blocks, where it is written block for block).
  EXPECT_EQ(r.rig().event_log_contains("mapped outside the device"), s.block_for_block0);
  r.power_down();
}

INSTANTIATE_TEST_SUITE_P(Qmp, Placement, ::testing::ValuesIn(schemes()),
                         [](const auto& info) { return std::string(info.param.label); });

// A power-up with new bad blocks gives the maps and the failures that a fresh object gives
// with them.
class SecondPowerUp : public ::testing::TestWithParam<QmpScheme> {};

TEST_P(SecondPowerUp, MapsAsAFreshObject) {
  const QmpScheme& s = GetParam();
  // DUT 2 fills the second reserve exactly, DUT 3 is one block short there.
  const BadSets later = device_bad(s, {{{3, 30, 127}, {}, {13, 15}, {12, 13, 14}}});
  fwtest::SchemeRig rig(scheme_job(s, kParts, 4), *s.g);
  sim::SimHost& host = rig.host();
  const auto second_power_up = [&](bool first_set) {
    BadBlockMgr* m = rig.build(s.g->blocks, 20);
    if (first_set) report(*m, device_bad(s, kBad));
    const std::size_t lines = host.event_log().size();
    const std::size_t fails = host.socket_fails().size();
    report(*m, later);
    const auto maps = translations(*m);
    // The scheme's own lines (the bad-block listing shows the host's socket states).
    std::vector<std::string> posted;
    for (std::size_t i = lines; i < host.event_log().size(); ++i)
      if (host.event_log()[i].rfind("Not enough", 0) == 0) posted.push_back(host.event_log()[i]);
    const std::vector<sim::SocketFail> reported(host.socket_fails().begin() + static_cast<std::ptrdiff_t>(fails),
                                                host.socket_fails().end());
    rig.destroy();
    return std::make_tuple(maps, posted, reported.size());
  };
  const auto [maps, posted, reports] = second_power_up(true);
  const auto [fresh_maps, fresh_posted, fresh_reports] = second_power_up(false);
  EXPECT_EQ(maps, fresh_maps);
  EXPECT_EQ(posted, fresh_posted);
  EXPECT_EQ(reports, fresh_reports);
  EXPECT_EQ(posted, std::vector<std::string>{line(s.short_line, 1, 1)}) << "DUT 3 is one short in the second partition";
  EXPECT_EQ(reports, 1u);
}

INSTANTIATE_TEST_SUITE_P(Qmp, SecondPowerUp, ::testing::ValuesIn(schemes()),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
