// The host software of the simulated programmer: it implements every FlashProgAPI
// operation for one job on one board. Tests and the job runner read what the algorithm
// did through it (event log, socket failures, the ordered log of supply and pin calls,
// memory accounting) and steer it (current operation, request windows, abort, failure
// injection).
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ProgAPI.h"
#include "board.h"
#include "host_error.h"
#include "image.h"
#include "job.h"
#include "mass_storage.h"
#include "nandtypes.h"

namespace sim {

// One SocketFailSet call as the algorithm made it.
struct SocketFail {
  AlgorithmTypes::DEV_OP_E op;
  u8 duts;  // as passed (all eight bits)
  u32 addr;
  u16 value;
};

// Host memory in use by the algorithm and what happened to it.
struct HostMemoryStats {
  u64 bytes_in_use = 0;
  u32 blocks_in_use = 0;
  u64 peak_bytes = 0;
  u32 allocations = 0;   // MemAlloc calls, refused ones included
  u32 refused = 0;       // MemAlloc calls answered 0
  u32 bad_frees = 0;     // MemFree of a block the host did not hand out
};

// One request of image blocks: the ImagePageInfo the algorithm receives and the host
// buffer it points into. Movable (the buffer stays where it is), not copyable.
struct RequestWindow {
  ImagePageInfo info{};
  std::vector<u8> data;
  u64 begin = 0;  // image byte offset of data[0]
  u64 end = 0;    // one past the window's last image byte

  RequestWindow() = default;
  RequestWindow(RequestWindow&&) = default;
  RequestWindow& operator=(RequestWindow&&) = default;
  RequestWindow(const RequestWindow&) = delete;
  RequestWindow& operator=(const RequestWindow&) = delete;
};

constexpr u32 max_window_blocks = 64;

class SimHost : public FlashProgAPI {
 public:
  // Reads or generates the job's image (a file that cannot be read throws
  // std::runtime_error) and sets the board's socket register: the sockets taking part
  // active, the byte-swap bit when the job asks for it.
  SimHost(const Job& job, Board& board);
  ~SimHost() override;
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  // ---- FlashProgAPI ----
  void Supply1Set(u16 level, bool apply) override;
  void Supply2Set(u16 level, bool apply) override;
  void Supply3Set(u16 level, bool apply) override;
  void PinSet(PIN_NAME_E pin, int level, int arg2, int arg3) override;
  int SysEvtChk() override;
  void PinModeSet(PIN_NAME_E pin, int mode, bool activeLow) override;
  void DelayUS(u32 us) override;
  void DelayMS(u32 ms) override;
  u32 BaseAddrGet() override;
  u32 GangSktBaseAddrGet() override;
  u32 CompareValueAddrGet() override;
  u32 CompareMaskAddrGet() override;
  const char* JobInfoGet(u32 id) override;
  bool JobOptionGet(u32 option) override;
  u32 SingleSktBaseAddrGet() override;
  void NandPinsSet(int kind, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) override;
  bool SocketFailSet(AlgorithmTypes::DEV_OP_E op, u8 duts, u32 addr, u16 value) override;
  bool BlockEnableGet(int op, u32 block) override;
  void BlockEnableSet(int op, u32 block, bool enable) override;
  void LegacyModeSet(int mode) override;
  void* MemAlloc(u32 size) override;
  void MemFree(void* block) override;
  bool SFValueGet(const char* key, u32* value) override;
  bool SFStringGet(const char* key, char** text) override;
  void EvtLogPost(const char* text) override;
  bool PinValidChk(PIN_NAME_E pin) override;
  [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* text) override;
  void SocketStateSet(int state, int socket) override;
  int SocketStateGet(int socket) override;
  const u32* CurOpInfoGet() override;
  u32 WorkSpaceGet(void** space) override;
  u32 ImageBufGet(u64 offset, u8** buf, u32 length) override;
  void ReadPhaseSet(int phase) override;
  u32 RegAddrGet(u32 id) override;
  void BBScanStateSet(int state) override;
  void PowerStateSet(bool up) override;
  void BlockEnableCommit() override;
  int JobTypeGet() override;
  bool MassStorageCtrl(int mode, u64* unit, u64* position, u64* extra) override;

  // ---- The job ----
  const Job& job() const { return job_; }
  Board& board() { return board_; }
  const Image& image() const { return image_; }
  // Image blocks every request covers: [job] blocks, or the image rounded up to blocks.
  u32 image_blocks() const { return image_blocks_; }

  // ---- Requests ----
  // The windows of at most 64 blocks that cover image blocks [first, first + count),
  // each holding its image bytes (0xFF beyond the image's end).
  std::vector<RequestWindow> request_windows(u32 first, u32 count) const;
  std::vector<RequestWindow> request_windows() const { return request_windows(0, image_blocks_); }
  // ImageBufGet serves the active window only; without one, the job's image blocks.
  void begin_request(const RequestWindow& window);
  void end_request();
  // Image blocks of program requests that the algorithm took up: it asked for their
  // selection (BlockEnableGet) while a program or program-verify request covered them.
  // Indexed by image block, image_blocks() entries.
  const std::vector<bool>& program_blocks_taken() const { return program_taken_; }
  // The DUT index ReadPhaseSet(2) selects: the one set here (the runner fixes it when a read
  // starts), else the job's read_socket, else the lowest-numbered host socket still active.
  void set_read_dut(int dut) { read_dut_ = dut; }
  // Sets a special feature for the rest of the job, as an operator who changes a setting
  // between two operations would (tests).
  void set_special_feature(const std::string& key, FeatureValue value) { job_.special_features[key] = std::move(value); }
  int read_dut() const;
  void set_current_op(AlgorithmTypes::DEV_OP_E op);
  AlgorithmTypes::DEV_OP_E current_op() const { return static_cast<AlgorithmTypes::DEV_OP_E>(cur_op_info_[0]); }
  // Simulated time spent while each operation was the current one.
  u64 op_time_ns(AlgorithmTypes::DEV_OP_E op) const;

