// The FPGA's page state machine: configuration, reset, address sets, page buffers, the
// start of a page program or compare, the collection of its result, and the switch masks
// that hand the bus to the machine.
#include <cstdio>

#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "byteorder.h"
#include "rtos.h"

namespace {

// Status reads before a run counts as not finished.
constexpr u32 kProgResultReads = 1'000'001;
constexpr u32 kVerResultReads = 100'001;
// Counter reads while waiting for one tick of the free-running counter (1 us per tick).
// A stopped counter must not hang the reset: after this many reads the wait ends.
constexpr u32 kClearTickReads = 10'000;

// Buffer 1 below accelerated revision 4 starts this many bytes after buffer 0.
constexpr u32 kSmallBuf1Offset = 0x1000;

bool IsAcceleratedVersion(u16 v) { return v == FPGA_VERSION_ACCEL_F110 || v == FPGA_VERSION_ACCEL; }

}  // namespace

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p) {
  m_data_mask = 0;
  u32 value = (p->NumAddrBytes & 7) | (p->TwoByteReadCmd ? 0x10 : 0);
  m_data_width = static_cast<u8>(p->DataWidth);
  const bool large_buffers = m_revision >= 4;
  if (p->DataWidth == 8) {
    m_data_mask = 0xFF;
    m_buf2_start = large_buffers ? 0x4000 : 0x1000;
    m_vl_buf2_start = 0x2400;
    value |= 0x300;
  } else if (p->DataWidth == 16) {
    m_data_mask = 0xFFFF;
    m_buf2_start = large_buffers ? 0x1000 : 0x800;
    m_vl_buf2_start = 0x1200;
    value |= 0x400;
  } else {
    Raise(32, __LINE__, "unsupported data width");
  }
  value |= (p->WaitStates << 12) & 0x7000;

  // The page-memory write between each write and its read-back keeps the bus from
  // answering with the value just written.
  m_SM_COUNT_REG.write(value);
  m_FPGA_BRAM_p.write(0, 0);
  if (m_SM_COUNT_REG.read() != value) Raise(32, __LINE__, "SM_COUNT_REG verify fail");
  const u32 page = p->PageSize & 0xFFFF;
  m_SM_START_ADDR_REG.write(page);
  m_FPGA_BRAM_p.write(0, 0);
  if (m_SM_START_ADDR_REG.read() != page) Raise(32, __LINE__, "m_SM_START_ADDR_REG verify fail");

  const u32 count = m_SM_COUNT_REG.read();
  rtos::dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                  static_cast<int>(m_SM_START_ADDR_REG.read() & 0xFFFF), static_cast<int>(count & 7),
                  static_cast<int>((count >> 4) & 1), static_cast<int>((count >> 12) & 7));

  if (IsAcceleratedVersion(m_version) && m_revision >= 6) {
    m_SM_BUSYWAIT_REG.write(p->uSdelayBusyPoll * 48);
    rtos::dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(m_SM_BUSYWAIT_REG.read()));
  } else if (p->uSdelayBusyPoll != 0) {
    rtos::dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                    static_cast<int>(p->uSdelayBusyPoll));
  }

  // Below revision 4 buffer 1 starts 0x1000 bytes after buffer 0, so a larger page would
  // overrun into it: such a board programs, verifies and blank-checks CPU-driven.
  const u32 page_bytes = p->PageSize * (p->DataWidth / 8);
  m_bSMPageTooLarge = IsAcceleratedVersion(m_version) && m_revision < 4 && page_bytes > kSmallBuf1Offset;
  if (m_bSMPageTooLarge && !m_bSmallBufferNoted) {
    m_bSmallBufferNoted = true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "FPGA revision %d: page buffers too small for %u bytes per page, standard mode used\n",
                  m_revision, page_bytes);
    Post2EvtLog(text);
  }
}

void NANDHardwareAPI::SM_Clear() {
  m_SM_CTRL_REG.set_bits(SM_CTRL_RESET);
  // Hold the reset for one tick of the free-running counter.
  const hw::Reg16 counter(FPGA_FREE_RUN_COUNTER_ADDR);
  const u32 t = counter.read();
  bool ticked = false;
  for (u32 n = 0; n < kClearTickReads && !ticked; ++n) {
    const u32 now = counter.read();
    ticked = t == 0xFFFF ? now < 0xFFFF : (now >= t + 1 || now < t);
  }
  if (!ticked) rtos::dbgprintf("Clear: free-running counter does not count\n");
  m_SM_CTRL_REG.write(0);
  m_SM_START_ADDR_REG.write(0);

  if (m_SM_CTRL_REG.read() & SM_CTRL_BUSY) Raise(32, __LINE__, "Clear: SM busy fail");
  if (m_SM_CTRL_REG.read() != 0) Raise(32, __LINE__, "Clear: SM reset failed");
  if (m_SM_COMP_Q_REG.read() != 0) Raise(32, __LINE__, "Clear: Compare result reset failed");
  if (m_SM_BITERR_REG.read() != 0) Raise(32, __LINE__, "Clear: BitError result reset failed");
  m_bSMResultPending = false;
  m_SMCompResult = 0;
  m_SMBitErrResult = 0;
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 set[5], bool second) {
  const u32 first_word = second ? 8 : 0;
  for (u32 k = 0; k < 5; ++k) m_FPGA_BRAM2_p.write(first_word + k, set[k]);
}

