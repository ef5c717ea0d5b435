// StdNand: the NAND bus primitives every device operation is built from (command and
// address cycles, busy waits, resets), the failure report, the block translation to
// sockets and dies, the die and socket selection, and the CPU-driven page data writes.
#include <cstdio>

#include "LM_Phapi.h"
#include "byteorder.h"
#include "stdnand.h"

namespace {

constexpr u32 DEV_OPT_STATUS_EACH_POLL = 0x2;     // 0x70 again before every poll
constexpr u32 DEV_OPT_SUBTRACT_STARTBLK = 0x1000;  // die-local block numbers
constexpr u32 READ_OPT_MASK_ADDR_IRQ = 0x100;      // interrupts masked during address cycles
constexpr u32 READ_OPT_MASK_WRITE_IRQ = 0x10;      // interrupts masked during 8-bit page writes
constexpr u32 READ_OPT_CE_PULSE = 0x10000;         // chip-enable pulse after the command cycle
constexpr u32 CMD_OPT_FF_BEFORE_SWITCH = 0x20;     // 0xFF on the bus before sockets switch

}  // namespace

// ---- Small bus helpers ----

u32 StdNand::DieCount() const { return ((m_DevParms_p->dev_options >> 8) & 0xFu) + 1; }

const NandDieInfo& StdNand::DieInfo(u32 die) const {
  if (m_DieInfo_p == nullptr) return m_OwnDieInfo;
  return m_DieInfo_p[die < DieCount() ? die : 0];
}

void StdNand::CommandCycle(u8 cmd) {
  m_nand_api_p->SetCLE(true);
  m_nand_api_p->m_GANG_DATA_REG.write(cmd);
  m_nand_api_p->SetCLE(false);
}

void StdNand::ChipEnableLow() { m_nand_api_p->PinSet(m_pinCE, PIN_LEVEL_LOW); }

void StdNand::ChipEnableHigh() { m_nand_api_p->PinSet(m_pinCE, PIN_LEVEL_HIGH); }

void StdNand::ChipEnablePulse() {
  ChipEnableHigh();
  ChipEnableLow();
}

void StdNand::IDReadSequence() {
  ChipEnableLow();
  CommandCycle(CMD_ID);
  m_nand_api_p->SetALE(true);
  m_nand_api_p->m_GANG_DATA_REG.write(0x00);
  m_nand_api_p->SetALE(false);
}

u16 StdNand::GangRead() { return m_nand_api_p->m_GANG_DATA_REG.read(); }

void StdNand::CompareValueSet(u16 value) { m_CmpValueAddr.write(value); }

void StdNand::CompareMaskSet(u16 mask) { m_CmpMaskAddr.write(mask); }

u16 StdNand::CompareValueGet() { return m_CmpValueAddr.read(); }

void StdNand::CheckSchemeBlock(u32 block, u16 line, const char* condition) {
  if (block < m_DevBlocks) return;
  char text[120];
  std::snprintf(text, sizeof text, "assert failed: %s", condition);
  EngineError(32, line, text);
}

void StdNand::CheckAddressBlocks(const u32* blocks, u16 line) {
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if ((active & (1u << i)) && blocks[i] >= m_DevBlocks) EngineError(32, line, "assert failed: blocks[i]<m_DevBlocks");
}

u32 StdNand::AddrCycleCount() const {
  switch (m_AleStyle) {
    case 0: return 3;
    case 1: case 2: case 4: return 4;
    case 3: case 5: case 6: case 7: return 5;
    default: return 0;
  }
}

void StdNand::RowColumnBytes(u32 row, u32 column, u8* bytes) const {
  if (m_AleStyle <= 1) {
    bytes[0] = static_cast<u8>(column);
    bytes[1] = static_cast<u8>(row);
    bytes[2] = static_cast<u8>(row >> 8);
    bytes[3] = static_cast<u8>(row >> 16);
    bytes[4] = 0;
    bytes[5] = 0;
  } else {
    bytes[0] = static_cast<u8>(column);
    bytes[1] = static_cast<u8>(column >> 8);
    bytes[2] = static_cast<u8>(row);
    bytes[3] = static_cast<u8>(row >> 8);
    bytes[4] = static_cast<u8>(row >> 16);
    bytes[5] = static_cast<u8>(row >> 24);
  }
}

