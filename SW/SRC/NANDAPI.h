// Driver of the programmer's NAND-controller FPGA. The FPGA puts one NAND bus cycle on all
// active sockets at once (gang mode) and compares what each socket returns with an expected
// word; its accelerated kinds also hold page buffers and a page state machine that programs
// and compares whole pages on all sockets by itself.
//
// Every register is a bus address reached through platform/hw at the width the FPGA gives
// it; nothing here is a host pointer into the board.
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"
#include "DevRecords.h"
#include "ProgAPI.h"
#include "hw.h"
#include "nandtypes.h"

// Configuration of the page state machine, filled by the engine.
struct NAND_API_PARMS {
  u32 PageSize;         // bus words per page, main plus spare area
  u32 NumAddrBytes;     // address cycles of a page address: 3, 4 or 5
  u32 DataWidth;        // bus width, 8 or 16
  u32 WaitStates;       // wait-state code, 3 bits
  bool TwoByteReadCmd;  // the page read needs a second command cycle
  u32 uSdelayBusyPoll;  // delay before each busy check, microseconds
};

// FPGA versions and the revision thresholds the driver tells the kinds by.
constexpr u16 FPGA_VERSION_X16_TSOP = 0xF019;
constexpr u16 FPGA_VERSION_ACCEL_F110 = 0xF110;
constexpr u16 FPGA_VERSION_ACCEL = 0xF111;
constexpr u16 FPGA_VERSION_VL = 0xF112;

// The streaming page memory: two NAND pages of at most 0x2400 bytes.
constexpr u32 VL_PAGE_RAM_SIZE = 0x4800;

// Fixed addresses of the loader and the free-running counter.
constexpr u32 FPGA_MS_CTRL_ADDR = 0xFA800218;
constexpr u32 FPGA_MS_LENGTH_ADDR = 0xFA800228;
constexpr u32 FPGA_MS_LENGTH2_ADDR = 0xFA800240;
constexpr u32 FPGA_VL_WINDOW_ADDR = 0xFA824000;
constexpr u32 FPGA_FREE_RUN_COUNTER_ADDR = 0xFA20099C;

// Offsets from the FPGA block base (the address of REG_NAND_CTRL with its low 16 bits clear).
constexpr u32 FPGA_SM_CTRL_OFS = 0x80;
constexpr u32 FPGA_SM_COUNT_OFS = 0x84;
constexpr u32 FPGA_SM_START_ADDR_OFS = 0x88;
constexpr u32 FPGA_SM_COMP_Q_OFS = 0x8C;
constexpr u32 FPGA_SM_SWITCH_MASK0_OFS = 0x90;
constexpr u32 FPGA_SM_SWITCH_MASK1_OFS = 0x94;
constexpr u32 FPGA_SM_SWITCH_MASK2_OFS = 0x98;
constexpr u32 FPGA_PIN_OPTION_OFS = 0xA0;
constexpr u32 FPGA_SM_BITERR_OFS = 0xA4;
constexpr u32 FPGA_EXT_PIN_OFS = 0xA8;
constexpr u32 FPGA_SM_BUSYWAIT_OFS = 0xAC;
constexpr u32 FPGA_SM_BUF2_START_OFS = 0xB0;
constexpr u32 FPGA_MS_BRAM_ADDR_OFS = 0x250;
constexpr u32 FPGA_BRAM_OFS = 0x10000;
constexpr u32 FPGA_BRAM2_OFS = 0x12000;
constexpr u32 FPGA_BRAM3_OFS = 0x14000;
constexpr u32 FPGA_VL_BRAM_OFS = 0x18000;

// SM_CTRL_REG bits.
constexpr u32 SM_CTRL_BUSY = 0x1;
constexpr u32 SM_CTRL_STATUS_MASK = 0xFF;
constexpr u32 SM_CTRL_START_PROG = 0x100;
constexpr u32 SM_CTRL_START_COMPARE = 0x200;
constexpr u32 SM_CTRL_START_COMPARE2 = 0x400;
constexpr u32 SM_CTRL_RESET = 0x10000;
constexpr u32 SM_CTRL_DATA_INPUT_SEL = 0x20000;

// SM_START_ADDR_REG: page buffer 1 selected.
constexpr u32 SM_START_ADDR_BUF1 = 0x20000000;

// The REG_NAND_CTRL bit that drives a latch pin: 1 << (pin - 0xA0) for pins 0xA0 to 0xBF,
// else 0.
u32 GetAdxRegValue(PIN_NAME_E pin);

