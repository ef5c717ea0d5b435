// One job on the simulated programmer: the board and the host are built from the job, the
// load module is started and handed the host, and the host then calls the algorithm
// object directly: Initialize, PowerUp, the job's operations in their order, PowerDown.
// Every socket's result comes from the failures the algorithm reported to the host.
#include "job_run.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>

#include "FlashAlg64.h"
#include "board.h"
#include "host_error.h"
#include "module_link.h"
#include "nand_package.h"
#include "runner.h"
#include "sim_host.h"
#include "simclock.h"

namespace {

namespace fs = std::filesystem;
using Op = AlgorithmTypes::DEV_OP_E;

// ---- Ctrl-C ----

// The host of the running job, for the signal handler. The first Ctrl-C asks the job to
// stop; the handler then steps aside, so that a second one ends the program.
std::atomic<sim::SimHost*> g_running_host{nullptr};
volatile std::sig_atomic_t g_stop_requested = 0;
static_assert(std::atomic<sim::SimHost*>::is_always_lock_free);

extern "C" void on_interrupt(int) {
  g_stop_requested = 1;
  if (sim::SimHost* host = g_running_host.load()) host->request_abort();
  std::signal(SIGINT, SIG_DFL);
}

// ---- The job's state as the operations go ----

struct Run {
  sim::SimHost& host;
  FlashAlg64& alg;
  const RunOptions& options;
  std::ostream& out;
  std::vector<u8> read_back;  // the image read back, in the image file's layout
  bool read_done = false;
  // Failures the runner adds: an operation that ended as failed without naming a socket
  // fails the sockets that were still in the job.
  std::map<int, std::string> runner_fails;  // DUT -> reason
};

std::string_view op_name(Op op) {
  switch (op) {
    case Op::DEV_OP_IDCHECK: return "idcheck";
    case Op::DEV_OP_BLANKCHECK: return "blankcheck";
    case Op::DEV_OP_ERASE: return "erase";
    case Op::DEV_OP_PROGRAM: return "program";
    case Op::DEV_OP_VERIFY: return "verify";
    case Op::DEV_OP_READ: return "read";
    case Op::DEV_OP_BADBLOCK: return "bad-block check";
    case Op::DEV_OP_PROG_VERIFY: return "program-verify";
    case Op::DEV_OP_READ_VERIFY: return "read-verify";
    case Op::DEV_OP_NONE: return "set-up";
  }
  return "operation";
}

void progress(Run& run, std::string_view what, u32 done, u32 total) {
  if (!run.options.progress) return;
  run.out << "\r\033[K" << what << ": block " << done << " of " << total << std::flush;
}

void progress_clear(Run& run) {
  if (run.options.progress) run.out << "\r\033[K" << std::flush;
}

// Each request window in turn, built when its turn comes (a large image is not held a
// second time in windows); a nonzero answer ends the operation with it.
template <typename Call>
int each_window(Run& run, std::string_view what, Call call) {
  const u32 total = run.host.image_blocks();
  int result = 0;
  for (u32 first = 0; first < total && result == 0; first += sim::max_window_blocks) {
    std::vector<sim::RequestWindow> windows =
        run.host.request_windows(first, std::min(sim::max_window_blocks, total - first));
    for (sim::RequestWindow& w : windows) {
      progress(run, what, w.info.start_blk, total);
      run.host.begin_request(w);
      result = call(w);
      run.host.end_request();
      if (result != 0) break;
    }
  }
  progress_clear(run);
  return result;
}

// The operations that run as one call over the device (blank check, erase) show their
// progress from the host's side: the engine asks SysEvtChk once per block.
class RunnerHost : public sim::SimHost {
 public:
  using sim::SimHost::SimHost;
  int SysEvtChk() override {
    if (progress_run != nullptr && ++progress_blocks % 16 == 0)
      progress(*progress_run, progress_what, progress_blocks, job().geometry().blocks);
    return sim::SimHost::SysEvtChk();
  }
  Run* progress_run = nullptr;
  std::string_view progress_what;
  u32 progress_blocks = 0;
};

template <typename Call>
int with_block_progress(Run& run, std::string_view what, Call call) {
  auto& host = static_cast<RunnerHost&>(run.host);
  host.progress_run = run.options.progress ? &run : nullptr;
  host.progress_what = what;
  host.progress_blocks = 0;
  const int result = call();
  host.progress_run = nullptr;
  progress_clear(run);
  return result;
}

int do_idcheck(Run& run) { return run.alg.IDCheck() ? 0 : 1; }
int do_blankcheck(Run& run) { return with_block_progress(run, "blankcheck", [&] { return run.alg.BlankCheck(); }); }
int do_erase(Run& run) { return with_block_progress(run, "erase", [&] { return run.alg.Erase(); }); }

int do_program(Run& run) {
  return each_window(run, "program", [&](sim::RequestWindow& w) { return run.alg.Program(w.info); });
}

int do_verify(Run& run) {
  return each_window(run, "verify", [&](sim::RequestWindow& w) { return run.alg.Verify(w.info); });
}

int do_program_verify(Run& run) {
  const int result = do_program(run);
  return result != 0 ? result : do_verify(run);
}

int do_read(Run& run) {
  run.read_back.clear();
  const int result = each_window(run, "read", [&](sim::RequestWindow& w) {
    // What the engine does not fill reads back erased, never as the image.
    std::fill(w.data.begin(), w.data.end(), u8{0xFF});
    const int r = run.alg.Read(w.info);
    // The engine puts the pages read into the request's buffer, in the image's layout.
    run.read_back.insert(run.read_back.end(), w.data.begin(), w.data.end());
    return r;
  });
  // The read ends on the socket read alone; the host puts every socket back in the job.
  run.host.ReadPhaseSet(1);
  run.read_done = result == 0;
  return result;
}

// The job's operations: the name a job file gives, the operation the host reports as
// current, and what the host calls.
struct Operation {
  std::string_view name;
  Op op;
  int (*run)(Run&);
};

constexpr Operation kOperations[] = {
    {"idcheck", Op::DEV_OP_IDCHECK, do_idcheck},
    {"blankcheck", Op::DEV_OP_BLANKCHECK, do_blankcheck},
    {"erase", Op::DEV_OP_ERASE, do_erase},
    {"program", Op::DEV_OP_PROGRAM, do_program},
    {"verify", Op::DEV_OP_VERIFY, do_verify},
    {"read", Op::DEV_OP_READ, do_read},
    {"program-verify", Op::DEV_OP_PROG_VERIFY, do_program_verify},
    // A read-verify compares the devices with the image over the blocks a read covers.
    {"read-verify", Op::DEV_OP_READ_VERIFY, do_verify},
};

const Operation* find_operation(std::string_view name) {
  for (const Operation& o : kOperations)
    if (o.name == name) return &o;
  return nullptr;
}

// ---- Results ----

}  // namespace

