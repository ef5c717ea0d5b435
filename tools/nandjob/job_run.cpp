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
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "DevRecords.h"
#include "FlashAlg64.h"
#include "board.h"
#include "device_catalog.h"
#include "host_error.h"
#include "job_file.h"
#include "job_files.h"
#include "module_link.h"
#include "nand_package.h"
#include "rtos.h"
#include "runner.h"
#include "sim_host.h"
#include "simclock.h"
#include "stdnand.h"

// The module's device records (its device file).
extern DEVPARMS _parms;
extern StdNandParamsPins alg_params;

namespace {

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

bool stop_requested() { return g_stop_requested != 0; }

// ---- Progress ----

// The progress line: "erase: block 1024 of 4096 (25%)", redrawn in place. It is cleared
// before anything else is written, so that it never ends up inside another line.
class Progress {
 public:
  Progress(std::ostream* line, std::ostream& out) : line_(line), out_(out) {}

  void start(std::string_view what, u32 total) {
    what_ = what;
    total_ = total;
    base_ = 0;
    shown_total_ = ~0u;
    show(0);
  }
  // Blocks before the current request (the windows of program, verify and read).
  void set_base(u32 base) { base_ = base; }
  void at(u32 done_in_part) { show(std::min(total_, base_ + done_in_part)); }
  // The operation ended: a completed one shows its last block, whatever the total said
  // beforehand (an erase covers the blocks the scheme programs, not always the device).
  void finish(bool completed) {
    if (completed && done_ != 0) {
      total_ = std::max(done_, base_);
      show(total_);
    }
    what_ = {};
  }
  void clear() {
    if (line_ == nullptr) return;
    *line_ << "\r\033[K" << std::flush;
  }
  // Clears the line before other output that goes to the same terminal.
  void before_output() {
    if (line_ != nullptr && shown_) clear();
    shown_ = false;
  }
  bool on() const { return line_ != nullptr && !what_.empty(); }

 private:
  void show(u32 done) {
    if (line_ == nullptr || what_.empty()) return;
    const u32 percent = total_ == 0 ? 100 : static_cast<u32>(static_cast<u64>(done) * 100 / total_);
    const bool due = done == 0 || done == total_ || done % 16 == 0 || percent != percent_;
    done_ = done;
    if (!due || (shown_ && done == shown_done_ && total_ == shown_total_)) return;
    percent_ = percent;
    shown_done_ = done;
    shown_total_ = total_;
    if (line_ != &out_) out_ << std::flush;
    *line_ << "\r\033[K" << what_ << ": block " << done << " of " << total_ << " (" << percent << "%)" << std::flush;
    shown_ = true;
  }

