// The board's NAND-controller FPGA: the host register file, the data ports, the compare
// registers, the scope register, the page state machine's registers and page memory, the
// loader registers and the free-running counter. The board hands it every bus access that
// falls into its address ranges; the host reaches its registers directly (no bus cycle).
//
// Bus cycles into the sockets: a store to the gang port is one write cycle on every active
// socket (a command cycle while the CLE latch bit of REG_NAND_CTRL is raised, an address
// cycle while ALE is, a data cycle otherwise); a load is one read cycle on every active
// socket, compared per socket with the compare value (bits of the compare mask ignored),
// and answers the mismatch bits. The page state machine runs on the simulated clock: it
// is brought up to the present at every access to the FPGA.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "board_config.h"
#include "checkers.h"
#include "counters.h"
#include "nandtypes.h"
#include "simclock.h"

namespace sim {

class NandPackage;

// The FPGA block base B and the fixed addresses of the board's address plan.
constexpr u32 fpga_base = 0xFA400000;
constexpr u32 fpga_window_end = 0xFA4FFFFF;    // last byte of the FPGA chip select's window
constexpr u32 fpga_single_port = fpga_base + 0x0;
constexpr u32 fpga_gang_port = fpga_base + 0x2;
constexpr u32 fpga_compare_value = fpga_base + 0x4;
constexpr u32 fpga_compare_mask = fpga_base + 0x6;
constexpr u32 fpga_scope = fpga_base + 0xC;
constexpr u32 fpga_reg_file = fpga_base + 0x400;  // host register id n at + 4n
constexpr u32 fpga_sm_first = fpga_base + 0x80;   // page state machine and pin registers
constexpr u32 fpga_sm_last = fpga_base + 0xB0;
constexpr u32 fpga_ms_bram_addr = fpga_base + 0x250;
constexpr u32 fpga_page_memory = fpga_base + 0x10000;
constexpr u32 fpga_page_memory_bytes = 0x10000;   // B + 0x10000 .. B + 0x1FFFF
constexpr u32 fpga_address_sets = fpga_base + 0x12000;
constexpr u32 fpga_page_buffer2 = fpga_base + 0x14000;
constexpr u32 fpga_stream_memory = fpga_base + 0x18000;
constexpr u32 loader_ctrl = 0xFA800218;
constexpr u32 loader_length = 0xFA800228;
constexpr u32 loader_length2 = 0xFA800240;
constexpr u32 stream_ring_window = 0xFA824000;    // CPU view of the streaming page memory
constexpr u32 stream_ring_bytes = 0x4800;
constexpr u32 fpga_ring_offset = fpga_stream_memory - fpga_page_memory;  // the ring's start in page memory
constexpr u32 free_run_counter = 0xFA20099C;

constexpr u32 fpga_reg_address(u32 id) { return fpga_reg_file + 4 * id; }

// Host register ids (RegAddrGet).
namespace fpga_reg {
constexpr u32 dut1_addr = 0;  // .. dut4_addr = 3
constexpr u32 nand_ctrl = 4;  // 32-bit
constexpr u32 mode = 5;
constexpr u32 socket = 6;
constexpr u32 dut_specific = 7;
constexpr u32 pin_drive = 8;  // 32-bit
constexpr u32 pin_ctrl = 9;
constexpr u32 fpga_version = 12;  // 32-bit, read-only
constexpr u32 dut1_data = 13;     // .. dut4_data = 16: the words of the last read cycle
constexpr u32 strobe_select = 21;
constexpr u32 nand_option = 26;
constexpr u32 count = 64;  // ids the register file decodes (mapped or not)
}  // namespace fpga_reg

// Registers of the page state machine, pins and streaming, as offsets from B.
namespace sm_reg {
constexpr u32 ctrl = 0x80;
constexpr u32 count = 0x84;
constexpr u32 start_addr = 0x88;
constexpr u32 comp_q = 0x8C;
constexpr u32 switch_mask0 = 0x90;
constexpr u32 switch_mask1 = 0x94;
constexpr u32 switch_mask2 = 0x98;
constexpr u32 pin_option = 0xA0;
constexpr u32 biterr = 0xA4;
constexpr u32 ext_pin = 0xA8;
constexpr u32 busywait = 0xAC;
constexpr u32 buf2_start = 0xB0;
}  // namespace sm_reg

// Bits of REG_SOCKET and REG_MODE.
constexpr u16 socket_active_shift = 12;   // bits 12-15: active DUTs, bit 12 + i = DUT i
constexpr u16 socket_active_bits = 0xF000;
constexpr u16 socket_read_dut_shift = 8;  // bits 8-9: DUT index read in single-socket mode
constexpr u16 socket_read_dut_bits = 0x0300;
constexpr u16 socket_byte_swap = 0x0800;
constexpr u16 mode_single_socket = 0x0200;
constexpr u16 mode_gng_wait_state = 0x0080;

// Bits of REG_NAND_OPTION and REG_NAND_CTRL.
constexpr u16 nand_option_per_socket_compare = 0x0008;  // each socket against its REG_DUTn_ADDR
constexpr u16 nand_option_fixed_pins = 0x0100;          // CE, CLE, ALE driven by REG_NAND_CTRL
constexpr u32 nand_ctrl_fixed_ces = 0x0F;               // fixed-pin mode: CE of DUT i in bit i
constexpr u32 nand_ctrl_fixed_cle = 0x10;
constexpr u32 nand_ctrl_fixed_ale = 0x20;

// Bits of SM_CTRL_REG.
constexpr u32 sm_busy = 0x1;
constexpr u32 sm_timeout_shift = 4;  // bit 4 + i: DUT i timed out
constexpr u32 sm_status_bits = 0xFF;
constexpr u32 sm_start_program = 0x100;
constexpr u32 sm_start_compare = 0x200;
constexpr u32 sm_start_compare2 = 0x400;
constexpr u32 sm_reset = 0x10000;
constexpr u32 sm_data_input = 0x20000;
// SM_COUNT_REG.
constexpr u32 sm_count_addr_cycles = 0x7;
constexpr u32 sm_count_two_cycle_read = 0x10;
constexpr u32 sm_count_interleaved_verify = 0x20;
constexpr u32 sm_count_bus16 = 0x400;
// SM_START_ADDR_REG: bits 0-15 bus words, bit 29 the second buffer and address set.
constexpr u32 sm_start_second = 0x20000000;

// Bits of MS_CTRL_REG, the loader's control and status.
constexpr u32 ms_busy = 0x400;
constexpr u32 ms_error_bits = 0x800 | 0x1000 | 0x2000;
constexpr u32 ms_current_buffer = 0x4000;
constexpr u32 ms_start = 0x20000;
constexpr u32 ms_wrap = 0x800000;
constexpr u32 ms_pages_shift = 24;  // bits 24-29: pages per load minus 1
constexpr u32 ms_pages_bits = 0x3F000000;
// The loader's unit of transfer, and the stream bytes a positioning leaves in the ring.
constexpr u32 ms_page_bytes = 512;
constexpr u32 ms_prefetch_bytes = 0x2000;
constexpr u64 ms_page_ns = 25'000;

// Timing of the page state machine.
constexpr u64 sm_word_ns = 50;                   // one bus word (or cycle) moved
constexpr u64 sm_program_timeout_ns = 5'000'000;
constexpr u64 sm_compare_timeout_ns = 2'000'000;
constexpr u64 sm_poll_ns = 1'000;                // R/B sampled once a microsecond

class Fpga {
 public:
  Fpga(const BoardConfig& config, Checkers& checkers, Counters& counters);
  ~Fpga();
  Fpga(const Fpga&) = delete;
  Fpga& operator=(const Fpga&) = delete;