void StdNand::SendAddressCycles(const u8 (*bytes)[6], u32 first, u32 n) {
  const bool masked = (m_DevParms_p->read_options & READ_OPT_MASK_ADDR_IRQ) != 0;
  for (u32 k = first; k < n; ++k) {
    const u16 addr[MAX_SOCKET_NUM] = {bytes[0][k], bytes[1][k], bytes[2][k], bytes[3][k]};
    if (masked) {
      const u32 state = hw::interrupts_mask();
      m_nand_api_p->AddrWriteSet(addr);
      hw::interrupts_restore(state);
    } else {
      m_nand_api_p->AddrWriteSet(addr);
    }
  }
}

// ---- Busy wait and failure report ----

int StdNand::BusyWait(int count, AlgorithmTypes::DEV_OP_E op, int address, bool report) {
  CompareValueSet(m_ReadyBit);
  CompareMaskSet(static_cast<u16>(~m_ReadyBit));
  CommandCycle(CMD_STATUS);
  if (count <= 0) return 0;
  u16 busy = 0;
  for (int n = 0; n < count; ++n) {
    busy = GangRead();
    if (busy == 0) return 0;
    if (m_DevParms_p->dev_options & DEV_OPT_STATUS_EACH_POLL) CommandCycle(CMD_STATUS);
    hw::spin(10);
  }
  if (!report) return 0;
  return MisCompare(op, static_cast<u8>(busy & 0xFF), static_cast<u32>(address), 0) ? 0 : 1;
}

// Callers report only a non-empty mask: with an empty one the answer would be "stop"
// although no socket failed.
bool StdNand::MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 value) {
  if (dutMask == 0) return m_OffDutMask != 0;
  LM_Phapi::SocketFailStatusSet(op, dutMask, address);
  const bool goOn = m_FlashProgAPI_p->SocketFailSet(op, dutMask, address, value);
  // A socket switched off only for a die change is not the last socket lost.
  if (goOn || m_OffDutMask != 0) return true;
  // Nor is one that sits a block of the full-device erase out: a "stop" that came because
  // only such sockets are left is none.
  return m_EraseSitOutMask != 0 && (LM_Phapi::ActiveDUTMaskGet() & 0xF) == 0;
}

// ---- Page address ----

int StdNand::BlkAddSet(u8 cmd, bool waitAndRepeat, u32 block, u32* blocks, u32 page, u32 timeout, bool rowOnly) {
  const int reportAddr = static_cast<int>(DeviceAddrCompute(block, page));
  if (BusyWait(static_cast<int>(timeout), AlgorithmTypes::DEV_OP_READ, reportAddr, true) != 0) return 1;
  const bool resetFirst = (m_bResetBeforeProg && cmd == CMD_PROGRAM) ||
                          (m_bResetBeforeRead && (cmd == CMD_READ || cmd == CMD_READ_CONFIRM));
  if (resetFirst) {
    ChipEnablePulse();
    CommandCycle(CMD_RESET);
    if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::DEV_OP_READ, 0, true) != 0) return 1;
  }
  const u32 n = AddrCycleCount();
  if (n != 0) {
    CheckAddressBlocks(blocks, __LINE__);
    u8 bytes[MAX_SOCKET_NUM][6];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) RowColumnBytes(blocks[i] * m_PagesPerBlk + (page & 0xFFFF), 0, bytes[i]);
    const u32 first = rowOnly ? (m_AleStyle <= 1 ? 1 : 2) : 0;
    CommandCycle(cmd);
    if (m_DevParms_p->read_options & READ_OPT_CE_PULSE) ChipEnablePulse();
    SendAddressCycles(bytes, first, n);
  }
  if (!waitAndRepeat) return 0;
  if (BusyWait(static_cast<int>(timeout), AlgorithmTypes::DEV_OP_READ, reportAddr, true) != 0) return 1;
  // The device leaves the status output of the busy wait.
  CommandCycle(cmd);
  return 0;
}

int StdNand::BlkAddSet(u8 cmd, bool waitAndRepeat, u32 imageBlock, u32 page, u32 timeout, bool rowOnly) {
  u32 phys[MAX_SOCKET_NUM] = {};
  u32 dieBlocks[MAX_SOCKET_NUM] = {};
  BlockNumTranslate(imageBlock, phys, dieBlocks, nullptr);
  return BlkAddSet(cmd, waitAndRepeat, imageBlock, dieBlocks, page, timeout, rowOnly);
}

// ---- Resets ----