std::string socket_fail_text(const sim::SocketFail& f) {
  char text[120];
  switch (f.op) {
    case Op::DEV_OP_BLANKCHECK:
    case Op::DEV_OP_ERASE:
    case Op::DEV_OP_PROGRAM:
    case Op::DEV_OP_VERIFY:
    case Op::DEV_OP_READ:
    case Op::DEV_OP_PROG_VERIFY:
    case Op::DEV_OP_READ_VERIFY:
      // Failure addresses are block << 12 | page.
      std::snprintf(text, sizeof text, "%s at block %u page %u, value 0x%04X", std::string(op_name(f.op)).c_str(),
                    static_cast<unsigned>(f.addr >> 12), static_cast<unsigned>(f.addr & 0xFFF),
                    static_cast<unsigned>(f.value));
      break;
    default:
      std::snprintf(text, sizeof text, "%s, address 0x%X, value 0x%04X", std::string(op_name(f.op)).c_str(),
                    static_cast<unsigned>(f.addr), static_cast<unsigned>(f.value));
      break;
  }
  return text;
}

namespace {

std::string time_text(u64 ns) {
  char text[40];
  if (ns >= 1'000'000'000ull)
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ns) / 1e9);
  else if (ns >= 1'000'000ull)
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(ns) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.3f us", static_cast<double>(ns) / 1e3);
  return text;
}

// One line per socket, host numbering 1 to 4. Returns whether any socket failed.
bool print_results(const sim::Job& job, const sim::SimHost& host, const Run* run, bool finished, std::ostream& out) {
  bool any_failed = false;
  for (int socket = 1; socket <= 4; ++socket) {
    const int dut = 4 - socket;
    out << "socket " << socket << ": ";
    if (job.socket(dut).skip) {
      out << "skipped\n";
      continue;
    }
    const sim::SocketFail* first = nullptr;
    for (const sim::SocketFail& f : host.socket_fails())
      if (f.duts & (1u << dut)) {
        first = &f;
        break;
      }
    if (first != nullptr) {
      out << "FAIL (" << socket_fail_text(*first) << ")\n";
      any_failed = true;
    } else if (run != nullptr && run->runner_fails.count(dut) != 0) {
      out << "FAIL (" << run->runner_fails.at(dut) << ")\n";
      any_failed = true;
    } else if (!finished) {
      out << "not finished\n";
    } else {
      out << "PASS\n";
    }
  }
  return any_failed;
}