hw::Mem32 NANDHardwareAPI::PageBuffer(bool second) const {
  if (!second) return m_FPGA_BRAM_p;
  if (m_version == FPGA_VERSION_VL || m_revision >= 4) return m_FPGA_BRAM3_p;
  return hw::Mem32(m_FPGA_BRAM_p.address() + kSmallBuf1Offset);
}

void NANDHardwareAPI::CopyData2BRAM(const u8* src, bool second, u32 bytes) {
  const hw::Mem32 buffer = PageBuffer(second);
  // The page is stored as the bus words appear in memory: 32-bit words of the page's
  // bytes in order, most significant first.
  const u32 whole = bytes / 4;
  for (u32 k = 0; k < whole; ++k) buffer.write(k, get_be32(src + 4 * k));
  if (bytes % 4 != 0) {
    // A page that is not a whole number of words: the last word is padded with 0xFF
    // rather than read beyond the page.
    u8 last[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (u32 b = 0; b < bytes % 4; ++b) last[b] = src[4 * whole + b];
    buffer.write(whole, get_be32(last));
  }
}

void NANDHardwareAPI::StartRun(u32 words, bool second, u32 startBit) {
  m_SM_START_ADDR_REG.write((words & 0xFFFF) | (second ? SM_START_ADDR_BUF1 + (m_buf2_start << 16) : 0));
  if (m_version == FPGA_VERSION_VL) m_SM_BUF2_START_REG.write(second ? m_vl_buf2_start : 0);
  m_SM_CTRL_REG.set_bits(startBit);
  m_bSMResultPending = true;
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 words, bool second) { StartRun(words, second, SM_CTRL_START_PROG); }

u32 NANDHardwareAPI::SM_DataCompareBuff8(u32 words, bool second, bool first) {
  StartRun(words, second, first ? SM_CTRL_START_COMPARE : SM_CTRL_START_COMPARE2);
  return 0;
}

u32 NANDHardwareAPI::CollectRun(u32 reads, const char* name) {
  // Only a run that was started and not yet collected has a result; anything else would
  // take the last run's bits a second time, for a page the processor drove itself or for
  // the next block.
  m_SMCompResult = 0;
  m_SMBitErrResult = 0;
  if (!m_bSMResultPending) return 0;
  m_bSMResultPending = false;

  u32 ctrl = 0;
  bool idle = false;
  for (u32 n = 0; n < reads && !idle; ++n) {
    ctrl = m_SM_CTRL_REG.read();
    idle = (ctrl & SM_CTRL_STATUS_MASK) == 0;
  }
  u32 result = 0;
  if (!idle) {
    if (ctrl & SM_CTRL_BUSY) {
      rtos::dbgprintf("%s: SM timeout\n", name);
      result = 0xFF;
    } else if (ctrl & 0xF0) {
      const u32 mask = (ctrl >> 4) & 0xF;
      rtos::dbgprintf("%s: DUT timeout, mask 0x%X\n", name, mask);
      result = mask | mask << 4;
    } else {
      rtos::dbgprintf("%s: unexpected failure \n", name);
      result = 0xFF;
    }
  }
  // The per-socket results are read once, before the reset pulse clears them.
  m_SMCompResult = m_SM_COMP_Q_REG.read();
  m_SMBitErrResult = m_SM_BITERR_REG.read();
  if (!idle) {
    m_SM_CTRL_REG.set_bits(SM_CTRL_RESET);
    m_SM_CTRL_REG.clear_bits(SM_CTRL_RESET);
  }
  return result | m_SMCompResult;
}

u8 NANDHardwareAPI::SM_ProgData_GetResult() {
  // A program failure (status fail or write protection) that the machine saw on a socket
  // stands in SM_COMP_Q_REG and is part of the result.
  const u32 result = CollectRun(kProgResultReads, "ProgData_GetResult");
  if (result > 0xFF) {
    rtos::dbgprintf("ProgData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
    Raise(32, __LINE__, "ProgData_GetResult: invalid SM_COMP_Q_REG");
  }
  return static_cast<u8>(result);
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
  const u32 result = CollectRun(kVerResultReads, "VerData_GetResult");
  if (result > 0xFF) {
    rtos::dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
    Raise(32, __LINE__, "VerData_GetResult: invalid SM_COMP_Q_REG");
  }
  return static_cast<u8>(result);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input) {
  m_SM_SWITCH_MASK0_REG.write(m_data_mask);
  m_SM_SWITCH_MASK1_REG.write(m_pin_options);
  m_SM_SWITCH_MASK2_REG.write(m_std_strobe_flags);
  VL_DataInputSel(input);
  VL_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
  m_SM_SWITCH_MASK0_REG.write(0);
  m_SM_SWITCH_MASK1_REG.write(0);
  m_SM_SWITCH_MASK2_REG.write(0);
  VL_DataInputSel(0);
  VL_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
  if (on)
    m_SM_COUNT_REG.set_bits(0x20);
  else
    m_SM_COUNT_REG.clear_bits(0x20);
}

void NANDHardwareAPI::VL_DataInputSel(int input) {
  if (input == 0)
    m_SM_CTRL_REG.clear_bits(SM_CTRL_DATA_INPUT_SEL);
  else if (input == 1)
    m_SM_CTRL_REG.set_bits(SM_CTRL_DATA_INPUT_SEL);
  else
    Raise(32, __LINE__, "assert failed: false");
}

void NANDHardwareAPI::VL_SetBRAM_Mux(int mux) {
  m_MS_CTRL_REG.clear_bits(0xC0000000u);
  if (mux == 2)
    m_MS_CTRL_REG.set_bits(0x80000000u);
  else if (mux != 0)
    Raise(32, __LINE__, "assert failed: false");
}