  // ---- Bus side: the board has decoded the address as one of the FPGA's ranges ----
  u16 load16(u32 address);
  void store16(u32 address, u16 value);
  // The accesses that page runs make by the million (page memory written and read, the
  // control register polled) take the short way when nothing needs checking.
  u32 load32(u32 address) {
    sync();
    const u32 off = address - fpga_page_memory;
    if (!has_stuck_) {
      if (address == fpga_base + sm_reg::ctrl) return sm_regs_[0] | sm_.status;
      if (off < fpga_page_memory_bytes && (off & 3) == 0) return page_memory_[off >> 2];
    }
    return load32_decoded(address);
  }
  void store32(u32 address, u32 value) {
    sync();
    const u32 off = address - fpga_page_memory;
    if (off < fpga_page_memory_bytes && (off & 3) == 0 && !has_stuck_ && off - guard_begin_ >= guard_bytes_ &&
        off - fpga_ring_offset >= stream_ring_bytes) {
      page_memory_[off >> 2] = value;
      return;
    }
    store32_decoded(address, value);
  }
  // True when the address lies in one of the ranges the FPGA decodes (the FPGA window,
  // the loader registers, the streaming ring window, the free-running counter).
  static bool decodes(u32 address) {
    return (address & 0xFFF00000u) == fpga_base || address == free_run_counter ||
           (address >= loader_ctrl && address <= loader_length2 + 3) ||
           (address >= stream_ring_window && address < stream_ring_window + stream_ring_bytes);
  }

