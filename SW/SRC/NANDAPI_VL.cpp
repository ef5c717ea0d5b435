// The FPGA's streaming side: the mass-storage loader, which writes the image in pages of
// 512 bytes into the streaming ring, and the start of the page state machine on a page
// that stands in the ring.
#include <cstdio>

#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "byteorder.h"
#include "rtos.h"

namespace {

// MS_CTRL_REG.
constexpr u32 MS_CTRL_BUSY = 0x400;
constexpr u32 MS_CTRL_ERROR1 = 0x800;
constexpr u32 MS_CTRL_ERROR2 = 0x1000;
constexpr u32 MS_CTRL_ERROR3 = 0x2000;
constexpr u32 MS_CTRL_CUR_BUFFER = 0x4000;
constexpr u32 MS_CTRL_START = 0x20000;
constexpr u32 MS_CTRL_WRAP = 0x800000;
constexpr u32 MS_CTRL_PAGES_MASK = 0x3F000000;  // pages per load minus 1, bits 24 to 29
constexpr u32 MS_CTRL_KEEP = 0xC0FFFFFF;

// Status reads before a load counts as hanging.
constexpr u32 kLoadDoneReads = 750'002;
// Read-backs of the load address after it was set.
constexpr u32 kAddrBusyChecks = 10;
constexpr u32 kAddrReadBacks = 10'000;

u32 PagesField(int pages) { return (static_cast<u32>(pages - 1) << 24) & MS_CTRL_PAGES_MASK; }

}  // namespace

void NANDHardwareAPI::VL_StartOp(AlgorithmTypes::DEV_OP_E op, u32 words, u32 ringPos, bool first, bool setLength,
                                 bool second) {
  if (m_SM_CTRL_REG.read() & SM_CTRL_BUSY) Raise(32, __LINE__, "VL_StartOp: SM is busy!");
  const bool bus16 = m_data_width == 16;
  if (setLength) {
    const u32 bytes = bus16 ? 2 * words : words;
    m_MS_LENGTH_REG.write(bytes);
    m_MS_LENGTH2_REG.write(bytes);
  }
  m_SM_START_ADDR_REG.write((words & 0xFFFF) | (second ? SM_START_ADDR_BUF1 : 0));
  // The state machine counts the ring in bus words.
  const u32 pos = ringPos % VL_PAGE_RAM_SIZE;
  m_SM_BUF2_START_REG.write(bus16 ? pos / 2 : pos);
  u32 start = 0;
  if (op == AlgorithmTypes::DEV_OP_PROGRAM)
    start = SM_CTRL_START_PROG;
  else if (op == AlgorithmTypes::DEV_OP_VERIFY || op == AlgorithmTypes::DEV_OP_BLANKCHECK)
    start = first ? SM_CTRL_START_COMPARE : SM_CTRL_START_COMPARE2;
  if (start == 0) return;
  m_SM_CTRL_REG.set_bits(start);
  // The run's result is collected by SM_ProgData_GetResult or SM_VerData_GetResult.
  m_bSMResultPending = true;
}

void NANDHardwareAPI::VL_CopyBRAMBuffer(u8* dst, u32 nBytes, u32 byte_addr, bool setLength) {
  if (nBytes % 4 != 0) Raise(32, __LINE__, "assert failed: (nBytes%4)==0");
  if (byte_addr % 4 != 0) Raise(32, __LINE__, "assert failed: (byte_addr%4)==0");
  if (setLength) {
    m_MS_LENGTH_REG.write(nBytes);
    m_MS_LENGTH2_REG.write(nBytes);
  }
  // The window shows the ring as the bus words lie in it: bytes in ring order, most
  // significant first within each word.
  const hw::Mem32 window(FPGA_VL_WINDOW_ADDR);
  u32 addr = byte_addr % VL_PAGE_RAM_SIZE;
  for (u32 k = 0; k < nBytes / 4; ++k) {
    put_be32(dst + 4 * k, window.read(addr / 4));
    addr = (addr + 4) % VL_PAGE_RAM_SIZE;
  }
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
  u32 ctrl = m_MS_CTRL_REG.read();
  for (u32 n = 1; n < kLoadDoneReads && (ctrl & MS_CTRL_BUSY); ++n) ctrl = m_MS_CTRL_REG.read();
  if (ctrl & MS_CTRL_BUSY) RaiseHost(553, __LINE__, nullptr);
  if (ctrl & MS_CTRL_ERROR1) RaiseHost(553, __LINE__, nullptr);
  if (ctrl & MS_CTRL_ERROR2) RaiseHost(553, __LINE__, nullptr);
  if (ctrl & MS_CTRL_ERROR3) RaiseHost(553, __LINE__, nullptr);
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages) {
  const u32 ctrl = m_MS_CTRL_REG.read();
  if (ctrl & MS_CTRL_BUSY) RaiseHost(553, __LINE__, nullptr);
  m_MS_CTRL_REG.write((ctrl & MS_CTRL_KEEP) | PagesField(pages) | MS_CTRL_START);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages) {
  m_MS_CTRL_REG.write((m_MS_CTRL_REG.read() & MS_CTRL_KEEP) | PagesField(pages));
}

void NANDHardwareAPI::VL_MassStorageSetBRAMAddr(u32 offset) {
  if (m_MS_CTRL_REG.read() & MS_CTRL_BUSY) RaiseHost(553, __LINE__, "SM_BUSY\n");
  const u32 value = 2 * offset;
  m_MS_BRAM_ADDR_REG.write(value);
  char text[32];
  for (u32 i = 0; i < kAddrBusyChecks; ++i) {
    if (m_MS_CTRL_REG.read() & MS_CTRL_BUSY) {
      std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", static_cast<int>(i));
      RaiseHost(553, __LINE__, text);
    }
  }
  // The register ignores its low 3 bits when read back.
  for (u32 i = 0; i < kAddrReadBacks; ++i) {
    if ((m_MS_BRAM_ADDR_REG.read() & ~7u) != value) {
      std::snprintf(text, sizeof text, "i=%03d\n", static_cast<int>(i));
      RaiseHost(553, __LINE__, text);
    }
  }
}

void NANDHardwareAPI::VL_MassStorageSetAddrWrapMode(int on) {
  if (on != 0)
    m_MS_CTRL_REG.set_bits(MS_CTRL_WRAP);
  else
    m_MS_CTRL_REG.clear_bits(MS_CTRL_WRAP);
}

u8 NANDHardwareAPI::VL_MassStorageGetCurrentBRAMBuffer() {
  return (m_MS_CTRL_REG.read() & MS_CTRL_CUR_BUFFER) != 0 ? 1 : 0;
}

void NANDHardwareAPI::VL_Reset() {
  VL_MassStorageSetAddrWrapMode(0);
  SM_ResetSwitchMask();
  SD_MassStorageSetNumPages(16);
}
