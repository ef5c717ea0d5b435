// The host's side of every FlashProgAPI operation.
#include "sim_host.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "nand_package.h"
#include "simclock.h"

namespace sim {
namespace {

constexpr std::align_val_t host_block_align{16};
constexpr u8 fresh_memory_fill = 0xA5;  // host memory is not cleared: no caller may rely on it

std::optional<u32> parse_u32(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return parse_number(text);
}

std::string call_text(const char* name, std::initializer_list<long long> args) {
  std::string t = name;
  t += '(';
  bool first = true;
  for (long long a : args) {
    if (!first) t += ", ";
    t += std::to_string(a);
    first = false;
  }
  t += ')';
  return t;
}

}  // namespace

SimHost::SimHost(const Job& job, Board& board)
    : job_(job),
      board_(board),
      image_(Image::from_source(job.image, job.geometry())),
      image_pages_(board_.share_pages(image_.shared_bytes())) {
  const u64 bb = block_bytes(job_.geometry());
  image_blocks_ = job_.blocks ? *job_.blocks : static_cast<u32>((image_.size() + bb - 1) / bb);
  program_taken_.assign(image_blocks_, false);
  end_request();
  // The image the requests hand over: with `[job] blocks` that many blocks (bytes past the
  // image file read as 0xFF), so that a scheme that checks the image's reach sees the blocks
  // the host will ask for.
  image_size_text_ = std::to_string(job_.blocks ? static_cast<u64>(image_blocks_) * bb : image_.size());
  participating_ = job_.participating_duts();
  Fpga& fpga = board_.fpga();
  u32 socket = static_cast<u32>(participating_) << socket_active_shift;
  if (job_.byte_swap) socket |= socket_byte_swap;
  fpga.set_reg(fpga_reg::socket, socket);
  fpga.set_failed_duts(0);
  if (board_.config().fpga.kind == FpgaKind::streaming)
    mass_storage_ = std::make_unique<MassStorage>(image_, static_cast<u64>(image_blocks_) * bb, fpga);
  op_started_ns_ = rtos::now_ns();
}

SimHost::~SimHost() {
  // Blocks the algorithm never gave back are the leak check's to report; release them here.
  for (auto& [p, size] : blocks_) ::operator delete(p, host_block_align);
}

void SimHost::log_call(std::string text) { hw_calls_.push_back(std::move(text)); }

void SimHost::set_socket_active_bits(u8 duts) {
  Fpga& fpga = board_.fpga();
  const u32 v = (fpga.reg(fpga_reg::socket) & ~static_cast<u32>(socket_active_bits)) |
                static_cast<u32>(duts & 0xF) << socket_active_shift;
  fpga.set_reg(fpga_reg::socket, v);
}

// ---- Supplies and pins ----

void SimHost::Supply1Set(u16 level, bool apply) {
  log_call(call_text("Supply1Set", {level, apply}));
  board_.supply_set(1, level, apply);
}

void SimHost::Supply2Set(u16 level, bool apply) {
  log_call(call_text("Supply2Set", {level, apply}));
  board_.supply_set(2, level, apply);
}

void SimHost::Supply3Set(u16 level, bool apply) {
  log_call(call_text("Supply3Set", {level, apply}));
  board_.supply_set(3, level, apply);
}

void SimHost::PinSet(PIN_NAME_E pin, int level, int arg2, int arg3) {
  log_call(call_text("PinSet", {pin, level, arg2, arg3}));
  board_.pin_set(pin, level);
}

void SimHost::PinModeSet(PIN_NAME_E pin, int mode, bool activeLow) {
  log_call(call_text("PinModeSet", {pin, mode, activeLow}));
  board_.pin_mode_set(pin, mode, activeLow);
}

void SimHost::NandPinsSet(int kind, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) {
  log_call(call_text("NandPinsSet", {kind, we, oe, ale, cle}));
  board_.nand_pins_set(kind, we, oe, ale, cle);
}

bool SimHost::PinValidChk(PIN_NAME_E pin) {
  return pin != PIN_NONE && pin != PIN_EMPTY && pin < Board::pin_count;
}

void SimHost::LegacyModeSet(int mode) {
  log_call(call_text("LegacyModeSet", {mode}));
  board_.legacy_mode_set(mode);
}

void SimHost::PowerStateSet(bool up) {
  log_call(call_text("PowerStateSet", {up}));
  board_.power_state_set(up);
}

void SimHost::BBScanStateSet(int state) {
  log_call(call_text("BBScanStateSet", {state}));
  board_.bb_scan_state_set(state);
}

// ---- Time and stopping ----

int SimHost::SysEvtChk() {
  ++sys_evt_calls_;
  if (abort_requested()) return 1;
  if (abort_after_ != 0 && sys_evt_calls_ > abort_after_) return 1;
  return 0;
}

void SimHost::DelayUS(u32 us) { rtos::advance_ns(static_cast<u64>(us) * 1000u); }
void SimHost::DelayMS(u32 ms) { rtos::advance_ns(static_cast<u64>(ms) * 1'000'000u); }

// ---- Addresses ----

u32 SimHost::BaseAddrGet() { return fpga_base; }
u32 SimHost::GangSktBaseAddrGet() { return fpga_gang_port; }
u32 SimHost::SingleSktBaseAddrGet() { return fpga_single_port; }
u32 SimHost::CompareValueAddrGet() { return fpga_compare_value; }
u32 SimHost::CompareMaskAddrGet() { return fpga_compare_mask; }
u32 SimHost::RegAddrGet(u32 id) { return fpga_reg_address(id); }

// ---- Job information ----

const char* SimHost::JobInfoGet(u32 id) {
  if (id == JOB_INFO_IMAGE_SIZE) return image_size_text_.c_str();
  if (id == 0x13) return image_.name().c_str();
  return "";
}

bool SimHost::JobOptionGet(u32 option) { return option == JOB_OPTION_BYTE_SWAP && job_.byte_swap; }

int SimHost::JobTypeGet() { return static_cast<int>(job_.type); }

const u32* SimHost::CurOpInfoGet() { return cur_op_info_.data(); }

void SimHost::set_current_op(AlgorithmTypes::DEV_OP_E op) {
  reasons_from_ = event_log_.size();
  const u64 now = rtos::now_ns();
  const u32 previous = cur_op_info_[0];
  if (previous < op_time_ns_.size()) op_time_ns_[previous] += now - op_started_ns_;
  op_started_ns_ = now;
  cur_op_info_[0] = op;
  for (int dut = 0; dut < 4; ++dut)
    if (NandPackage* package = board_.socket(dut)) package->operation_started();
}

u64 SimHost::op_time_ns(AlgorithmTypes::DEV_OP_E op) const {
  if (op >= op_time_ns_.size()) return 0;
  u64 t = op_time_ns_[op];
  if (cur_op_info_[0] == op) t += rtos::now_ns() - op_started_ns_;
  return t;
}

// ---- Special features ----

const FeatureValue* SimHost::feature(const char* key) {
  if (key == nullptr) return nullptr;
  features_read_.emplace(key);
  const auto it = job_.special_features.find(std::string_view(key));
  return it == job_.special_features.end() ? nullptr : &it->second;
}

bool SimHost::SFValueGet(const char* key, u32* value) {
  const FeatureValue* f = feature(key);
  if (f == nullptr) return false;
  u32 v = 0;
  if (const u32* n = std::get_if<u32>(f)) {
    v = *n;
  } else {
    const auto parsed = parse_u32(std::get<std::string>(*f));
    if (!parsed) return false;
    v = *parsed;
  }
  if (value != nullptr) *value = v;
  return true;
}

bool SimHost::SFStringGet(const char* key, char** text) {
  const FeatureValue* f = feature(key);
  if (f == nullptr) return false;
  auto it = text_values_.find(std::string_view(key));
  if (it == text_values_.end()) {
    std::string t = std::holds_alternative<u32>(*f) ? std::to_string(std::get<u32>(*f)) : std::get<std::string>(*f);
    it = text_values_.emplace(key, std::move(t)).first;
  }
  if (text != nullptr) *text = it->second.data();
  return true;
}

// ---- Event log and errors ----

void SimHost::EvtLogPost(const char* text) {
  event_log_.emplace_back(text != nullptr ? text : "");
  if (on_event_) on_event_(event_log_.back());
}

void SimHost::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
  throw HostError{code, line, file != nullptr ? file : "", text != nullptr ? text : ""};
}