  // ---- Wiring (the board) ----
  // The package in socket dut, or null for an empty socket (reads all ones, always ready).
  void attach_socket(u32 dut, NandPackage* package);
  // The latch pins that the host's NandPinsSet declared: their REG_NAND_CTRL bits.
  void set_latch_pins(u32 ale_pin, u32 cle_pin);
  // A pin level the host drives: the chip enables of the dies.
  void host_pin(u32 pin, int level);
  // The chip-enable pin of each die (die 0 first); default {0x08}.
  void set_die_ce_pins(std::vector<u32> pins);

  // ---- Host side: no bus cycle, no time, no counters ----
  u32 reg(u32 id) const { return regs_[id]; }
  void set_reg(u32 id, u32 value);
  // Failed sockets: their active bits of REG_SOCKET read back 0 whatever is written.
  void set_failed_duts(u8 mask) { failed_duts_ = static_cast<u8>(mask & 0xF); }
  u8 failed_duts() const { return failed_duts_; }
  u16 socket_reg() const { return effective_socket(); }
  // Active DUTs as the hardware sees them (REG_SOCKET bits 12-15 without failed sockets).
  u8 active_duts() const { return static_cast<u8>(effective_socket() >> socket_active_shift); }
  bool single_socket_mode() const { return (regs_[fpga_reg::mode] & mode_single_socket) != 0; }
  u32 read_dut() const { return (regs_[fpga_reg::socket] & socket_read_dut_bits) >> socket_read_dut_shift; }
  bool byte_swap() const { return (regs_[fpga_reg::socket] & socket_byte_swap) != 0; }
  u16 scope() const { return scope_; }
  u16 compare_value() const { return compare_value_; }
  u16 compare_mask() const { return compare_mask_; }
  u32 page_memory_word(u32 byte_offset) const { return page_memory_[byte_offset / 4]; }
  const FpgaConfig& config() const { return config_; }
  // A register of the B + 0x80 .. B + 0xB0 block or B + 0x250, by offset from B.
  u32 sm_register(u32 offset) const;
  // Bring the page state machine up to the present (the bus does it at every access).
  void sync() {
    const u64 t = now();
    if (t >= sm_.due || t >= loader_.due) advance();
  }
  bool sm_running() const { return sm_.phase != SmPhase::idle; }
  // The FPGA's fault plan (from the board's configuration); a test may change it while the
  // board runs, e.g. after a clean bring-up.
  const FpgaFaults& fault_plan() const { return faults_; }
  void set_fault_plan(const FpgaFaults& faults) {
    faults_ = faults;
    has_stuck_ = !faults_.stuck.empty();
  }
  // Power-on contents of a board whose registers and memories were never cleared: every
  // register without a defined start value and the page memory hold values from seed.
  // (Defined at power-on: REG_DUT_SPECIFIC 0, REG_NAND_OPTION 0, the chip enables of the
  // fixed-pin mode high.)
  void power_on_garbage(u64 seed);

