// StdNand: power-up, identity check and power-down. Power-up meets the devices: supplies in
// the device's order, reset of every die, the repeated ID read, the bad-block scan and the
// fixed report sequence to the scheme. Power-down re-scans the marks, reports blocks whose
// marks changed during the job and switches everything off.
#include <cstring>

#include "LM_Phapi.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

constexpr u32 DEV_OPT_STATUS_EACH_POLL = 0x2;    // the ID command is sent once more first
constexpr u32 DEV_OPT_SUPPLY3_FIRST = 0x80000000;
constexpr u32 CMD_OPT_RESET_AFTER_ID = 0x2;       // reset the die after each ID loop pass
constexpr int MARK_BAD_NOTHING = 2;               // GetBlocksToMarkBad: nothing to mark
constexpr int MARK_BAD_RESCAN = 1;                // add the blocks to the power-down table too

// "1, " .. "4, " for the sockets of a mask, by the host's socket numbers (bit 0x8 is host
// socket 1).
void AppendHostSockets(char* line, std::size_t size, u16 mask) {
  static const char* const names[] = {"1, ", "2, ", "3, ", "4, "};
  for (int n = 0; n < 4; ++n)
    if (mask & (0x8u >> n)) std::strncat(line, names[n], size - std::strlen(line) - 1);
}

}  // namespace

int StdNand::PowerUp() {
  rtos::dbgprintf("StdNand::PowerUp\n");
  if (!RequireReady(__LINE__)) return 0;
  SetUpPrePowerUp();
  FlashProgAPI& host = *m_FlashProgAPI_p;
  if (m_DevParms_p->dev_options & DEV_OPT_SUPPLY3_FIRST) {
    host.Supply3Set(m_DevParms_p->vcc3, false);
    host.Supply1Set(m_DevParms_p->vcc1, false);
  } else {
    host.Supply1Set(m_DevParms_p->vcc1, false);
    host.Supply3Set(m_DevParms_p->vcc3, false);
  }
  host.Supply2Set(m_DevParms_p->vcc2, true);
  SetUpPostPowerUp();
  m_StreamPos = ~u64{0};
  return 0;
}

void StdNand::SetUpPrePowerUp() {
  rtos::dbgprintf("StdNand::SetUpPrePowerUp\n");
  if (!RequireReady(__LINE__)) return;
  m_OffDutMask = 0;
  m_FirstOpFlags = 0xFF;
  for (u32& left : m_ErrBitsLeft) left = 0xFFFFFFFF;
  std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  m_bBadBlockTableValid = false;
  DriverSetUp();
  FlashProgAPI& host = *m_FlashProgAPI_p;
  if (host.PinValidChk(m_pinSE)) host.PinSet(m_pinSE, PIN_LEVEL_LOW, 0, 0);
  host.PinSet(PIN_0C, PIN_LEVEL_LOW, 0, 0);
  if (m_DevParms_p->adapter_num != ADAPTER_KEEP_PIN_B3) host.PinSet(PIN_B3, PIN_LEVEL_LOW, 0, 0);
  ChipEnableHigh();
}