// ---- Sockets ----

bool SimHost::SocketFailSet(AlgorithmTypes::DEV_OP_E op, u8 duts, u32 addr, u16 value) {
  socket_fails_.push_back({op, duts, addr, value});
  const u8 mask = duts & 0xF;  // a socket mask has four bits; the rest are not sockets
  for (int dut = 0; dut < 4; ++dut)
    if ((mask & ~failed_ & (1u << dut)) != 0) fail_reasons_[static_cast<std::size_t>(dut)] = reason_of(op, mask, dut, value);
  reasons_from_ = event_log_.size();
  failed_ = static_cast<u8>(failed_ | mask);
  board_.fpga().set_failed_duts(failed_);
  const u32 socket = board_.fpga().reg(fpga_reg::socket) & ~(static_cast<u32>(mask) << socket_active_shift);
  board_.fpga().set_reg(fpga_reg::socket, socket);
  const bool go_on = !(job_.stop_on_fail && mask != 0) && active_duts() != 0;
  stop_answered_ = stop_answered_ || !go_on;
  return go_on;
}

namespace {

// The socket numbers a line names: a socket word ("Skt", "SKT", "DUT", "Socket", any case)
// followed by its number, directly or after one of ' ', '#', '='. The algorithm's lines
// number sockets as the host does (5 minus the DUT index plus one) or by DUT index plus
// one; numbers outside 1 to 4 name no socket.
std::vector<u32> socket_numbers(std::string_view line) {
  static constexpr std::string_view words[] = {"skt", "dut", "socket"};
  std::vector<u32> numbers;
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (at > 0 && std::isalpha(static_cast<unsigned char>(line[at - 1]))) continue;
    for (std::string_view w : words) {
      if (line.size() - at < w.size()) continue;
      bool same = true;
      for (std::size_t i = 0; i < w.size() && same; ++i) same = lower(line[at + i]) == w[i];
      if (!same) continue;
      std::size_t d = at + w.size();
      if (d < line.size() && (line[d] == ' ' || line[d] == '#' || line[d] == '=' || line[d] == ':')) ++d;
      u32 n = 0;
      std::size_t digits = 0;
      while (d + digits < line.size() && std::isdigit(static_cast<unsigned char>(line[d + digits])) && digits < 3)
        n = n * 10 + static_cast<u32>(line[d + digits++] - '0');
      const bool more = d + digits < line.size() && std::isdigit(static_cast<unsigned char>(line[d + digits]));
      if (digits != 0 && !more && n >= 1 && n <= 4) numbers.push_back(n);
    }
  }
  return numbers;
}

