// Programming and verifying the whole of this build's device (4,096 blocks of 64 pages of
// 4,224 bytes) on four sockets, with the page state machine and with CPU-driven cycles,
// through the real module on the simulated programmer, checkers and counters on.
//
// Reported per run: host_s (wall time of program + verify) and cpu_s (the process's CPU
// time for them, which other load on the machine does not inflate), device_s (simulated
// device time), host/device (target: at most 0.10 on the state machine), least_s (what
// the devices' own transfer and program/read times allow at the least: per page, its bus
// words at 50 ns plus tPROG, and tR plus its bus words at 50 ns), device/least (target:
// at most 1.10 on the state machine), bus_accesses (the module's loads and stores, each
// one a bus cycle of the board), and peak_MB (the process's peak resident memory, the
// generated image included; target: at most peak_limit_MB, 1.25 times the image plus
// 100 MB: the devices' pages refer to the image's bytes until they differ).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>

#include "ops_rig.h"
#include "simclock.h"

namespace {

using opstest::Mode;
using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

u64 bus_accesses(const sim::Counters& c) { return c.loads16 + c.stores16 + c.loads32 + c.stores32; }

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes
}

// One pass over the image in windows of at most 64 blocks, each window built when its
// turn comes (the host holds one image, not a second copy in windows).
template <class Call>
int each_window(sim::SimHost& host, Call call) {
  for (u32 first = 0; first < host.image_blocks(); first += sim::max_window_blocks) {
    std::vector<sim::RequestWindow> w = host.request_windows(first, std::min(sim::max_window_blocks, host.image_blocks() - first));
    host.begin_request(w[0]);
    const int r = call(w[0]);
    host.end_request();
    if (r != 0) return r;
  }
  return 0;
}

void BM_FullDevice(benchmark::State& state) {
  const Mode mode = state.range(0) == 0 ? Mode::sm : Mode::cpu;
  sim::Job job = opstest::ops_job(mode, 4096, 77);
  job.board.device.blocks = 4096;
  job.special_features["Bad block handling type"] = 0u;  // every image block on its own number
  const sim::NandGeometry& g = job.geometry();
  const double pages = 4096.0 * g.pages_per_block;
  const double words = g.page_bytes() / (g.bus_width / 8.0);
  const double least_ns = pages * (words * 50.0 + static_cast<double>(g.timing.program_ns)) +
                          pages * (static_cast<double>(g.timing.read_ns) + words * 50.0);
  const double image_mb = 4096.0 * g.pages_per_block * g.page_bytes() / (1024.0 * 1024.0);

  for (auto _ : state) {
    opstest::OpsRig r(job);
    r.power_up();
    sim::SimHost& host = r.host();
    const u64 device_start = rtos::now_ns();
    const u64 accesses_start = bus_accesses(r.board().counters());
    const double cpu_start = cpu_seconds();
    const auto host_start = Clock::now();
    host.set_current_op(AlgorithmTypes::DEV_OP_PROGRAM);
    const int p = each_window(host, [&](sim::RequestWindow& w) { return r.alg().Program(w.info); });
    host.set_current_op(AlgorithmTypes::DEV_OP_VERIFY);
    const int v = each_window(host, [&](sim::RequestWindow& w) { return r.alg().Verify(w.info); });
    const double host_s = std::chrono::duration<double>(Clock::now() - host_start).count();
    const double cpu_s = cpu_seconds() - cpu_start;
    const u64 accesses = bus_accesses(r.board().counters()) - accesses_start;
    const double device_s = static_cast<double>(rtos::now_ns() - device_start) / 1e9;
    r.power_down();
    if (p != 0 || v != 0 || !host.socket_fails().empty()) state.SkipWithError("the job failed");
    state.SetIterationTime(host_s);
    state.counters["host_s"] = host_s;
    state.counters["cpu_s"] = cpu_s;
    state.counters["device_s"] = device_s;
    state.counters["least_s"] = least_ns / 1e9;
    state.counters["device/least"] = device_s / (least_ns / 1e9);
    state.counters["host/device"] = host_s / device_s;
    state.counters["bus_accesses"] = static_cast<double>(accesses);
  }
  state.counters["image_MB"] = image_mb;
  state.counters["peak_MB"] = peak_rss_mb();
  state.counters["peak_limit_MB"] = 1.25 * image_mb + 100.0;
}

BENCHMARK(BM_FullDevice)
    ->ArgName("cpu")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