void print_device_time(const sim::SimHost& host, u64 start_ns, std::ostream& out) {
  out << "simulated device time: " << time_text(rtos::now_ns() - start_ns);
  std::string parts;
  for (const Operation& o : kOperations) {
    const u64 t = host.op_time_ns(o.op);
    if (t != 0) parts += (parts.empty() ? "" : ", ") + std::string(o.name) + " " + time_text(t);
  }
  if (!parts.empty()) out << " (" << parts << ")";
  out << '\n';
}

void print_findings(const sim::Board& board, std::ostream& err) {
  const auto& findings = board.checkers().findings();
  if (findings.empty()) return;
  err << "nandjob: the board's checkers found " << findings.size() << " fault(s) of the algorithm:\n";
  constexpr std::size_t shown = 20;
  for (std::size_t i = 0; i < findings.size() && i < shown; ++i)
    err << "  " << sim::finding_kind_name(findings[i].kind) << ": " << findings[i].text << '\n';
  if (findings.size() > shown) err << "  ... and " << findings.size() - shown << " more\n";
}

// --dump DIR: each populated socket's pages with their spare bytes, block after block, up
// to the last block that is not erased.
bool write_dumps(const sim::Board& board, const std::string& dir, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    err << "nandjob: --dump: cannot create " << dir << ": " << ec.message() << '\n';
    return false;
  }
  for (int dut = 3; dut >= 0; --dut) {
    const sim::NandPackage* package = board.socket(dut);
    if (package == nullptr) continue;
    const fs::path path = fs::path(dir) / ("socket" + std::to_string(4 - dut) + ".bin");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) package->dump(file);
    if (!file) {
      err << "nandjob: --dump: cannot write " << path.string() << '\n';
      return false;
    }
    out << "dump: " << path.string() << " (" << package->used_blocks() << " blocks)\n";
  }
  return true;
}

bool write_read_back(const Run& run, const std::string& path, std::ostream& out, std::ostream& err) {
  if (!run.read_done) {
    err << "nandjob: --read: the read did not complete; " << path << " not written\n";
    return true;  // the job's status tells why
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(run.read_back.data()), static_cast<std::streamsize>(run.read_back.size()));
  if (!file) {
    err << "nandjob: --read: cannot write " << path << '\n';
    return false;
  }
  out << "read back: " << path << " (" << run.read_back.size() << " bytes)\n";
  return true;
}

}  // namespace

void install_stop_handler() {
  g_stop_requested = 0;
  std::signal(SIGINT, on_interrupt);
}

void remove_stop_handler() { std::signal(SIGINT, SIG_DFL); }

