// Throughput of the shared codes of the file-system, MTK, boot-ROM and table schemes, each on
// its own sector as the schemes run it for every page they generate. The label of each row
// names the throughput it must reach; bytes counted are the bytes each call reads.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Bch4Gf213Ecc.h"
#include "Bch4Gf214Ecc.h"
#include "Bch8Gf213Ecc.h"
#include "Imx31NfcHamming.h"
#include "MbbsBch4Ecc.h"
#include "Monahans6ByteEcc.h"
#include "MtkSpareLayout.h"
#include "NfcReedSolomon.h"
#include "Rs10Code.h"
#include "SmartMediaEcc256.h"

namespace {

// Sectors are taken in turn from 256 KB of random data, so that each call reads data that
// is not already in the L1 cache, as when a page generator walks an image.
constexpr std::size_t kData = 256 * 1024;
constexpr std::size_t kStride = 528;

std::vector<u8> random_data() {
  std::mt19937_64 rng(42);
  std::vector<u8> d(kData + kStride);
  for (auto& x : d) x = static_cast<u8>(rng());
  return d;
}

// Runs code(sector) over successive sectors; bytes is what one call reads.
template <class Code>
void Run(benchmark::State& state, std::size_t bytes, const char* target, Code code) {
  std::vector<u8> d = random_data();
  std::size_t off = 0;
  for (auto _ : state) {
    code(d.data() + off);
    benchmark::ClobberMemory();
    off = (off + kStride) % kData;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetLabel(target);
}

const char* const kBch4 = "target 1200 MB/s";
const char* const kBch8 = "target 900 MB/s";
const char* const kRs = "target 150 MB/s";
const char* const kHamming = "target 5 GB/s";

// ---- BCH ----

void BM_Bch4Gf213_V310Sector(benchmark::State& state) {
  Run(state, 520, kBch4, [](u8* s) { Bch4Gf213::make_ecc_512_4bit_v31(s); });
}
BENCHMARK(BM_Bch4Gf213_V310Sector);

void BM_Bch4Gf213_Mbbs(benchmark::State& state) {
  u8 ecc[8];
  Run(state, 512, kBch4, [&](const u8* s) {
    MbbsBch4::BCH_4bits_m13(s, ecc, 512, 8);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Bch4Gf213_Mbbs);

void BM_Bch4Gf214_Plexana(benchmark::State& state) {
  u8 ecc[7];
  Run(state, 521, kBch4, [&](const u8* s) {
    Bch4Gf214::CalculateECC(s, ecc, 14, 4224, 4168, 4, 521, 7);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Bch4Gf214_Plexana);

void BM_Bch8Gf213_Mx51(benchmark::State& state) {
  u8 ecc[14];
  Run(state, 524, kBch8, [&](const u8* s) {
    Bch8Gf213::ECC_Skip_MX51_14BYTE(s, ecc);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Bch8Gf213_Mx51);

// ---- Reed-Solomon ----

void BM_RsGf29_Nfc(benchmark::State& state) {
  u8 check[9];
  Run(state, 519, kRs, [&](const u8* s) {
    NfcReedSolomon::ComputeNFC_ECC_IMX35(s, check, 0);
    benchmark::DoNotOptimize(check);
  });
}
BENCHMARK(BM_RsGf29_Nfc);

void BM_RsGf210_Rs10(benchmark::State& state) {
  u8 check[10];
  Run(state, 512, kRs, [&](const u8* s) {
    Rs10::RS10_Encode(s, check);
    benchmark::DoNotOptimize(check);
  });
}
BENCHMARK(BM_RsGf210_Rs10);

// ---- Hamming packings ----

void BM_Hamming_Monahans6Byte(benchmark::State& state) {
  u8 ecc[6];
  Run(state, 512, kHamming, [&](const u8* s) {
    MonahansEcc::ECC_Monahans_6BYTE(s, ecc, 2);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Hamming_Monahans6Byte);

void BM_Hamming_MtkGetECCVal(benchmark::State& state) {
  u8 ecc[4];
  Run(state, 512, kHamming, [&](const u8* s) {
    MtkSpare::GetECCVal(s, ecc);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Hamming_MtkGetECCVal);

void BM_Hamming_MtkEcc256(benchmark::State& state) {
  u8 ecc[3];
  Run(state, 256, kHamming, [&](const u8* s) {
    MtkSpare::make_ecc_256_ECC2(ecc, s);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Hamming_MtkEcc256);

void BM_Hamming_SmartMedia256(benchmark::State& state) {
  u8 ecc[3];
  Run(state, 256, kHamming, [&](const u8* s) {
    SmartMediaEcc::Compute256(s, ecc);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Hamming_SmartMedia256);

void BM_Hamming_SmartMedia512(benchmark::State& state) {
  u8 ecc[6];
  Run(state, 512, kHamming, [&](const u8* s) {
    SmartMediaEcc::ECC_Monahans_2_3BByte(s, ecc);
    benchmark::DoNotOptimize(ecc);
  });
}
BENCHMARK(BM_Hamming_SmartMedia512);

void BM_Hamming_Imx31Data(benchmark::State& state) {
  Run(state, 512, kHamming, [](const u8* s) { benchmark::DoNotOptimize(Imx31Hamming::make_ecc_512byte(s)); });
}
BENCHMARK(BM_Hamming_Imx31Data);

}  // namespace

BENCHMARK_MAIN();