void StdNand::SetUpPostPowerUp() {
  rtos::dbgprintf("StdNand::SetUpPostPowerUp\n");
  if (!RequireReady(__LINE__)) return;
  hw::spin(10000);
  FlashProgAPI& host = *m_FlashProgAPI_p;
  SwitchToDie(0, nullptr);
  host.PinSet(PIN_0C, PIN_LEVEL_HIGH, 0, 0);
  if (m_DevParms_p->adapter_num != ADAPTER_KEEP_PIN_B3) host.PinSet(PIN_B3, PIN_LEVEL_LOW, 0, 0);
  ChipEnableHigh();
  host.PowerStateSet(true);
  rtos::delay(10);

  if (ResetDevice() != 0) EngineError(553, __LINE__, "Unknown error calling ResetDie");
  // Failing sockets have been reported; the answer is not needed here.
  if (!m_bCloseSafetyIDCheck) IDCheckLoop(256);

  m_bScanAtPowerUp = true;
  const int scan = BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
  m_bScanAtPowerUp = false;
  if (scan != 0) EngineError(553, __LINE__, "Unknown error calling BadBlockMemUpdate");

  m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList, m_MarkPage_p, &m_MarkPages);
  if (m_MarkBadResult != MARK_BAD_NOTHING) {
    if (m_InitialBadTable_p != nullptr) EngineError(553, __LINE__, "Memory Leak Detected");
    m_InitialBadTable_p = new u8[m_DevBlocks];
    std::memcpy(m_InitialBadTable_p, m_PrimaryBadBlockInfo_p, m_DevBlocks);
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
  }
  m_bBadBlockTableValid = true;
  ReportScanToScheme();

  if (ResetDevice() != 0) EngineError(553, __LINE__, "Unknown error calling ResetDie");
  PreProgVeriBlocksFlagRestore();
}

void StdNand::ReportScanToScheme() {
  m_bb_mgr_p->NewDevicesNotify();
  for (u32 block = 0; block < m_DevBlocks; ++block) {
    const u8 mask = m_PrimaryBadBlockInfo_p[block];
    if (mask == 0) continue;
    if (m_bb_mgr_p->ReportBadBlock(mask, block) != 0) EngineError(553, __LINE__, "Unknown error calling ReportBadBlock");
  }
  m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
  m_bb_mgr_p->PostBadBlockInfo();
  if (m_bb_mgr_p->BadBlocksReadNotify())
    EngineError(553, __LINE__, "unexpected number or position of bad blocks see eventlog");
}

void StdNand::PreProgVeriBlocksFlagRestore() {
  if (m_PreProgFlags_p == nullptr) return;
  const u32 count = m_bb_mgr_p->GetNumBlocksPreProg();
  for (u32 i = 0; i < count && i < m_PreProgFlagCount; ++i) {
    if (m_PreProgFlags_p[i] == 0) continue;
    u32 phys[MAX_SOCKET_NUM] = {};
    const u32 block = m_bb_mgr_p->GetPreProgBlock(i, phys);
    if (block < m_ImgBlocks) {
      m_FlashProgAPI_p->BlockEnableSet(BLOCK_OP_PROGRAM, PreProgSelectionBlock(block), true);
      m_PreProgFlags_p[i] = 0;
    }
  }
}

int StdNand::PowerDown() {
  rtos::dbgprintf("StdNand::PowerDown()\n");
  if (!RequireReady(__LINE__)) return 0;
  FlashProgAPI& host = *m_FlashProgAPI_p;
  // An operation that ended in an error may have left the page state machine on a page:
  // it finishes that page and gives the bus back before the processor drives it.
  if (m_nand_api_p->m_bSMResultPending) {
    (void)m_nand_api_p->SM_VerData_GetResult();
    m_nand_api_p->SM_ResetSwitchMask();
  }
  SwitchToDie(0, nullptr);
  ResetDevice();

  // A power-up that ended before its scan left no table to compare with: every socket
  // with a bad block would look as if its marks had changed.
  if (m_bCheckBBMarker && m_bBadBlockTableValid && host.SysEvtChk() == 0 &&
      BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
    if (m_MarkBadResult != MARK_BAD_NOTHING && (m_MarkBadResult == MARK_BAD_RESCAN || m_bReadDone))
      AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    m_bReadDone = false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    u8 failed = 0;
    for (u32 block = 0; block < m_DevBlocks; ++block) {
      const u8 was = m_PrimaryBadBlockInfo_p[block];
      const u8 now = m_SecondaryBadBlockInfo_p[block];
      const u8 differ = static_cast<u8>((was ^ now) & active);
      if (differ == 0) continue;
      EvtLog("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", static_cast<int>(block), was, now);
      failed |= differ;
    }
    if (failed != 0) MisCompare(AlgorithmTypes::DEV_OP_READ, failed, 0, 0);
  }

  std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
  std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
  m_bBadBlockTableValid = false;
  delete[] m_InitialBadTable_p;
  m_InitialBadTable_p = nullptr;
  std::memset(m_MarkPage_p, 0xFF, m_PageBytes);
  m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCount, m_MarkBadList);

  ChipEnableHigh();
  host.PinSet(PIN_0C, PIN_LEVEL_LOW, 0, 0);
  hw::spin(1000);
  host.PowerStateSet(false);
  host.Supply1Set(0, false);
  host.Supply2Set(0, false);
  host.Supply3Set(0, true);
  if (m_nand_api_p->SpeedUpInstalled()) m_nand_api_p->VL_Reset();
  return 0;
}