int StdNand::ResetDie() {
  ChipEnablePulse();
  CommandCycle(CMD_RESET);
  if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::DEV_OP_READ, 0, true) != 0) return 1;
  u32 zero[MAX_SOCKET_NUM] = {};
  const int failed = BlkAddSet(CMD_READ, true, 0, zero, 0, m_read_timeout, false);
  ChipEnableHigh();
  return failed != 0 ? 1 : 0;
}

int StdNand::ResetDevice() {
  int failed = 0;
  for (u32 die = 0; die < DieCount() && failed == 0; ++die) {
    SwitchToDie(die, nullptr);
    failed = ResetDie();
  }
  SwitchToDie(0, nullptr);
  ChipEnableHigh();
  return failed;
}

// ---- Blocks, dies and sockets ----

bool StdNand::BlockNumTranslate(u32 block, u32* phys, u32* dieBlocks, u32* dieIdx) {
  const bool inRange =
      m_bb_mgr_p != nullptr && (block < m_bb_mgr_p->NumBlocksProgGet() || block < m_bb_mgr_p->NumBlocksReadGet());
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    const u32 start = (phys == nullptr || inRange) ? block : phys[i];
    dieBlocks[i] = start;
    if (phys != nullptr) phys[i] = start;
    if (dieIdx != nullptr) dieIdx[i] = 0;
  }
  if (phys != nullptr && inRange) m_bb_mgr_p->BlockNumTranslate(block, phys);

  const bool subtract = (m_DevParms_p->dev_options & DEV_OPT_SUBTRACT_STARTBLK) != 0;
  const u32 dies = DieCount();
  // The die of a device block, and the block within it; false when no die holds it.
  auto inDie = [&](u32 value, u32& die, u32& dieBlock) {
    for (u32 d = 0; d < dies; ++d) {
      const NandDieInfo& info = DieInfo(d);
      if (value >= info.first_blk && value <= info.last_blk) {
        die = d;
        dieBlock = subtract ? value - info.first_blk : value;
        return true;
      }
    }
    return false;
  };
  m_OutOfDeviceMask = 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    const u32 value = phys != nullptr ? phys[i] : dieBlocks[i];
    u32 die = 0;
    u32 dieBlock = value;
    if (!inDie(value, die, dieBlock)) {
      // A block outside the device (such as 0xFFFFFFFF, an image block the scheme leaves
      // unmapped) is never addressed: the die block names the image block instead when
      // that lies inside the device, and the caller learns of the socket.
      m_OutOfDeviceMask |= static_cast<u8>(1u << i);
      if (!inDie(block, die, dieBlock)) {
        die = 0;
        dieBlock = value;
      }
    }
    dieBlocks[i] = dieBlock;
    if (dieIdx != nullptr) dieIdx[i] = die;
  }
  return true;
}

bool StdNand::SwitchToDie(u32 die, u32* dieIdx) {
  if (DieCount() == 1) return true;
  ChipEnableHigh();
  u32 wanted = 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (dieIdx == nullptr || dieIdx[i] == die) wanted |= 1u << i;
  if (!SetDutsState(wanted)) return false;
  const NandDieInfo& info = DieInfo(die);
  m_pinCE = info.pin_ce;
  ChipEnableLow();
  // The identity check compares with the selected die's ID.
  m_DevParms_p->device_id = static_cast<u16>(info.die_id & 0xFFFF);
  return true;
}

bool StdNand::CheckDieExist(u32 die, u32* dieIdx) {
  if (DieCount() == 1 || dieIdx == nullptr) return true;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (dieIdx[i] == die) return true;
  return false;
}

bool StdNand::SetDutsState(u32 wanted) {
  if (m_DevParms_p->cmd_options & CMD_OPT_FF_BEFORE_SWITCH) m_nand_api_p->m_GANG_DATA_REG.write(0xFF);
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  bool any = false;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    const u32 bit = 1u << i;
    const int socket = GetSocketEnumFromWord(static_cast<u16>(BadBlockMgr::SocketNumChange(i + 1)));
    if (!(wanted & bit) && (active & bit)) {
      m_FlashProgAPI_p->SocketStateSet(SKT_STATE_OFF, socket);
      m_OffDutMask |= bit;
      if (m_bKnownAdapter) ChipEnablePulse();
    } else if ((wanted & bit) && !(active & bit) && (m_OffDutMask & bit)) {
      // Only sockets the engine switched off come back; those the host failed never do.
      m_FlashProgAPI_p->SocketStateSet(SKT_STATE_ACTIVE, socket);
      m_OffDutMask &= ~bit;
      if (m_bKnownAdapter) ChipEnableLow();
      any = true;
    } else if ((wanted & bit) && (active & bit)) {
      any = true;
    }
  }
  return any;
}