std::string hex_word(u32 v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(v & 0xFFFF));
  return text;
}

}  // namespace

bool SimHost::verify_after_program() const {
  const auto it = job_.special_features.find(std::string_view("Verify After Programming"));
  if (it == job_.special_features.end()) return false;
  if (const u32* n = std::get_if<u32>(&it->second)) return *n == 1;
  return parse_u32(std::get<std::string>(it->second)) == 1u;
}

std::string SimHost::reason_of(AlgorithmTypes::DEV_OP_E op, u8 mask, int dut, u16 value) const {
  using AT = AlgorithmTypes;
  // The algorithm posts a socket's reason right before it reports the socket: the reason is
  // the line for this socket among the lines just before the report, those of the other
  // sockets of the same report between. The host's numbering is tried first, then the DUT
  // index's; a line that names no socket of the report ends the search.
  for (const bool host_numbers : {true, false}) {
    const auto dut_of = [&](u32 n) { return host_numbers ? 4 - static_cast<int>(n) : static_cast<int>(n) - 1; };
    for (std::size_t i = event_log_.size(); i > reasons_from_; --i) {
      const std::string& line = event_log_[i - 1];
      bool ours = false;
      bool of_report = false;
      for (u32 n : socket_numbers(line)) {
        ours = ours || dut_of(n) == dut;
        of_report = of_report || (mask & (1u << dut_of(n))) != 0;
      }
      if (ours) {
        std::string reason = line;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
        return reason;
      }
      if (!of_report) break;
    }
  }
  const NandPackage* package = board_.socket(dut);
  if (op == AT::DEV_OP_IDCHECK) {
    if (package == nullptr || !package->present()) return "no device answered";
    // The algorithm compares the maker's word, then the device's, and reports the word it
    // expected.
    const std::vector<u16>& expected = job_.geometry().id_words;
    const std::vector<u16>& fault = job_.socket(dut).faults.id_words;
    const std::vector<u16>& answered = fault.empty() ? expected : fault;
    std::size_t word = 0;
    while (word < expected.size() && expected[word] != value) ++word;
    if (word < 2 && word < expected.size() && word < answered.size()) {
      const u16 mask16 = fault.empty() || job_.geometry().bus_width == 8 ? 0xFF : 0xFFFF;
      const u16 got = static_cast<u16>(answered[word] & mask16);
      if (got != value) return "ID " + hex_word(got) + ", expected " + hex_word(value);
    }
  }
  if (package != nullptr && !package->ready()) return "time-out: the device stayed busy";
  switch (op) {
    case AT::DEV_OP_PROGRAM:
    case AT::DEV_OP_ERASE:
    case AT::DEV_OP_PROG_VERIFY:
      if (job_.socket(dut).faults.write_protect) return "the device is write-protected";
      if (package != nullptr && op != AT::DEV_OP_ERASE && !package->overprogram().empty()) return package->overprogram();
      // A device that showed ready and reported no failure: the program's own verify
      // ("Verify After Programming" 1) read back a page that differs from the image.
      if (op != AT::DEV_OP_ERASE && job_.socket(dut).faults.program_fail.empty() && verify_after_program())
        return "the verify after programming read back a page that differs from the image (the device reported "
               "the program as done)";
      break;
    case AT::DEV_OP_VERIFY:
    case AT::DEV_OP_READ_VERIFY:
      return "the device differs from the image";
    case AT::DEV_OP_BLANKCHECK:
      return "the device is not blank";
    default:
      break;
  }
  return {};
}