int run_job(const sim::Job& job, const RunOptions& options, std::ostream& out, std::ostream& err) {
  for (const std::string& name : job.operations) {
    if (find_operation(name) == nullptr) {
      err << "nandjob: operation \"" << name << "\" is not known to this runner\n";
      return NANDJOB_CANNOT_RUN;
    }
  }
  bool has_read = false;
  for (const std::string& name : job.operations) has_read = has_read || name == "read";
  if (!options.read_file.empty() && !has_read) {
    err << "nandjob: --read needs a job whose operations include \"read\"\n";
    return NANDJOB_CANNOT_RUN;
  }

  sim::Board board(job.board);
  hw::attach(&board);
  std::optional<RunnerHost> host_slot;
  try {
    host_slot.emplace(job, board);
  } catch (const std::exception& e) {
    err << "nandjob: cannot run the job: " << e.what() << '\n';
    return NANDJOB_CANNOT_RUN;
  }
  sim::SimHost& host = *host_slot;
  // The signal handler reaches the host only while it exists, however run_job ends.
  struct HostForStop {
    explicit HostForStop(sim::SimHost* host) { g_running_host.store(host); }
    ~HostForStop() { g_running_host.store(nullptr); }
  } host_for_stop(&host);
  if (g_stop_requested) host.request_abort();
  host.on_event([&](const std::string& line) {
    if (options.progress) out << "\r\033[K";
    out << "event: " << line << '\n';
  });
  const u64 start_ns = rtos::now_ns();

  sim::ModuleLink module(options.module);
  if (!module.connect(&host)) {
    err << "nandjob: cannot load the algorithm: " << module.error() << '\n';
    return NANDJOB_CANNOT_RUN;
  }
  // The host holds the object through its ZPAlgorithm view; the flash and page-wise
  // operations are reached through the full FlashAlg64 object, as on the target.
  FlashAlg64& alg = static_cast<FlashAlg64&>(static_cast<FlashAlg&>(*module.algorithm()));

  Run run{host, alg, options, out, {}, false, {}};
  std::string stage = "initialisation";
  bool powered = false;
  bool stopped = false;
  bool finished = false;
  std::optional<std::string> error;  // what ended the job, with the step it ended in
  bool ended_by_stop = false;         // the algorithm's error after the host's stop answer
  // One step of the job; false when the job ends with it. A step that ends as failed
  // without naming a socket fails every socket that was still in the job; otherwise the
  // sockets still active go on to the next step, as on the programmer.
  auto step = [&](std::string_view name, Op op, auto call) {
    stage = std::string(name);
    const u8 failed_before = host.failed_duts();
    const u8 active_before = host.active_duts();
    host.set_current_op(op);
    const int result = call();
    if (host.abort_requested()) {
      stopped = true;
      return false;
    }
    if (result != 0) {
      out << name << ": ended with result " << result << '\n';
      if (host.failed_duts() == failed_before) {
        for (int dut = 0; dut < 4; ++dut)
          if (active_before & (1u << dut))
            run.runner_fails[dut] = std::string(name) + " ended with result " + std::to_string(result);
        return false;
      }
    }
    if (host.failed_duts() != failed_before && job.stop_on_fail) return false;
    return host.active_duts() != 0;
  };
  try {
    host.set_current_op(Op::DEV_OP_NONE);
    alg.Initialize();
    powered = true;
    bool go_on = step("power-up", Op::DEV_OP_NONE, [&] { return alg.PowerUp(); });
    std::size_t done = 0;
    while (go_on && done < job.operations.size()) {
      const Operation& o = *find_operation(job.operations[done++]);
      go_on = step(o.name, o.op, [&] { return o.run(run); });
    }
    // Sockets still active when the job ended early (the first failure with
    // stop_on_fail) did not finish; after the last operation they passed.
    finished = !stopped && done == job.operations.size();
    stage = "power-down";
    host.set_current_op(Op::DEV_OP_NONE);
    powered = false;
    alg.PowerDown();
  } catch (const sim::HostError& e) {
    // Once the host has answered that the job cannot go on (stop_on_fail, or the last
    // socket lost), the algorithm ends its operation by raising its error: the job ended
    // as failed, with the sockets still in it not finished.
    if (host.stop_answered()) {
      out << stage << ": ended with " << e.text() << '\n';
      ended_by_stop = true;
    } else {
      error = "algorithm error during " + stage + ": " + e.text();
    }
  } catch (const std::exception& e) {
    error = "simulator error during " + stage + ": " + e.what();
  }
  if ((error || ended_by_stop) && powered) {
    // The devices are switched off after an error as after a job; a second error of the
    // power-down is not what the user needs to see.
    try {
      host.set_current_op(Op::DEV_OP_NONE);
      alg.PowerDown();
    } catch (const sim::HostError&) {
    } catch (const std::exception&) {
    }
  }
  progress_clear(run);

  const bool destroyed = module.destroy();
  module.kill();

  if (error) err << "nandjob: " << *error << '\n';
  if (stopped) out << "job stopped\n";
  const bool any_failed = print_results(job, host, &run, finished, out);
  print_device_time(host, start_ns, out);
  print_findings(board, err);
  if (!destroyed) err << "nandjob: " << module.error() << '\n';
  const std::string leaks = host.leak_report();
  if (!leaks.empty()) err << "nandjob: host memory: " << leaks << '\n';

  bool written = true;
  if (!options.dump_dir.empty()) written = write_dumps(board, options.dump_dir, out, err) && written;
  if (!options.read_file.empty()) written = write_read_back(run, options.read_file, out, err) && written;

  if (error || !written) return NANDJOB_CANNOT_RUN;
  if (stopped) return NANDJOB_STOPPED;
  return any_failed || ended_by_stop ? NANDJOB_FAILED : NANDJOB_PASSED;
}
