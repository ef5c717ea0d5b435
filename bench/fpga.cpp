// Cost of the simulated board's bus accesses and of the FPGA driver's bring-up with its
// self-tests, on this build's board (type 1, accelerated FPGA of revision 6, this build's
// device in four sockets), with the checkers and counters on as in tests.
//
// BM_BusAccess reports ns per access for each kind of access; BM_BusAccessMix runs the mix
// that dominates a job (page memory, registers, gang data cycles and compares) and is the
// figure to hold at or below 25 ns (median of the repetitions). BM_DriverInitialize is one
// NANDHardwareAPI::Initialize with its register and page-memory self-tests (<= 0.5 s).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "board.h"
#include "job.h"
#include "sim_host.h"

namespace {

constexpr u32 B = sim::fpga_base;

// This build's board and host with the driver brought up, the devices powered and the
// chip enable low.
struct Bench {
  Bench() {
    job.board.device.blocks = 256;
    job.image.random = true;
    job.image.blocks = 1;
    board = std::make_unique<sim::Board>(job.board);
    hw::attach(board.get());
    host = std::make_unique<sim::SimHost>(job, *board);
    LM_Phapi::LMRegisterAPI(host.get());
    api = NANDHardwareAPI::CreateObj();
    api->Initialize(host.get(), false);
    NAND_API_PARMS p{2112, 5, 16, 0, true, 0};
    api->SetFPGADefaults();
    api->SM_InitNandParameters(&p);
    api->InitPins(PIN_08, PIN_06, PIN_BB, PIN_BC, PIN_BD);
    host->Supply1Set(330, true);
    api->PinSet(PIN_08, PIN_LEVEL_LOW);
  }
  ~Bench() {
    api->DeleteObj();
    host.reset();
    board.reset();
  }
  // A page read set-up on block 1 page 0 of every socket, so that reads return data.
  void read_setup() {
    api->SetCLE(true);
    api->m_GANG_DATA_REG.write(0x00);
    api->SetCLE(false);
    for (u32 k = 0; k < 5; ++k) {
      const u16 a[4] = {0, 0, 0, 0};
      const u16 row[4] = {64, 64, 64, 64};
      api->AddrWriteSet(k == 2 ? row : a);
    }
    api->SetCLE(true);
    api->m_GANG_DATA_REG.write(0x30);
    api->SetCLE(false);
    host->DelayUS(30);
    api->SetCLE(true);
    api->m_GANG_DATA_REG.write(0x00);
    api->SetCLE(false);
  }
  sim::Job job;
  std::unique_ptr<sim::Board> board;
  std::unique_ptr<sim::SimHost> host;
  NANDHardwareAPI* api = nullptr;
};

enum Kind { page_store, page_load, reg_store, reg_load, gang_write, gang_read, sm_poll };

void BM_BusAccess(benchmark::State& state) {
  Bench b;
  const auto kind = static_cast<Kind>(state.range(0));
  const hw::Mem32 page(B + 0x10000);
  const hw::Reg16 dut1(sim::fpga_reg_address(0));
  const hw::Reg16 gang(sim::fpga_gang_port);
  const hw::Reg32 ctrl(B + 0x80);
  constexpr u32 n = 2048;
  if (kind == gang_write) {
    // Data cycles of a page program: the command and address first, data beyond the page
    // end are ignored by the dies.
    b.api->SetCLE(true);
    gang.write(0x80);
    b.api->SetCLE(false);
  }
  if (kind == gang_read) b.read_setup();
  u32 sum = 0;
  for (auto _ : state) {
    switch (kind) {
      case page_store: for (u32 j = 0; j < n; ++j) page.write(j, j); break;
      case page_load: for (u32 j = 0; j < n; ++j) sum += page.read(j); break;
      case reg_store: for (u32 j = 0; j < n; ++j) dut1.write(static_cast<u16>(j)); break;
      case reg_load: for (u32 j = 0; j < n; ++j) sum += dut1.read(); break;
      case gang_write: for (u32 j = 0; j < n; ++j) gang.write(static_cast<u16>(j)); break;
      case gang_read: for (u32 j = 0; j < n; ++j) sum += gang.read(); break;
      case sm_poll: for (u32 j = 0; j < n; ++j) sum += ctrl.read(); break;
    }
  }
  benchmark::DoNotOptimize(sum);
  // Seconds per access (shown with an SI prefix: "20n" is 20 ns).
  state.counters["per_access"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The mix of a job's bus traffic: a page copied into page memory and read back, register
// writes and reads, a page of gang data cycles and a page of gang compares.
void BM_BusAccessMix(benchmark::State& state) {
  Bench b;
  const hw::Mem32 page(B + 0x10000);
  const hw::Reg16 value(sim::fpga_compare_value);
  const hw::Reg16 gang(sim::fpga_gang_port);
  const hw::Reg16 dut1(sim::fpga_reg_address(0));
  constexpr u32 n = 1056;  // words of a page
  u64 accesses = 0;
  u32 sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.read_setup();
    state.ResumeTiming();
    for (u32 j = 0; j < n; ++j) page.write(j, j * 3);
    for (u32 j = 0; j < n; ++j) sum += page.read(j);
    for (u32 j = 0; j < 64; ++j) {
      dut1.write(static_cast<u16>(j));
      sum += dut1.read();
    }
    for (u32 j = 0; j < n; ++j) {
      value.write(static_cast<u16>(j));
      sum += gang.read();
    }
    accesses += 2 * n + 128 + 2 * n;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["per_access"] =
      benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DriverInitialize(benchmark::State& state) {
  Bench b;
  for (auto _ : state) b.api->Initialize(b.host.get(), false);
}

}  // namespace

BENCHMARK(BM_BusAccess)
    ->ArgName("kind")
    ->DenseRange(page_store, sm_poll)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BusAccessMix)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DriverInitialize)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