  std::ostream* line_;
  std::ostream& out_;
  std::string_view what_;
  u32 total_ = 0;
  u32 base_ = 0;
  u32 done_ = 0;
  u32 percent_ = 101;
  u32 shown_done_ = 0;   // the line as it stands, not drawn again unchanged
  u32 shown_total_ = 0;
  bool shown_ = false;
};

// The engine asks SysEvtChk once per block of every operation; the progress counts them.
class RunnerHost : public sim::SimHost {
 public:
  using sim::SimHost::SimHost;
  int SysEvtChk() override {
    if (progress != nullptr && progress->on()) progress->at(++checks);
    return sim::SimHost::SysEvtChk();
  }
  Progress* progress = nullptr;
  u32 checks = 0;
};

// ---- The job's state as the operations go ----

struct Run {
  RunnerHost& host;
  FlashAlg64& alg;
  Progress& progress;
  std::vector<u8> read_back;  // the pages read back, in the image's layout with spare bytes
  bool read_done = false;
  std::string read_problem;   // why the read gave nothing to write
  bool program_completed = false;  // a program ran to its end with sockets still in the job
  // Failures the runner adds: an operation that ended as failed without naming a socket
  // fails the sockets that were still in the job.
  std::map<int, std::string> runner_fails;  // DUT -> reason
};

// An operation over the device as one call (blank check, erase).
template <typename Call>
int whole_device(Run& run, std::string_view what, Call call) {
  run.progress.start(what, run.host.job().geometry().blocks);
  run.host.checks = 0;
  const int result = call();
  run.progress.finish(result == 0);
  return result;
}

// Each request window in turn, built when its turn comes (a large image is not held a
// second time in windows); a nonzero answer ends the operation with it.
template <typename Call>
int each_window(Run& run, std::string_view what, Call call) {
  const u32 total = run.host.image_blocks();
  run.progress.start(what, total);
  int result = 0;
  for (u32 first = 0; first < total && result == 0; first += sim::max_window_blocks) {
    std::vector<sim::RequestWindow> windows =
        run.host.request_windows(first, std::min(sim::max_window_blocks, total - first));
    for (sim::RequestWindow& w : windows) {
      run.progress.set_base(w.info.start_blk);
      run.host.checks = 0;
      run.host.begin_request(w);
      result = call(w);
      run.host.end_request();
      run.progress.set_base(w.info.start_blk + w.info.num_blks);
      run.progress.at(0);
      if (result != 0) break;
    }
  }
  run.progress.finish(result == 0);
  return result;
}

int do_idcheck(Run& run) { return run.alg.IDCheck() ? 0 : 1; }
int do_blankcheck(Run& run) { return whole_device(run, "blankcheck", [&] { return run.alg.BlankCheck(); }); }
int do_erase(Run& run) { return whole_device(run, "erase", [&] { return run.alg.Erase(); }); }

int do_program(Run& run) {
  const int result = each_window(run, "program", [&](sim::RequestWindow& w) { return run.alg.Program(w.info); });
  run.program_completed = run.program_completed || (result == 0 && run.host.active_duts() != 0);
  return result;
}

int do_verify(Run& run) {
  return each_window(run, "verify", [&](sim::RequestWindow& w) { return run.alg.Verify(w.info); });
}

int do_program_verify(Run& run) {
  const int result = do_program(run);
  return result != 0 ? result : do_verify(run);
}

// Why socket dut cannot give a read-back: empty when it is still in the job.
std::string unreadable(const Run& run, int dut, std::string_view when) {
  if ((run.host.active_duts() & (1u << dut)) != 0) return {};
  const std::string socket = "socket " + std::to_string(4 - dut);
  if (run.host.job().socket(dut).skip) return socket + " is skipped";
  for (const sim::SocketFail& f : run.host.socket_fails())
    if (f.duts & (1u << dut)) return socket + " failed " + std::string(when) + " (" + socket_fail_text(f) + ")";
  return socket + " is not in the job";
}

int do_read(Run& run) {
  run.read_back.clear();
  run.read_done = false;
  const int dut = run.host.read_dut();
  // A failed or empty socket reads all ones: that is no read-back of a device.
  run.read_problem = dut < 0 ? "no socket to read" : unreadable(run, dut, "before the read");
  if (!run.read_problem.empty()) return 0;
  run.host.set_read_dut(dut);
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
  run.host.set_read_dut(-1);
  run.read_problem = unreadable(run, dut, "during the read");
  if (run.read_problem.empty() && result != 0) run.read_problem = "the read ended with result " + std::to_string(result);
  run.read_done = run.read_problem.empty();
  if (!run.read_done) run.read_back.clear();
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

void fill_sockets(JobReport& report, const sim::Job& job, const sim::SimHost& host, const Run& run, bool finished) {
  for (int socket = 1; socket <= 4; ++socket) {
    const int dut = 4 - socket;
    SocketResult& r = report.sockets[static_cast<std::size_t>(socket - 1)];
    r.socket = socket;
    if (job.socket(dut).skip) {
      r.state = SocketResult::State::skipped;
      continue;
    }
    for (const sim::SocketFail& f : host.socket_fails())
      if (f.duts & (1u << dut)) {
        r.fail = f;
        break;
      }
    if (r.fail) {
      r.state = SocketResult::State::failed;
      r.why = host.fail_reason(dut);
    } else if (run.runner_fails.count(dut) != 0) {
      r.state = SocketResult::State::failed;
      r.runner_fail = run.runner_fails.at(dut);
    } else {
      r.state = finished ? SocketResult::State::passed : SocketResult::State::not_finished;
    }
  }
}

// Image blocks of the image itself that no program request's block walk reached.
// Image blocks that a program never reached. A block of erased bytes only carries no data
// (a scheme's reserve or table area that the image file holds, left blank): leaving it
// out loses nothing.
void fill_unprogrammed(JobReport& report, const sim::SimHost& host) {
  const u64 bb = sim::block_bytes(host.job().geometry());
  const std::vector<u8>& bytes = host.image().bytes();
  const u64 own = (bytes.size() + bb - 1) / bb;
  const std::vector<bool>& taken = host.program_blocks_taken();
  for (u64 b = 0; b < own; ++b) {
    if (b < taken.size() && taken[b]) continue;
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(b * bb);
    const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(std::min<u64>((b + 1) * bb, bytes.size()));
    if (std::all_of(first, last, [](u8 v) { return v == 0xFF; })) continue;
    if (report.unprogrammed++ == 0) report.first_unprogrammed = static_cast<u32>(b);
    report.last_unprogrammed = static_cast<u32>(b);
  }
}

// The result lines and the times, on standard output (not with --json).
void print_results(const JobReport& r, std::ostream& out) {
  if (r.stopped) out << "job stopped\n";
  for (const SocketResult& s : r.sockets) out << result_line(s) << '\n';
  out << "simulated device time: " << time_text(r.device_time_ns);
  std::string parts;
  for (const auto& [name, ns] : r.op_times_ns) parts += (parts.empty() ? "" : ", ") + name + " " + time_text(ns);
  if (!parts.empty()) out << " (" << parts << ")";
  out << '\n';
}

// What the user has to know or fix, on standard error with the lines and with --json alike.
void print_messages(const JobReport& r, std::ostream& err) {
  if (!r.error.empty()) err << "nandjob: " << r.error << '\n';
  if (!r.error_line.empty()) err << "nandjob: the algorithm's last event-log line before it: " << r.error_line << '\n';
  if (r.unprogrammed != 0) {
    err << "nandjob: " << r.unprogrammed << " of the image's blocks were not programmed (image blocks "
        << r.first_unprogrammed << " to " << r.last_unprogrammed;
    if (r.last_unprogrammed - r.first_unprogrammed + 1 != r.unprogrammed) err << ", but for erased ones";
    err << "): the scheme programs fewer blocks than the image holds\n";
  }
  if (!r.read_problem.empty()) err << "nandjob: read: " << r.read_problem << "; nothing was read back\n";
  // Keys that a job ended early never reached are not misspelt: they were not asked for yet.
  if (r.unasked_features != 0)
    err << "nandjob: the job ended before its operations ran; " << r.unasked_features
        << " special feature(s) were not asked for\n";
  for (const std::string& key : r.unread_features)
    err << "nandjob: warning: special feature " << sim::shown_text(key) << " was never read\n";
}

// Per DUT, the device blocks the engine's power-up scan found bad (its table: one byte per
// block, bit i for DUT i).
std::array<std::vector<u32>, 4> bad_blocks_found(const StdNand& engine, const sim::Job& job) {
  std::array<std::vector<u32>, 4> bad;
  const u8* table = engine.PrimaryBadBlockTable();
  if (table == nullptr) return bad;
  for (u32 b = 0; b < job.geometry().blocks; ++b)
    for (int d = 0; d < 4; ++d)
      if (table[b] & (1u << d)) bad[static_cast<std::size_t>(d)].push_back(b);
  return bad;
}

// The last event-log line from index `from` on that is not the error's own message: what
// the algorithm posted about the error (the page of an image mark, the socket of a rule).
std::string line_before_error(const std::vector<std::string>& log, std::size_t from, const std::string& message) {
  const auto trimmed = [](std::string t) {
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
  };
  const std::string own = trimmed(message);
  for (std::size_t i = log.size(); i > from; --i) {
    const std::string line = trimmed(log[i - 1]);
    if (line != own) return line;
  }
  return {};
}

void print_findings(const sim::Board& board, bool all, std::ostream& err) {
  const auto& findings = board.checkers().findings();
  if (findings.empty()) return;
  err << "nandjob: the board's checkers found " << findings.size() << " fault(s) of the algorithm; "
      << (all ? "all of them:\n" : "the first:\n");
  for (std::size_t i = 0; i < findings.size() && (all || i == 0); ++i)
    err << "  " << sim::finding_kind_name(findings[i].kind) << ": " << findings[i].text << '\n';
}

void print_debug(const std::string& text, std::ostream& err) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) err << "debug: " << line << '\n';
}

