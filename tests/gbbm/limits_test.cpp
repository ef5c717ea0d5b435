// The limits of the GBBM schemes on the devices: a reserve one block short of, exactly at
// and one block over its bad blocks, and block maps at their sectors' limits (127 and 128
// entries in one sector, 254 and 255 in the two that large pages program). A socket over a
// limit fails once, with its line and the read report; the others hold their maps whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "gbbm_rig.h"

namespace {

using namespace gbbmtest;

// count bad blocks from block `from` upwards, every `step`-th block.
std::vector<u32> run_of(u32 from, u32 count, u32 step = 1) {
  std::vector<u32> b;
  for (u32 i = 0; i < count; ++i) b.push_back(from + i * step);
  return b;
}

std::vector<u32> joined(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

enum class Fail { none, framework, map };

struct LimitCase {
  const char* name;
  u32 id;
  const Geometry* base;
  u32 blocks;
  u32 reserve;
  std::function<BadSets(const GbbmSetup&)> bad;
  std::array<Fail, 4> fails;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

std::string fail_line(const GbbmSetup& s, const BadSets& bad, int d, Fail f) {
  char line[120];
  if (f == Fail::framework) {
    std::snprintf(line, sizeof line, "To many bad blocks on Skt%d, need:%d blocks", 4 - d, static_cast<int>(s.allowed() + 2));
  } else {
    std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n",
                  static_cast<int>(listed_of(s, bad, d).size()), 4 - d);
  }
  return line;
}

class GbbmLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(GbbmLimits, SocketsOverALimitFailOnceTheOthersHoldTheirMaps) {
  const LimitCase& c = GetParam();
  const GbbmSetup s = setup_of(c.id, with_blocks(*c.base, c.blocks), c.reserve, 4);
  const BadSets bad = c.bad(s);
  GbbmJob job(s, bad);
  const auto results = job.run();

  // The framework's failures come first, then the scheme's.
  std::vector<sim::SocketFail> want_fails;
  for (Fail kind : {Fail::framework, Fail::map}) {
    for (int d = 0; d < 4; ++d) {
      if (c.fails[d] != kind) continue;
      want_fails.push_back({AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << d), 0, 1});
      const std::string line = fail_line(s, bad, d, kind);
      EXPECT_EQ(std::count(job.host().event_log().begin(), job.host().event_log().end(), line), 1) << line;
    }
  }
  // One report per failed socket in the whole job: power-up, erase, program (and its first
  // page, where the FENWIX scheme builds its pages again), verify.
  ASSERT_EQ(job.host().socket_fails().size(), want_fails.size()) << opstest::fails_text(job.host().socket_fails());
  for (std::size_t i = 0; i < want_fails.size(); ++i)
    EXPECT_TRUE(sim::test::same_fail(job.host().socket_fails()[i], want_fails[i])) << opstest::fails_text(job.host().socket_fails());
  EXPECT_EQ(results, (std::array<int, 3>{0, 0, 0}));

  for (int d = 0; d < 4; ++d) {
    if (c.fails[d] != Fail::none) {
      for (u32 b = 0; b < s.g.blocks; ++b) ASSERT_EQ(opstest::programmed_pages(job.ops().board(), d, b), 0u) << "DUT " << d;
      continue;
    }
    EXPECT_EQ(job.decode(d), "") << "DUT " << d;
  }
}

// The reserve full: the replacements from its two ends meet with no block between them.
TEST(GbbmReserve, AtItsLimitTheTwoEndsMeet) {
  for (u32 id : {33u, 95u}) {
    const GbbmSetup s = setup_of(id, fixtures::kSmall512, 20, 4);
    // Three locked-area blocks and the rest unlocked: every one takes a reserve block.
    const std::vector<u32> bad = joined({2, 4, 6}, run_of(30, s.allowed() - 3));
    const Plan p = plan_of(s, bad);
    ASSERT_FALSE(p.overflow);
    u32 lowest_top = s.g.blocks, highest_bottom = 0;
    for (const auto& [b, r] : p.entries) {
      if (b < s.unlocked) lowest_top = std::min(lowest_top, r);
      else highest_bottom = std::max(highest_bottom, r);
    }
    EXPECT_EQ(lowest_top, highest_bottom + 1) << "scheme " << id;
    GbbmJob job(s, {{bad, {}, {}, {}}});
    EXPECT_EQ(job.run(), (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(job.host().socket_fails().empty());
    EXPECT_EQ(job.decode(0), "");
    if (HasFailure()) return;
  }
}

// Reserves of 20 blocks on 128-block devices: one bad block short of the allowed count,
// exactly it (no reserve block left over) and one over it, and the allowed count with some
// inside the reserve itself (they replace themselves and are in no map).
BadSets reserve_sets(const GbbmSetup& s) {
  const u32 a = s.allowed();
  return {{joined({2, 4}, run_of(30, a - 3)), joined({2, 4, 6}, run_of(30, a - 3)), joined({2, 4, 6}, run_of(30, a - 2)),
           joined({3, s.rba_start() + 5, s.rba_start() + 9}, run_of(50, a - 3, 3))}};
}

// Maps at the limits of their sectors: 127 and 128 entries (one sector), 254 and 255 (the
// two sectors of a large page's map); a socket of allowed + 1 fails for its count alone.
BadSets one_sector_sets(const GbbmSetup& s) {
  return {{run_of(10, 127), run_of(10, 128), run_of(10, s.allowed() + 1), joined({2, 5}, run_of(300, 60, 2))}};
}
BadSets two_sector_sets(const GbbmSetup& s) {
  // 230 in the unlocked area (its 128th in the map's second sector), the rest in the reserve.
  const std::vector<u32> unlocked = run_of(10, 230);
  return {{joined(unlocked, run_of(s.rba_start() + 20, 24)), joined(unlocked, run_of(s.rba_start() + 20, 25)),
           run_of(10, s.allowed() + 1), joined({1, 2, 3}, run_of(20, 200))}};
}

const LimitCase kLimitCases[] = {
    {"gbbm2_reserve", 33, &fixtures::kSmall512, 128, 20, reserve_sets, {Fail::none, Fail::none, Fail::framework, Fail::none}},
    {"upcb_reserve", 28, &fixtures::kX16Mid, 128, 20, reserve_sets, {Fail::none, Fail::none, Fail::framework, Fail::none}},
    {"smd_reserve", 95, &fixtures::kSmall2k, 128, 20, reserve_sets, {Fail::none, Fail::none, Fail::framework, Fail::none}},
    {"gbbm2_one_sector", 33, &fixtures::kSmall512, 1024, 140, one_sector_sets,
     {Fail::none, Fail::map, Fail::framework, Fail::none}},
    // On 512-word pages the v2.2 format programs only a map's first sector.
    {"smd_512_one_sector", 95, &fixtures::kSmall512, 1024, 140, one_sector_sets,
     {Fail::none, Fail::map, Fail::framework, Fail::none}},
    {"smd_two_sectors", 95, &fixtures::kX16Mid, 1024, 280, two_sector_sets,
     {Fail::none, Fail::map, Fail::framework, Fail::none}},
    {"fenwix_two_sectors", 112, &fixtures::kSmall2k, 1024, 280, two_sector_sets,
     {Fail::none, Fail::map, Fail::framework, Fail::none}},
};

INSTANTIATE_TEST_SUITE_P(Gbbm, GbbmLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