  // ---- What the algorithm did ----
  const std::vector<std::string>& event_log() const { return event_log_; }
  // Called with each event-log line as it is posted (the job runner prints it).
  void on_event(std::function<void(const std::string&)> callback) { on_event_ = std::move(callback); }
  const std::vector<SocketFail>& socket_fails() const { return socket_fails_; }
  // Why DUT dut failed, in words, from its first failure: the event-log line the algorithm
  // posted for its socket right before the report (the socket named "Skt2", "SKT 2",
  // "DUT2", ..., as the host numbers it or by DUT index plus one; the lines of the
  // report's other sockets may lie between); else what the board shows: for an identity
  // check an empty socket ("no device answered") or the ID word answered and the one
  // expected, a device still busy (a time-out), a write-protected device in a program or
  // erase, a program whose own verify ("Verify After Programming") found the page
  // differing, data that differs in a verify, a device not blank in a blank check. Empty when
  // neither tells more than the failure report.
  const std::string& fail_reason(int dut) const { return fail_reasons_[static_cast<std::size_t>(dut)]; }
  // Special-feature keys the algorithm asked for (SFValueGet, SFStringGet), present or not.
  bool feature_read(std::string_view key) const { return features_read_.count(key) != 0; }
  // Supplies, pins, power, scan and read phases in call order, e.g. "Supply1Set(330, 0)".
  const std::vector<std::string>& hw_calls() const { return hw_calls_; }
  u8 failed_duts() const { return failed_; }
  // SocketFailSet has answered that the job cannot go on (stop_on_fail, or the last
  // socket failed): what the algorithm raises after it is its way of ending as failed.
  bool stop_answered() const { return stop_answered_; }
  // Sockets still in the job: taking part, not failed, not switched off (bit i = DUT i).
  u8 active_duts() const { return static_cast<u8>(participating_ & ~failed_ & ~off_); }
  u32 block_enable_commits() const { return commits_; }
  // The mass storage the streaming FPGA's loader reads (null on other boards).
  const MassStorage* mass_storage() const { return mass_storage_.get(); }
  u32 sys_evt_checks() const { return sys_evt_calls_; }

  // ---- Memory ----
  const HostMemoryStats& memory() const { return mem_; }
  // Empty when every block came back and every free was of a block the host handed out;
  // else a text naming what is wrong.
  std::string leak_report() const;
  // The allocation with this number fails (1: the host's first MemAlloc; 0: none).
  void fail_allocation(u32 nth) { fail_nth_ = nth; }
  // Allocations of more than size bytes fail (0: none).
  void fail_allocations_above(u32 size) { fail_above_ = size; }

  // ---- Stopping ----
  // SysEvtChk answers 0 for the first calls calls and nonzero after them (0: never).
  void abort_after_checks(u32 calls) { abort_after_ = calls; }
  // Set from the job runner's Ctrl-C handler (lock-free).
  void request_abort() { abort_.store(true, std::memory_order_relaxed); }
  bool abort_requested() const { return abort_.load(std::memory_order_relaxed); }

 private:
  void log_call(std::string text);
  void set_socket_active_bits(u8 duts);  // REG_SOCKET bits 12-15, other bits kept
  const FeatureValue* feature(const char* key);
  std::string reason_of(AlgorithmTypes::DEV_OP_E op, u8 mask, int dut, u16 value) const;
  bool verify_after_program() const;  // the job's "Verify After Programming" is 1

  Job job_;
  Board& board_;
  Image image_;
  PageStore::Sharing image_pages_;  // the devices' pages refer to the image's until they differ
  u32 image_blocks_ = 0;
  u64 window_begin_ = 0;
  u64 window_end_ = 0;

  u8 participating_ = 0;
  u8 failed_ = 0;
  bool stop_answered_ = false;
  u8 off_ = 0;
  int read_dut_ = -1;

  std::array<u32, 4> cur_op_info_{AlgorithmTypes::DEV_OP_NONE, 0, 0, 0};
  u64 op_started_ns_ = 0;
  std::array<u64, 32> op_time_ns_{};

  std::vector<std::string> event_log_;
  std::function<void(const std::string&)> on_event_;
  std::vector<SocketFail> socket_fails_;
  std::array<std::string, 4> fail_reasons_;
  std::size_t reasons_from_ = 0;  // first event-log line that may explain the next failure
  std::set<std::string, std::less<>> features_read_;
  bool in_request_ = false;
  std::vector<bool> program_taken_;
  std::vector<std::string> hw_calls_;

  std::array<std::vector<bool>, 2> block_disabled_;  // by op: 0 erase, 1 program
  u32 commits_ = 0;

  std::unordered_map<void*, u32> blocks_;
  HostMemoryStats mem_;
  u32 fail_nth_ = 0;
  u32 fail_above_ = 0;

  std::vector<u8> work_space_;
  std::string image_size_text_;
  std::map<std::string, std::string, std::less<>> text_values_;  // SFStringGet answers

  std::unique_ptr<MassStorage> mass_storage_;

  u32 sys_evt_calls_ = 0;
  u32 abort_after_ = 0;
  std::atomic<bool> abort_{false};
};

}  // namespace sim