bool StdNand::IDCheck() {
  rtos::dbgprintf("StdNand::IDCheck()\n");
  if (!RequireReady(__LINE__)) return false;
  SwitchToDie(0, nullptr);
  bool ok = true;
  for (u32 die = 0; die < DieCount() && ok; ++die) {
    SwitchToDie(die, nullptr);
    ChipEnableLow();
    if (m_DevParms_p->dev_options & DEV_OPT_STATUS_EACH_POLL) {
      CompareValueSet(m_DevParms_p->maker_id);
      IDReadSequence();
    }
    IDReadSequence();
    const u16 maker = m_DevParms_p->maker_id;
    CompareValueSet(maker);
    CompareMaskSet(m_BusMask);
    // Only a socket that mismatched is reported: an empty report would answer "stop".
    u16 m = GangRead();
    if (m != 0) ok = MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(m & 0xFF), 0, maker) && ok;
    if (ok) {
      const u16 device = m_DevParms_p->device_id;
      CompareValueSet(device);
      m = GangRead();
      if (m != 0 && !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(m & 0xFF), 0, device)) return false;
    }
    for (u32 k = 0; k < m_ExtraIDCount && ok; ++k) {
      CompareValueSet(m_ExtraID[k]);
      m = GangRead();
      if (m != 0 && !MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(m & 0xFF), 0xED00 + k, m_ExtraID[k]))
        return false;
    }
  }
  const int reset = ResetDevice();
  return ok && reset == 0;
}

bool StdNand::IDCheckLoop(int count) {
  EvtLog("StdNand::IDCheckLoop: count = %d", count);
  SwitchToDie(0, nullptr);
  CompareMaskSet(m_BusMask);
  bool ok = true;
  for (u32 die = 0; die < DieCount() && ok; ++die) {
    SwitchToDie(die, nullptr);
    for (int k = 0; k < count; ++k) {
      ChipEnableLow();
      if (m_DevParms_p->dev_options & DEV_OPT_STATUS_EACH_POLL) IDReadSequence();
      IDReadSequence();
      m_nand_api_p->SetDataPins((k & 1) ? 0 : 0xFFFF, true);
      u16 value = m_DevParms_p->maker_id;
      CompareValueSet(value);
      u16 m = GangRead();
      if (m == 0) {
        value = m_DevParms_p->device_id;
        CompareValueSet(value);
        m = GangRead();
      }
      // Only a socket that mismatched is reported: an empty report would end the loop
      // after one pass although every device answered.
      if (m != 0) {
        const bool answer = MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(m & 0xFF), 0, value);
        char line[120] = "StdNand::IDCheckLoop(): failed on socket(s): ";
        AppendHostSockets(line, sizeof line, m);
        EvtLog("%s", line);
        ok = ok && answer;
      }
      if ((m_DevParms_p->cmd_options & CMD_OPT_RESET_AFTER_ID) && ResetDie() != 0) ok = false;
      ChipEnableHigh();
      if (!ok) {
        ResetDevice();
        return false;
      }
    }
  }
  ChipEnableHigh();
  const int reset = ResetDevice();
  return ok && reset == 0;
}
