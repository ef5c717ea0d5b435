// Host time of one bus access of the simulated board, with its checkers and counters on
// as in every test (target: at most 25 ns median).
#include <benchmark/benchmark.h>

#include "board.h"
#include "fpga.h"
#include "hw.h"

namespace {

sim::BoardConfig bench_config() {
  sim::BoardConfig config;
  config.device.blocks = 256;
  return config;
}

void BM_Reg16Read(benchmark::State& state) {
  sim::Board board(bench_config());
  hw::attach(&board);
  const hw::Reg16 reg(sim::fpga_reg_address(sim::fpga_reg::socket));
  for (auto _ : state) benchmark::DoNotOptimize(reg.read());
  state.SetItemsProcessed(state.iterations());
  if (!board.checkers().empty()) state.SkipWithError("checker findings");
}
BENCHMARK(BM_Reg16Read)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Reg16Write(benchmark::State& state) {
  sim::Board board(bench_config());
  hw::attach(&board);
  const hw::Reg16 reg(sim::fpga_reg_address(sim::fpga_reg::mode));
  u16 v = 0;
  for (auto _ : state) reg.write(v++);
  state.SetItemsProcessed(state.iterations());
  if (!board.checkers().empty()) state.SkipWithError("checker findings");
}
BENCHMARK(BM_Reg16Write)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GangPortPoll(benchmark::State& state) {
  sim::Board board(bench_config());
  hw::attach(&board);
  const hw::Reg16 gang(sim::fpga_gang_port);
  for (auto _ : state) benchmark::DoNotOptimize(gang.read());
  state.SetItemsProcessed(state.iterations());
  if (!board.checkers().empty()) state.SkipWithError("checker findings");
}
BENCHMARK(BM_GangPortPoll)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PageMemoryWrite(benchmark::State& state) {
  sim::Board board(bench_config());
  hw::attach(&board);
  const hw::Mem32 page(sim::fpga_page_memory);
  u32 i = 0;
  for (auto _ : state) {
    page.write(i & 2047, i);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  if (!board.checkers().empty()) state.SkipWithError("checker findings");
}
BENCHMARK(BM_PageMemoryWrite)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