  // ---- Loader (fpga_loader.cpp) ----
  // The mass-storage stream the loader reads: n bytes of the stream from offset into out.
  // Set by the host (empty: no medium; a load then reports an error).
  using StreamSource = std::function<void(u64 offset, u8* out, u32 n)>;
  void attach_stream(StreamSource source) { loader_.source = std::move(source); }
  // The host positions the stream: its 0x2000 bytes from position go into the other half
  // of the mass-storage double buffer (ring offset 0 or 0x2000; the current-buffer bit of
  // MS_CTRL_REG names it), taking the loader's time for 16 pages.
  void stream_prefetch(u64 position);
  // Where the stream stands: the start of the standing prefetch while no load has taken
  // the stream further, else the next byte a load reads.
  u64 stream_position() const { return loader_.consumed ? loader_.stream_next : loader_.prefetch_pos; }
  u64 stream_next() const { return loader_.stream_next; }
  // The prefetch stands in the ring: the stream was not taken further and the CPU did not
  // write into the ring since.
  bool stream_prefetch_intact() const { return loader_.prefetched && !loader_.consumed && loader_.ring_intact; }
  u8 loader_current_buffer() const { return static_cast<u8>(loader_.current_buffer); }
  bool loader_busy() const { return loader_.pages_left != 0; }
  // Time of one 512-byte mass-storage page (25 us; a test may slow the loader down).
  void set_loader_page_ns(u64 ns) { loader_.page_ns = ns; }
  // A byte of the ring as the state machine sees it (ring offset, taken modulo the ring).
  u8 ring_byte(u32 offset) const;

  // Register widths and which ids are decoded.
  static bool reg_mapped(u32 id);
  static u32 reg_width(u32 id);  // 16 or 32

 private:
  enum class SmPhase : u8 {
    idle,
    program_send,   // command, address and data cycles of a page program
    program_wait,   // waiting for R/B, then the status of each socket
    read_send,      // page read command and address (compare, or the interleaved verify)
    read_wait,      // waiting for R/B of the page read
    read_compare,   // the page's words read and compared
    stuck,          // fault plan: never finishes
  };
  struct Sm {
    SmPhase phase = SmPhase::idle;
    u64 due = ~u64{0};       // simulated time of the next step; all ones while idle
    u64 wait_start = 0;
    u32 status = 0;          // SM_CTRL_REG bits 0-7
    u32 comp_q = 0;
    u32 biterr = 0;
    // Latched at the start.
    u8 mask = 0;             // sockets taking part
    u8 pending = 0;          // sockets still in the current wait
    bool program = false;
    bool verify_after = false;
    bool two_cycle = false;
    bool bus16 = false;
    bool swap = false;       // byte swap between page memory and the 16-bit devices
    bool ring = false;       // the buffer lies in the streaming ring and wraps in it
    bool force_timeout = false;  // fault plan: every socket times out
    u64 first_check_ns = sm_word_ns;
    u32 words = 0;
    u32 addr_cycles = 0;
    u32 buffer = 0;          // byte offset of the data in page memory (in the ring: from its start)
    u32 buffer_bytes = 0;    // bytes of page memory the run reads
    u8 addr[5][4] = {};      // address cycle k, socket i
  };

  static u64 now() { return rtos::now_ns(); }
  u32 load32_decoded(u32 address);
  void store32_decoded(u32 address, u32 value);
  // Page-memory bytes whose CPU writes need the hazard check: those of the running state
  // machine's buffer, from 3 bytes before it (a word that reaches into it); none while idle.
  void set_write_guard(bool running);
  u16 effective_socket() const {
    return static_cast<u16>(regs_[fpga_reg::socket] & ~(static_cast<u32>(failed_duts_) << socket_active_shift));
  }
  void width_finding(u32 address, u32 width);
  void unmapped(u32 address, u32 width);
  void access_finding(u32 address, u32 width);
  u32 reg_read(u32 id);
  void reg_write(u32 id, u32 value);
  u32 sm_read(u32 offset) const;
  void sm_write(u32 offset, u32 value);
  u32 loader_read(u32 address);
  void loader_write(u32 address, u32 value);
  void page_memory_write(u32 index, u32 value);
  u32 stuck(u32 address, u32 value) const;