// Empty when the outputs can be written; else the message.
std::string output_problem(const RunOptions& options) {
  if (!options.dump_dir.empty()) {
    const std::string why = dump_dir_problem(options.dump_dir);
    if (!why.empty()) return "--dump: " + why;
  }
  if (!options.read_file.empty()) {
    const std::string why = read_file_problem(options.read_file);
    if (!why.empty()) return "--read: " + why;
  }
  return {};
}

}  // namespace

void install_stop_handler() {
  g_stop_requested = 0;
  std::signal(SIGINT, on_interrupt);
}

void remove_stop_handler() { std::signal(SIGINT, SIG_DFL); }

int run_job(const sim::Job& job, const RunOptions& options, std::ostream& out, std::ostream& err) {
  // A job that cannot start: the message on standard error, and with --json its document.
  const auto refuse = [&](const std::string& message) {
    err << "nandjob: " << message << '\n';
    if (options.json) write_json_error(message, out);
    return NANDJOB_CANNOT_RUN;
  };
  for (const std::string& name : job.operations) {
    if (find_operation(name) == nullptr) {
      return refuse("operation \"" + name + "\" is not known to this runner");
    }
  }
  bool has_read = false;
  for (const std::string& name : job.operations) has_read = has_read || name == "read";
  if (!options.read_file.empty() && !has_read) {
    return refuse("--read needs a job whose operations include \"read\"");
  }
  if (const std::string why = output_problem(options); !why.empty()) {
    return refuse(why);
  }
  if (options.module == nullptr && !job.device_record.empty()) {
    const sim::DeviceRecord* record = sim::find_device_record(job.device_record);
    if (record == nullptr || !record->describes(job.geometry())) {
      return refuse("the job's device is not the device record \"" + job.device_record + "\"");
    }
    record->apply(_parms, alg_params);
  }

  std::ostream& info = options.json ? err : out;  // lines besides the JSON document
  // Notes on how the job went that are no result and ask nothing of the user: -q drops them.
  std::ostream nowhere(nullptr);
  std::ostream& note = options.quiet ? nowhere : info;
  Progress progress(options.progress && !options.quiet ? (options.progress_out ? options.progress_out : &out)
                                                       : nullptr,
                    info);
  sim::Board board(job.board);
  hw::attach(&board);
  std::optional<RunnerHost> host_slot;
  try {
    host_slot.emplace(job, board);
  } catch (const std::exception& e) {
    return refuse(std::string("cannot run the job: ") + e.what());
  }
  RunnerHost& host = *host_slot;
  host.progress = &progress;
  // The signal handler reaches the host only while it exists, however run_job ends.
  struct HostForStop {
    explicit HostForStop(sim::SimHost* host) { g_running_host.store(host); }
    ~HostForStop() { g_running_host.store(nullptr); }
  } host_for_stop(&host);
  if (g_stop_requested) host.request_abort();
  const bool show_events = !options.quiet && !options.json;
  host.on_event([&](const std::string& line) {
    if (!show_events) return;
    progress.before_output();
    out << "event: " << line << '\n';
  });
  const u64 start_ns = rtos::now_ns();
  const std::size_t debug_from = rtos::debug_output().size();

  sim::ModuleLink module(options.module);
  if (!module.connect(&host)) {
    return refuse("cannot load the algorithm: " + module.error());
  }
  // The host holds the object through its ZPAlgorithm view; the flash and page-wise
  // operations are reached through the full FlashAlg64 object, as on the target.
  FlashAlg64& alg = static_cast<FlashAlg64&>(static_cast<FlashAlg&>(*module.algorithm()));

  Run run{host, alg, progress, {}, false, {}, false, {}};
  std::string stage = "initialisation";
  bool powered = false;
  bool stopped = false;
  bool finished = false;
  std::optional<std::string> error;  // what ended the job, with the step it ended in
  std::string error_line;             // the event-log line the algorithm posted before its error
  // The bad blocks of the power-up's scan by DUT, taken when the power-up ends, also when it
  // ends the job (a power-down clears the engine's table).
  std::optional<std::array<std::vector<u32>, 4>> bad_found;
  const auto take_bad_blocks = [&] {
    if (options.module == nullptr) bad_found = bad_blocks_found(static_cast<StdNand&>(alg), job);
  };
  bool ended_by_stop = false;         // the algorithm's error after the host's stop answer
  // One step of the job; false when the job ends with it. A step that ends as failed
  // without naming a socket fails every socket that was still in the job; otherwise the
  // sockets still active go on to the next step, as on the programmer.
  std::size_t stage_events = 0;       // the first event-log line of the step under way
  auto step = [&](std::string_view name, Op op, auto call) {
    stage = std::string(name);
    stage_events = host.event_log().size();
    const u8 failed_before = host.failed_duts();
    const u8 active_before = host.active_duts();
    host.set_current_op(op);
    const int result = call();
    if (host.abort_requested()) {
      stopped = true;
      return false;
    }
    if (result != 0) {
      progress.before_output();
      note << name << ": ended with result " << result << '\n';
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
    take_bad_blocks();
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
    if (stage == "power-up") take_bad_blocks();
    // Once the host has answered that the job cannot go on (stop_on_fail, or the last
    // socket lost), the algorithm ends its operation by raising its error: the job ended
    // as failed, with the sockets still in it not finished.
    if (host.stop_answered()) {
      progress.before_output();
      note << stage << ": ended with " << e.text() << '\n';
      ended_by_stop = true;
    } else {
      error = "algorithm error during " + stage + ": " + e.text();
      while (!error->empty() && (error->back() == '\n' || error->back() == ' ')) error->pop_back();
      error_line = line_before_error(host.event_log(), stage_events, e.message);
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
  host.progress = nullptr;
  if (options.progress && !options.quiet) progress.clear();

  const bool destroyed = module.destroy();
  module.kill();

  JobReport report;
  report.events = host.event_log();
  report.error = error.value_or("");
  report.error_line = error_line;
  report.stopped = stopped;
  report.image_blocks = host.image_blocks();
  fill_sockets(report, job, host, run, finished);
  if (bad_found)
    for (SocketResult& r : report.sockets)
      if (r.state != SocketResult::State::skipped) r.bad_blocks = (*bad_found)[static_cast<std::size_t>(4 - r.socket)];
  if (run.program_completed && !stopped && !error) fill_unprogrammed(report, host);
  if (has_read) report.read_problem = run.read_problem;
  const auto& findings = board.checkers().findings();
  report.findings = findings.size();
  if (!findings.empty())
    report.first_finding = std::string(sim::finding_kind_name(findings[0].kind)) + ": " + findings[0].text;
  if (finished) {
    for (const auto& [key, value] : job.special_features)
      if (!host.feature_read(key)) report.unread_features.push_back(key);
  } else {
    for (const auto& [key, value] : job.special_features) report.unasked_features += !host.feature_read(key);
  }
  report.device_time_ns = rtos::now_ns() - start_ns;
  for (const Operation& o : kOperations)
    if (const u64 t = host.op_time_ns(o.op); t != 0) report.op_times_ns.emplace_back(std::string(o.name), t);

  if (!options.json) print_results(report, out);
  if (!options.json && options.verbose)
    for (const SocketResult& r : report.sockets)
      if (const std::string line = bad_blocks_line(r); !line.empty()) out << line << '\n';
  print_messages(report, err);
  print_findings(board, options.verbose, err);
  if (!destroyed) err << "nandjob: " << module.error() << '\n';
  const std::string leaks = host.leak_report();
  if (!leaks.empty()) err << "nandjob: host memory: " << leaks << '\n';
  if (options.verbose) print_debug(rtos::debug_output().substr(debug_from), err);

  // A stopped job writes no files; the outputs of an earlier run go, so that none is taken
  // for this run's. A Ctrl-C while they are written removes what this run wrote: the set
  // is whole or not there.
  WriteResult written = WriteResult::written;
  if (!options.dump_dir.empty())
    written = write_dumps(board, job, options.dump_dir, !stopped, stop_requested, note, err);
  if (!options.read_file.empty()) {
    if (written == WriteResult::written && run.read_done && !stopped) {
      written = write_read_back(run.read_back, job, options.read_file, stop_requested, note, err);
    } else {
      std::error_code ec;
      const bool removed = std::filesystem::remove(options.read_file, ec);
      err << "nandjob: --read: no read-back; " << options.read_file << " not written"
          << (removed ? " (the file of an earlier run is removed)" : "") << '\n';
    }
  }
  if (written == WriteResult::stopped) {
    if (!options.dump_dir.empty()) write_dumps(board, job, options.dump_dir, false, nullptr, nowhere, err);
    std::error_code ec;
    if (!options.read_file.empty()) std::filesystem::remove(options.read_file, ec);
    err << "nandjob: stopped while writing the output files; none of them is left\n";
    stopped = true;
  }

  if (error || report.findings != 0 || written == WriteResult::failed)
    report.status = NANDJOB_CANNOT_RUN;
  else if (stopped)
    report.status = NANDJOB_STOPPED;
  else if (std::any_of(report.sockets.begin(), report.sockets.end(),
                       [](const SocketResult& s) { return s.state == SocketResult::State::failed; }) ||
           report.unprogrammed != 0 || !report.read_problem.empty() || ended_by_stop)
    report.status = NANDJOB_FAILED;
  else
    report.status = NANDJOB_PASSED;
  report.stopped = stopped;
  if (options.json) write_json(report, out);
  return report.status;
}