class NANDHardwareAPI {
 public:
  // ---- Registers (the width is the register's) ----
  hw::Reg16 m_SINGLE_DATA_REG;    // load: one read cycle, the data of the socket selected
  hw::Reg16 m_GANG_DATA_REG;      // store: write cycle on all active sockets; load: read
                                  // cycle on all, returns the compare-mismatch bits
  hw::Reg16 m_COMPARE_VALUE_REG;  // expected word of the gang compare
  hw::Reg32 m_NAND_CTRL_REG;      // latch and chip-enable lines
  hw::Reg16 m_DUT_ADDR_REG[MAX_SOCKET_NUM];  // value each socket gets in a DUT-specific cycle
  hw::Reg16 m_DUT_DATA_REG[MAX_SOCKET_NUM];  // word each socket returned in the last read
  hw::Reg16 m_DUT_SPECIFIC_REG;
  hw::Reg16 m_NAND_OPTION_REG;
  hw::Reg16 m_STROBE_SELECT_REG;
  hw::Reg32 m_PIN_DRIVE_REG;
  hw::Reg16 m_PIN_CTRL_REG;
  hw::Reg16 m_MODE_REG;
  hw::Reg32 m_EXT_PIN_REG;
  hw::Mem32 m_FPGA_BRAM_p;   // page buffer 0
  hw::Mem32 m_FPGA_BRAM2_p;  // two address sets of five words, at word 0 and word 8
  hw::Mem32 m_FPGA_BRAM3_p;  // page buffer 1 from accelerated revision 4 on
  hw::Reg32 m_SM_CTRL_REG;
  hw::Reg32 m_SM_COUNT_REG;
  hw::Reg32 m_SM_START_ADDR_REG;
  hw::Reg32 m_SM_SWITCH_MASK0_REG;
  hw::Reg32 m_SM_SWITCH_MASK1_REG;
  hw::Reg32 m_SM_SWITCH_MASK2_REG;
  hw::Reg32 m_PIN_OPTION_REG;
  hw::Reg32 m_SM_COMP_Q_REG;   // per-socket compare (or program) failure bits
  hw::Reg32 m_SM_BITERR_REG;   // 4-bit bit-error count per socket, socket i in bits 4i..4i+3
  hw::Reg32 m_SM_BUSYWAIT_REG;
  hw::Reg32 m_MS_CTRL_REG;
  hw::Reg32 m_MS_LENGTH_REG;
  hw::Reg32 m_MS_LENGTH2_REG;
  hw::Reg32 m_MS_BRAM_ADDR_REG;
  hw::Reg32 m_SM_BUF2_START_REG;

  u32 m_vl_buf2_start = 0;  // second half of the streaming page memory, in bus words
  u32 m_data_mask = 0;      // 0xFF (8-bit bus) or 0xFFFF (16-bit bus)
  u32 m_pin_options = 0;    // routing bits for the state machine (SM_SWITCH_MASK1_REG)
  u32 m_std_strobe_flags = 0;  // bit 0: OE on a standard pin; bit 1: WE on a standard pin
  u32 m_ALE_bit = 0;        // REG_NAND_CTRL bit of the address latch
  u32 m_CLE_bit = 0;        // REG_NAND_CTRL bit of the command latch
  u32 m_buf2_start = 0;     // second page buffer as the state machine counts it

  FlashProgAPI* m_flashapi_p = nullptr;
  PIN_NAME_E m_pinCE = PIN_NONE;
  PIN_NAME_E m_pinWE = PIN_NONE;
  PIN_NAME_E m_pinOE = PIN_NONE;
  PIN_NAME_E m_pinALE = PIN_NONE;
  PIN_NAME_E m_pinCLE = PIN_NONE;

  u16 m_version = 12;
  u8 m_revision = 0;
  u8 m_vl_revision = 0;
  u8 m_data_width = 8;
  bool m_bDUTSpecificCE = false;
  bool m_bSpeedUp = false;

  // A run of the page state machine was started and its result is not collected yet. The
  // result operations collect only such a run, so that a result is never taken twice nor
  // charged to a later page that the processor drove itself.
  bool m_bSMResultPending = false;
  // Results of the last collected run: per-socket failure bits and bit-error counts.
  u32 m_SMCompResult = 0;
  u32 m_SMBitErrResult = 0;
  // Accelerated FPGA below revision 4 with pages above 4,096 bytes: buffer 1 starts 0x1000
  // bytes after buffer 0, so the machine cannot hold such a page and the engine runs
  // program, verify and blank check CPU-driven (SpeedUpInstalled answers false).
  bool m_bSMPageTooLarge = false;
  bool m_bSmallBufferNoted = false;  // the event log has said so once

  // ---- Creation (the object lives in the static pool) ----
  static NANDHardwareAPI* CreateObj();
  void DeleteObj();
  static void* operator new(std::size_t size, void* storage) { return storage; }
  static void operator delete(void*, void*) {}
  // The pool owns the storage; the deleting destructor gives nothing back.
  static void operator delete(void*) {}