void SimHost::SocketStateSet(int state, int socket) {
  if (socket < 1 || socket > 4) return;
  const u8 bit = static_cast<u8>(1u << (4 - socket));
  if (state == SKT_STATE_ACTIVE) {
    off_ = static_cast<u8>(off_ & ~bit);
    // A failed or skipped socket stays off.
    if ((participating_ & ~failed_ & bit) != 0) {
      const u32 v = board_.fpga().reg(fpga_reg::socket) | static_cast<u32>(bit) << socket_active_shift;
      board_.fpga().set_reg(fpga_reg::socket, v);
    }
  } else if (state == SKT_STATE_OFF) {
    off_ = static_cast<u8>(off_ | bit);
    const u32 v = board_.fpga().reg(fpga_reg::socket) & ~(static_cast<u32>(bit) << socket_active_shift);
    board_.fpga().set_reg(fpga_reg::socket, v);
  }
}

int SimHost::SocketStateGet(int socket) {
  if (socket < 1 || socket > 4) return SKT_STATE_OFF;
  const u8 bit = static_cast<u8>(1u << (4 - socket));
  return (active_duts() & bit) != 0 ? SKT_STATE_ACTIVE : SKT_STATE_OFF;
}

void SimHost::ReadPhaseSet(int phase) {
  log_call(call_text("ReadPhaseSet", {phase}));
  Fpga& fpga = board_.fpga();
  if (phase == 1) {
    // Gang mode on every socket still in the job, for the read set-up.
    fpga.set_reg(fpga_reg::mode, fpga.reg(fpga_reg::mode) & ~static_cast<u32>(mode_single_socket));
    set_socket_active_bits(active_duts());
  } else if (phase == 2) {
    // Single-socket mode on the socket being read.
    const int dut = read_dut();
    if (dut < 0) return;
    u32 socket = fpga.reg(fpga_reg::socket) & ~static_cast<u32>(socket_active_bits | socket_read_dut_bits);
    socket |= static_cast<u32>(dut) << socket_read_dut_shift | (1u << (socket_active_shift + dut));
    fpga.set_reg(fpga_reg::socket, socket);
    fpga.set_reg(fpga_reg::mode, fpga.reg(fpga_reg::mode) | mode_single_socket);
  }
}