  // Bus cycles (fpga_bus.cpp).
  void gang_write(u16 value);
  u16 gang_read();
  void single_write(u16 value);
  u16 single_read();
  void cpu_cycle_during_run();
  void update_chip_enables();
  u32 latch_ale() const;
  u32 latch_cle() const;

  // The page state machine and the loader brought up to the present, each step at its own
  // time (fpga_loader.cpp).
  void advance();
  // Loader (fpga_loader.cpp).
  u32 loader_ctrl_read() const;
  void loader_ctrl_write(u32 value);
  void loader_start(u32 pages, u32 ring_offset, bool prefetch);
  void loader_step();
  void loader_check_sm_start();
  bool sm_ring_unconsumed() const;

  // Page state machine (fpga_sm.cpp).
  bool has_state_machine() const;
  void sm_start(u32 start_bits);
  void sm_reset_run();
  void sm_step();
  void sm_send_program();
  void sm_send_read();
  void sm_begin_wait(SmPhase wait);
  bool sm_wait(u64 timeout_ns);
  void sm_program_status();
  void sm_read_compare();
  void sm_finish();
  void sm_load_words();
  bool sm_buffer_hit(u32 byte_offset) const;

  FpgaConfig config_;
  FpgaFaults faults_;
  Checkers& checkers_;
  Counters& counters_;
  std::array<u32, fpga_reg::count> regs_{};
  u8 failed_duts_ = 0;
  u16 scope_ = 0;
  u16 compare_value_ = 0;
  u16 compare_mask_ = 0;
  std::array<u32, (fpga_sm_last - fpga_sm_first) / 4 + 1> sm_regs_{};
  u32 ms_bram_addr_ = 0;
  std::array<u32, 3> loader_regs_{};
  std::vector<u32> page_memory_;  // B + 0x10000 .. B + 0x1FFFF, one u32 per 4 bytes
  bool has_stuck_ = false;
  u32 guard_begin_ = 0;  // see set_write_guard
  u32 guard_bytes_ = 0;

  std::array<NandPackage*, 4> sockets_{};
  u32 ale_pin_bit_ = 0;  // REG_NAND_CTRL bits of the declared latch pins
  u32 cle_pin_bit_ = 0;
  std::vector<u32> die_ce_pins_{0x08};
  std::vector<bool> pin_ce_low_;  // per die: the host drives its chip-enable pin low
  std::array<u32, 4> ce_state_{};  // per socket: bit d set = die d selected (as last applied)
  // Data words of a read cycle are exchanged under byte swap; status and ID words (after
  // 70, 78, 90, EC) are the device's registers and are not.
  bool swap_reads_ = true;
  bool bus16_ = false;  // the devices' bus is 16 bits wide (byte swap applies)
  Sm sm_;
  std::vector<u16> sm_words_;       // the run's words as the devices see them
  std::vector<u16> sm_read_words_;  // one socket's words read back by a compare

  struct Loader {
    StreamSource source;
    u64 page_ns = ms_page_ns;
    u64 due = ~u64{0};         // time the run's next page lands; all ones while idle
    u32 pages_left = 0;        // pages of the run not landed yet
    u32 write_offset = 0;      // ring byte offset of the next page (linear while wrap is off)
    bool prefetch_run = false; // the run fills a half of the double buffer
    u32 ctrl = 0;              // MS_CTRL_REG bits the CPU writes (wrap, page count, multiplexer)
    u32 errors = 0;            // error flags of the last run
    u32 current_buffer = 1;    // the first positioning fills buffer 0
    u64 prefetch_pos = 0;      // stream offset of the last prefetch
    u64 stream_next = 0;       // stream offset the next page reads
    bool prefetched = false;   // a prefetch was made
    bool consumed = false;     // a load took the stream beyond the prefetch
    bool ring_intact = false;  // no CPU write into the ring since the prefetch
  };
  Loader loader_;  // the run's page words as the devices see them
};

}  // namespace sim
