// StdNand: Erase. The whole device block by block, leaving each socket's known bad
// blocks alone, or only the blocks the scheme maps the image onto; every block on all
// active sockets at once, each socket with its own block address.
#include <algorithm>

#include "LM_Phapi.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

constexpr u32 DEV_OPT_BBM_ERASE = 0x1;     // erase through the scheme's translation
constexpr u32 CMD_OPT_RESET_AT_END = 0x8;  // one device reset at the end, none per block
constexpr u8 STATUS_NOT_PROTECTED = 0x80;
constexpr u8 STATUS_FAIL = 0x01;

}  // namespace

int StdNand::Erase() {
  if (!RequireReady(__LINE__)) return RESULT_ERASE_FAIL;
  SwitchToDie(0, nullptr);
  if ((m_DevParms_p->dev_options & DEV_OPT_BBM_ERASE) != 0 || m_bb_mgr_p->NeedBBMStyleErase()) return EraseUsingBBM();
  return EraseFullDevice();
}

int StdNand::EraseBlockStart(u32 blk, u32* dieBlocks) {
  ChipEnablePulse();
  if (BlkAddSet(CMD_ERASE, false, blk, dieBlocks, 0, m_read_timeout, true) != 0) return 1;
  CommandCycle(CMD_ERASE_CONFIRM);
  hw::spin(10);
  CommandCycle(CMD_STATUS);
  return 0;
}

u16 StdNand::EraseStatusWait() {
  // Ready, not write-protected and passed; every other status bit is ignored.
  CompareValueSet(static_cast<u16>(m_ReadyBit | STATUS_NOT_PROTECTED));
  CompareMaskSet(static_cast<u16>(~(m_ReadyBit | STATUS_NOT_PROTECTED | STATUS_FAIL)));
  const u32 reads = std::max<u32>(m_DevParms_p->erase_timeout, 1);
  u16 mismatch = 0;
  for (u32 n = 0; n < reads; ++n) {
    mismatch = static_cast<u16>(GangRead() & 0xF);
    if (mismatch == 0) return 0;
    hw::spin(100);
  }
  return mismatch;
}

bool StdNand::EraseFailReport(u32 blk, const u32* dieBlocks, u16 fail) {
  rtos::dbgprintf(
      "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, DUT4=#%d\n",
      static_cast<int>(blk), static_cast<int>(dieBlocks[0]), static_cast<int>(dieBlocks[1]),
      static_cast<int>(dieBlocks[2]), static_cast<int>(dieBlocks[3]));
  return MisCompare(AlgorithmTypes::DEV_OP_ERASE, static_cast<u8>(fail & 0xFF), blk << 12, CompareValueGet());
}

int StdNand::EraseBlock(u32 blk, u32* dieBlocks, u32* phys) {
  if (EraseBlockStart(blk, dieBlocks) != 0) return RESULT_ERASE_FAIL;
  const u16 fail = EraseStatusWait();
  if (fail != 0 && !EraseFailReport(blk, dieBlocks, fail)) return RESULT_ERASE_FAIL;
  if ((m_DevParms_p->cmd_options & CMD_OPT_RESET_AT_END) == 0 && ResetDie() != 0) return RESULT_ERASE_FAIL;
  return 0;
}

int StdNand::EraseFullDevice() {
  rtos::dbgprintf("StdNand::EraseFullDevice()\n");
  FlashProgAPI& host = *m_FlashProgAPI_p;
  const u32 end = m_bb_mgr_p->NumBlocksProgGet();
  ChipEnableHigh();
  int result = 0;
  for (u32 d = 0; d < DieCount() && result == 0; ++d) {
    SwitchToDie(d, nullptr);
    const NandDieInfo& die = DieInfo(d);
    for (u64 b64 = die.first_blk; b64 <= die.last_blk && b64 < m_DevBlocks && result == 0; ++b64) {
      const u32 blk = static_cast<u32>(b64);
      if (blk < end && !host.BlockEnableGet(BLOCK_OP_ERASE, SelectionBlock(blk, false))) continue;
      if (host.SysEvtChk() != 0) {
        result = RESULT_STOPPED;
        break;
      }
      // Sockets on which the block is bad sit the block out.
      u8 sitOut = 0;
      if (m_BBHandlingType != 0) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
          if (!IsBlockBad(static_cast<u32>(i), blk)) continue;
          const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(i) + 1));
          if (host.SocketStateGet(socket) == SKT_STATE_ACTIVE) {
            sitOut = static_cast<u8>(sitOut | (1u << i));
            host.SocketStateSet(SKT_STATE_OFF, socket);
          }
        }
      }
      u32 dieBlocks[MAX_SOCKET_NUM];
      BlockNumTranslate(blk, nullptr, dieBlocks, nullptr);
      u32 phys[MAX_SOCKET_NUM] = {blk, blk, blk, blk};
      // While the bad sockets sit out, a failure on the others is not taken for the loss
      // of the last socket (MisCompare); a "stop" the host gives with sockets left in the
      // job ends the erase, whatever socket has the block bad.
      m_EraseSitOutMask = sitOut;
      const int erased = EraseBlock(blk, dieBlocks, phys);
      m_EraseSitOutMask = 0;
      for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (sitOut & (1u << i)) host.SocketStateSet(SKT_STATE_ACTIVE, static_cast<int>(BadBlockMgr::SocketNumChange(i + 1)));
      if (erased != 0) result = RESULT_ERASE_FAIL;
    }
  }
  if ((m_DevParms_p->cmd_options & CMD_OPT_RESET_AT_END) != 0 && ResetDevice() != 0) result = RESULT_ERASE_FAIL;
  SwitchToDie(0, nullptr);
  return result;
}

int StdNand::EraseUsingBBM() {
  rtos::dbgprintf("StdNand::EraseUsingBBM()\n");
  const u32 count = m_bb_mgr_p->NumBlocksProgGet();
  ChipEnableLow();
  // A block mapped outside the device is not erased on that socket.
  int result = ForEachSelectedBlock(BLOCK_OP_ERASE, 0, count, false, [&](u32 blk) {
    return OnBlockDies(blk, false, false, [&](u32* dieBlocks, u32* phys) {
      return EraseBlock(blk, dieBlocks, phys) != 0 ? RESULT_ERASE_FAIL : 0;
    });
  });
  if ((m_DevParms_p->cmd_options & CMD_OPT_RESET_AT_END) != 0 && ResetDevice() != 0) result = RESULT_ERASE_FAIL;
  return result;
}