int SimHost::read_dut() const {
  if (read_dut_ >= 0 && read_dut_ < 4) return read_dut_;
  if (job_.read_socket >= 1 && job_.read_socket <= 4) return 4 - job_.read_socket;
  // Host socket 1 is DUT 3: the lowest-numbered host socket is the highest DUT index.
  for (int dut = 3; dut >= 0; --dut)
    if ((active_duts() >> dut) & 1) return dut;
  return job_.read_dut();
}

// ---- Block selection ----

bool SimHost::BlockEnableGet(int op, u32 block) {
  const u32 cur = cur_op_info_[0];
  if (op == BLOCK_OP_PROGRAM && in_request_ &&
      (cur == AlgorithmTypes::DEV_OP_PROGRAM || cur == AlgorithmTypes::DEV_OP_PROG_VERIFY)) {
    const u64 bb = block_bytes(job_.geometry());
    if (block >= window_begin_ / bb && block < window_end_ / bb && block < program_taken_.size())
      program_taken_[block] = true;
  }
  if (op != BLOCK_OP_ERASE && op != BLOCK_OP_PROGRAM) return true;
  const auto& disabled = block_disabled_[static_cast<std::size_t>(op)];
  return block >= disabled.size() || !disabled[block];
}

void SimHost::BlockEnableSet(int op, u32 block, bool enable) {
  if (op != BLOCK_OP_ERASE && op != BLOCK_OP_PROGRAM) return;
  auto& disabled = block_disabled_[static_cast<std::size_t>(op)];
  if (block >= disabled.size()) {
    if (enable) return;
    disabled.resize(static_cast<std::size_t>(block) + 1, false);
  }
  disabled[block] = !enable;
}

void SimHost::BlockEnableCommit() { ++commits_; }

// ---- Memory ----

void* SimHost::MemAlloc(u32 size) {
  ++mem_.allocations;
  // The programmer's host has so much memory for the module: past it, an allocation
  // answers null, as a host out of memory does.
  const bool past_limit = mem_.bytes_in_use + size > job_.host_memory;
  if ((fail_nth_ != 0 && mem_.allocations == fail_nth_) || (fail_above_ != 0 && size > fail_above_) || past_limit) {
    ++mem_.refused;
    return nullptr;
  }
  void* p = ::operator new(size == 0 ? 1 : size, host_block_align, std::nothrow);
  if (p == nullptr) {
    ++mem_.refused;
    return nullptr;
  }
  std::memset(p, fresh_memory_fill, size);
  blocks_.emplace(p, size);
  mem_.bytes_in_use += size;
  ++mem_.blocks_in_use;
  mem_.peak_bytes = std::max(mem_.peak_bytes, mem_.bytes_in_use);
  return p;
}

