// Throughput of the shared ECC codes, as the schemes run them on every page they generate.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "BadBlockMgr_Ecc.h"
#include "BchCode.h"
#include "LineColumnEcc.h"
#include "Monahans_BCH.h"

namespace {

// The blocks are taken in turn from 256 KB of random data, so that each call reads data that
// is not already in the L1 cache, as when a page generator walks an image.
std::vector<u8> random_data(std::size_t n) {
  std::mt19937_64 rng(42);
  std::vector<u8> d(n);
  for (auto& x : d) x = static_cast<u8>(rng());
  return d;
}

constexpr std::size_t kData = 256 * 1024;

void BM_EccGen3(benchmark::State& state) {
  const auto d = random_data(kData);
  u8 ecc[3];
  std::size_t off = 0;
  for (auto _ : state) {
    BadBlockMgrEcc::EccGen3(d.data() + off, true, ecc);
    benchmark::DoNotOptimize(ecc);
    off = (off + 512) % kData;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen3);

void BM_make_ecc_512(benchmark::State& state) {
  const auto d = random_data(kData);
  u8 ecc[3];
  std::size_t off = 0;
  for (auto _ : state) {
    BadBlockMgrEcc::make_ecc_512(d.data() + off, ecc);
    benchmark::DoNotOptimize(ecc);
    off = (off + 512) % kData;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_make_ecc_512);

void BM_LineColumn256(benchmark::State& state) {
  const auto d = random_data(kData);
  std::size_t off = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LineColumnEcc::Compute(d.data() + off, 256));
    off = (off + 256) % kData;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_LineColumn256);

void BM_CalBootRomEcc(benchmark::State& state) {
  constexpr std::size_t kBlock = 2080;
  const auto d = random_data(kBlock * 64);
  u8 ecc[30];
  std::size_t off = 0;
  for (auto _ : state) {
    CalBootRomEcc(d.data() + off, ecc);
    benchmark::DoNotOptimize(ecc);
    off = (off + kBlock) % (kBlock * 64);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_CalBootRomEcc);

// The generic division on the shorter codes, for the schemes that will use it.
template <unsigned W>
void BM_BchRemainder(benchmark::State& state, unsigned m, u32 primitive, unsigned t) {
  static const BchCode::Remainder<W> division(BchCode::Generator(BchCode::GaloisField(m, primitive), t),
                                              BchCode::BitOrder::MsbFirst);
  const auto d = random_data(kData);
  std::size_t off = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(division.Compute(d.data() + off, 512));
    off = (off + 512) % kData;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 512);
}
void BM_Bch4Gf213(benchmark::State& state) { BM_BchRemainder<1>(state, 13, 0x201B, 4); }
void BM_Bch8Gf213(benchmark::State& state) { BM_BchRemainder<2>(state, 13, 0x201B, 8); }
BENCHMARK(BM_Bch4Gf213);
BENCHMARK(BM_Bch8Gf213);

}  // namespace

BENCHMARK_MAIN();