void StdNand::DisableAllDutsExcept(int keep, bool* was) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    was[i] = false;
    if (i == keep) continue;
    const int socket = GetSocketEnumFromWord(static_cast<u16>(BadBlockMgr::SocketNumChange(i + 1)));
    if (m_FlashProgAPI_p->SocketStateGet(socket) == SKT_STATE_ACTIVE) {
      m_FlashProgAPI_p->SocketStateSet(SKT_STATE_OFF, socket);
      was[i] = true;
    }
  }
}

void StdNand::EnableDutsExcept(int keep, bool* was) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (i == keep || !was[i]) continue;
    const int socket = GetSocketEnumFromWord(static_cast<u16>(BadBlockMgr::SocketNumChange(i + 1)));
    m_FlashProgAPI_p->SocketStateSet(SKT_STATE_ACTIVE, socket);
  }
}

// ---- CPU-driven page data ----

void StdNand::PageProgramGang(u8* buf, u32 count) {
  if (m_DataWidth == 16) {
    m_nand_api_p->DataWriteBuff16(buf, count);
  } else if (m_DevParms_p->read_options & READ_OPT_MASK_WRITE_IRQ) {
    // Keeps the byte stream of the page free of gaps on devices that need it.
    const u32 state = hw::interrupts_mask();
    m_nand_api_p->DataWriteBuff8(buf, count);
    hw::interrupts_restore(state);
  } else {
    m_nand_api_p->DataWriteBuff8(buf, count);
  }
}

// One DUT-specific data cycle per bus word: socket i receives its own word from data[i]
// (16-bit words as b[2k] << 8 | b[2k+1]). A socket without data receives all ones, which
// programs nothing, so a null pointer never crashes the pass.
void StdNand::PageProgramSet(u8* data[MAX_SOCKET_NUM], u32 count) {
  NANDHardwareAPI& api = *m_nand_api_p;
  const u16 former = api.m_DUT_SPECIFIC_REG.read();
  const bool wide = m_DataWidth == 16;
  for (u32 k = 0; k < count; ++k) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      u16 word = 0xFFFF;
      if (data[i] != nullptr) word = wide ? get_be16(data[i] + 2 * k) : data[i][k];
      api.m_DUT_ADDR_REG[i].write(word);
    }
    api.m_DUT_SPECIFIC_REG.write(0xFFFF);
    api.m_GANG_DATA_REG.write(0);
    api.m_DUT_SPECIFIC_REG.write(former);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) api.m_DUT_ADDR_REG[i].write(0);
  }
}

void StdNand::SMPageAddrSet(u32* phys, u32 page, bool second) {
  u32 set[5] = {};
  GenerateDevAddr(phys, page, set);
  m_nand_api_p->SM_SetNandAddr(set, second);
}

void StdNand::GenerateDevAddr(u32* phys, u32 page, u32* set) {
  if (m_AleStyle > 7) return;
  CheckAddressBlocks(phys, __LINE__);
  u32 b0 = 0;
  u32 b1 = 0;
  u32 b2 = 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    const u32 row = phys[i] * m_PagesPerBlk + page;
    b0 |= (row & 0xFFu) << (8 * i);
    b1 |= ((row >> 8) & 0xFFu) << (8 * i);
    b2 |= ((row >> 16) & 0xFFu) << (8 * i);
  }
  if (m_AleStyle <= 1) {
    set[0] = 0;
    set[1] = b0;
    set[2] = b1;
    set[3] = b2;
    set[4] = 0;
  } else {
    set[0] = 0;
    set[1] = 0;
    set[2] = b0;
    set[3] = b1;
    set[4] = b2;
  }
}

void StdNand::GetDutsValue(u16* out) {
  // The register addresses are asked once and kept for the module's life.
  static hw::Reg16 regs[MAX_SOCKET_NUM];
  if (!regs[0].valid())
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) regs[i] = hw::Reg16(m_FlashProgAPI_p->RegAddrGet(13 + static_cast<u32>(i)));
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) out[i] = regs[i].read();
}