void SimHost::MemFree(void* block) {
  if (block == nullptr) return;
  const auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    ++mem_.bad_frees;
    return;
  }
  mem_.bytes_in_use -= it->second;
  --mem_.blocks_in_use;
  ::operator delete(block, host_block_align);
  blocks_.erase(it);
}

std::string SimHost::leak_report() const {
  std::string r;
  if (mem_.blocks_in_use != 0)
    r = std::to_string(mem_.blocks_in_use) + " host memory block(s) of " + std::to_string(mem_.bytes_in_use) +
        " bytes not freed";
  if (mem_.bad_frees != 0) {
    if (!r.empty()) r += "; ";
    r += std::to_string(mem_.bad_frees) + " MemFree call(s) of blocks the host did not hand out";
  }
  return r;
}

u32 SimHost::WorkSpaceGet(void** space) {
  if (work_space_.size() != job_.work_space) work_space_.assign(job_.work_space, 0);
  if (space != nullptr) *space = work_space_.empty() ? nullptr : work_space_.data();
  return job_.work_space;
}

// ---- Image ----

void SimHost::begin_request(const RequestWindow& window) {
  window_begin_ = window.begin;
  window_end_ = window.end;
  in_request_ = true;
}

void SimHost::end_request() {
  in_request_ = false;
  window_begin_ = 0;
  window_end_ = static_cast<u64>(image_blocks_) * block_bytes(job_.geometry());
}

u32 SimHost::ImageBufGet(u64 offset, u8** buf, u32 length) {
  if (buf == nullptr || *buf == nullptr) return 0;
  // Only what the current request covers is served; the rest of a read is refused. A whole
  // block of the job's image is served at any time: the engine reads the blocks that a
  // scheme has it program before the main pass so, wherever the request lies.
  const u64 bb = block_bytes(job_.geometry());
  const u64 job_end = static_cast<u64>(image_blocks_) * bb;
  if (length == bb && offset % bb == 0 && offset < job_end) {
    image_.copy(offset, *buf, length);
    return length;
  }
  if (offset < window_begin_ || offset >= window_end_) return 0;
  const u32 n = static_cast<u32>(std::min<u64>(length, window_end_ - offset));
  image_.copy(offset, *buf, n);
  return n;
}

std::vector<RequestWindow> SimHost::request_windows(u32 first, u32 count) const {
  std::vector<RequestWindow> windows;
  const u64 bb = block_bytes(job_.geometry());
  const bool streaming = board_.config().fpga.kind == FpgaKind::streaming;
  for (u32 done = 0; done < count;) {
    const u32 n = std::min(count - done, max_window_blocks);
    RequestWindow w;
    w.begin = static_cast<u64>(first + done) * bb;
    w.end = w.begin + n * bb;
    w.data.resize(n * bb);
    image_.copy(w.begin, w.data.data(), w.data.size());
    w.info.beg_data_p = w.data.data();
    w.info.end_data_p = w.data.data() + w.data.size() - 1;
    w.info.data_offset_lo = static_cast<u32>(w.begin);
    w.info.data_offset_hi = static_cast<u32>(w.begin >> 32);
    w.info.start_blk = first + done;
    w.info.num_blks = n;
    w.info.data_source = streaming ? DATA_SOURCE_MASS_STORAGE : 1;
    w.info.stream_pos_hi = 0xFFFFFFFF;
    w.info.stream_pos_lo = 0xFFFFFFFF;
    windows.push_back(std::move(w));
    done += n;
  }
  return windows;
}

bool SimHost::MassStorageCtrl(int mode, u64* unit, u64* position, u64* extra) {
  // Only the streaming FPGA's loader reads mass storage.
  return mass_storage_ != nullptr && mass_storage_->control(mode, unit, position, extra);
}

}  // namespace sim
