// The partition schemes' work per power-up and per block on the whole of this build's
// device (4,096 blocks) with 80 bad blocks on each of the four sockets: building the four
// block maps at a bad-block report (the searching happens there once; target: at most
// 20 ms of host time per report), and the translation of one image block, one table
// lookup per socket (target: at most 50 ns).
#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>

#include "scheme_rig.h"

namespace {

const fixtures::Geometry& full() { return fixtures::record_geometry("x16-4096"); }

// Up to 28 partitions of equal size over the device, given in pages, reserves of a tenth;
// the MBBS scheme's 16 in blocks, all of the skip kind but the first two.
sim::Job partition_job(u32 id) {
  const fixtures::Geometry& g = full();
  sim::Job job = fixtures::make_job(g, 4);
  job.special_features["Bad block handling type"] = id;
  job.special_features["BB: max allowed"] = 80u;
  const u32 parts = id == 243 ? 16 : 28;
  const u32 size = g.blocks / parts;
  if (id == 243) {
    for (u32 p = 0; p < parts; ++p) {
      const std::string k = "ALG_MBBS: Partition " + std::to_string(p);
      job.special_features[k + " Start"] = p * size;
      job.special_features[k + " Size"] = size;
      job.special_features[k + " Length"] = size - size / 10;
    }
  } else {
    job.special_features["SMP Partition Number"] = parts;
    for (u32 p = 0; p < parts; ++p) {
      const std::string k = "SMP Partition " + std::to_string(p + 1);
      job.special_features[k + " Start"] = p * size * g.pages_per_block;
      job.special_features[k + " End"] = ((p + 1) * size - 1) * g.pages_per_block;
      job.special_features[k + " Length"] = (size - size / 10) * g.pages_per_block;
    }
    if (id == 215) {
      job.special_features["SWP: Special Range Start Block"] = 2 * size + 4;
      job.special_features["SWP: Special Range End Block"] = 2 * size + 4 + 2 * (size / 3) - 1;
    }
  }
  std::mt19937 rng(id);
  for (int d = 0; d < 4; ++d) {
    std::set<u32> bad;
    while (bad.size() < 80) bad.insert(1 + rng() % (g.blocks - 1));
    job.socket(d).bad_blocks.assign(bad.begin(), bad.end());
  }
  return job;
}

void BM_MapsAtAReport(benchmark::State& state) {
  const u32 id = static_cast<u32>(state.range(0));
  fwtest::SchemeRig rig(partition_job(id), full());
  rig.build(full().blocks, 80);
  for (auto _ : state) benchmark::DoNotOptimize(rig.power_up());
  if (rig.host().failed_duts() != 0) state.SkipWithError("a socket failed");
}
BENCHMARK(BM_MapsAtAReport)->Arg(66)->Arg(215)->Arg(243)->Unit(benchmark::kMillisecond);

void BM_Translate(benchmark::State& state) {
  fwtest::SchemeRig rig(partition_job(66), full());
  BadBlockMgr* m = rig.build(full().blocks, 80);
  rig.power_up();
  u32 b = 0;
  u32 phys[4];
  for (auto _ : state) {
    m->BlockNumTranslate(b, phys);
    benchmark::DoNotOptimize(phys);
    b = (b + 1) % full().blocks;
  }
}
BENCHMARK(BM_Translate);

}  // namespace

BENCHMARK_MAIN();