  NANDHardwareAPI();
  virtual ~NANDHardwareAPI();
  NANDHardwareAPI(const NANDHardwareAPI&) = delete;
  NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;

  // ---- Bring-up and defaults ----
  int Initialize(FlashProgAPI* api, bool dutSpecificCE);
  bool SpeedUpInstalled() const { return m_bSpeedUp && !m_bSMPageTooLarge; }
  bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_revision >= 5; }
  bool IsVLSupported() const { return m_vl_revision >= 2; }
  void SetFPGADefaults();
  void RestoreHWDefaults();
  void FPGARegisterTest();
  void FPGATest_BRAM();
  [[noreturn]] void ExceptionThrow(u32 code, u16 line, const char* file, const char* message);

  // ---- Pins and CPU-driven bus cycles ----
  void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
  void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
  void SetCLE(bool on);
  void SetALE(bool on);
  void AddrWriteSet(const u16 addr[MAX_SOCKET_NUM]);
  void SetDataPins(u16 value, bool write);
  void ExtPinEnable(bool on);
  void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 value);

  // Page data transfers. The 16-bit forms take the page as bytes: bus word k is
  // buf[2k] << 8 | buf[2k+1]; count is in bus words.
  void DataWriteBuff8(const u8* buf, u32 count);
  void DataWriteBuff16(const u8* buf, u32 count);
  u16 DataCompareBuff8(const u8* buf, u32 count);
  u16 DataCompareBuff16(const u8* buf, u32 count);
  // With bit-error counting: returns the sockets whose count went above allowed; out[i]
  // (when out is given) = index of the element where that happened | count << 24.
  u16 DataCompareBuff8(const u8* buf, u32 count, int allowed, u32* out);
  u16 DataCompareBuff16(const u8* buf, u32 count, int allowed, u32* out);

  // ---- Page state machine ----
  void SM_InitNandParameters(const NAND_API_PARMS* p);
  void SM_Clear();
  void SM_SetNandAddr(const u32 set[5], bool second);
  void CopyData2BRAM(const u8* src, bool second, u32 bytes);
  void SM_DataWriteBuff8(u32 words, bool second);
  u32 SM_DataCompareBuff8(u32 words, bool second, bool first);
  u8 SM_ProgData_GetResult();
  u8 SM_VerData_GetResult();
  // Bit-error counts of the run collected last (SM_BITERR_REG as it stood when the run was
  // collected): socket i in bits 4i to 4i+3; 0 when nothing was collected.
  u32 SM_BitErrGet() const { return m_SMBitErrResult; }
  void SM_SetSwitchMask(int mux, int input);
  void SM_ResetSwitchMask();
  void SM_SetInterleavedVerify(bool on);
  void VL_DataInputSel(int input);
  void VL_SetBRAM_Mux(int mux);

  // ---- Streaming (NANDAPI_VL.cpp) ----
  // The state machine on one page taken from the streaming ring at ringPos (bytes, taken
  // modulo the ring); setLength also gives the loader's length registers the page's bytes.
  void VL_StartOp(AlgorithmTypes::DEV_OP_E op, u32 words, u32 ringPos, bool first, bool setLength, bool second);
  // nBytes from the ring, starting at byte_addr and wrapping, into dst (bytes in ring order).
  void VL_CopyBRAMBuffer(u8* dst, u32 nBytes, u32 byte_addr, bool setLength);
  // Waits until no load runs, then checks the loader's error flags (553 on either).
  void SD_MassStorageWaitDone();
  // Starts a load of pages mass-storage pages of 512 bytes (1 to 64).
  void SD_MassStorageLoad(int pages);
  void SD_MassStorageSetNumPages(int pages);
  // Ring byte offset at which the next load writes.
  void VL_MassStorageSetBRAMAddr(u32 offset);
  void VL_MassStorageSetAddrWrapMode(int on);
  // The mass-storage buffer (0 or 1) in which the stream's first 0x2000 bytes stand.
  u8 VL_MassStorageGetCurrentBRAMBuffer();
  // The streaming set-up undone: no address wrap, the switch mask reset, 16 pages a load.
  void VL_Reset();

 private:
  hw::Mem32 PageBuffer(bool second) const;
  void StartRun(u32 words, bool second, u32 startBit);
  u32 CollectRun(u32 reads, const char* name);
  u16 CompareCounted(const u8* buf, u32 count, int allowed, u32* out, bool wide);
  [[noreturn]] void Raise(u32 code, u16 line, const char* message);
  [[noreturn]] void RaiseHost(u32 code, u16 line, const char* message);
};
