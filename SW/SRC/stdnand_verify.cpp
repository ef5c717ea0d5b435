// StdNand: Verify, blank check and Read. Verify and blank check run CPU-driven or on the
// page state machine, chosen as for programming; Read is always CPU-driven.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "byteorder.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

constexpr u32 READ_OPT_TWO_CYCLE = 0x11;        // 00, address, 30
constexpr u32 READ_OPT_SECOND_CONFIRM = 0x10;   // 30 again after the 00 that follows the wait
constexpr u32 DEV_OPT_MASK_READ_IRQ = 0x40000000;  // interrupts masked until the confirm
constexpr u32 CMD_OPT_RESET_AFTER_VERIFY = 0x10;
constexpr u32 NAND_OPTION_PER_SOCKET_COMPARE = 0x08;  // each socket compared with its REG_DUTn_ADDR

u32 RangeEnd(const ImagePageInfo& info, u32 count) {
  const u64 end = static_cast<u64>(info.start_blk) + info.num_blks;
  return static_cast<u32>(std::min<u64>(end, count));
}

}  // namespace

// ---- Common steps ----

int StdNand::PageReadSetup(u32 blk, u32* blocks, u32 page, bool maskIrq, bool secondConfirm) {
  const u32 readOptions = m_DevParms_p->read_options;
  if ((readOptions & READ_OPT_TWO_CYCLE) == 0)
    return BlkAddSet(CMD_READ, true, blk, blocks, page, m_read_timeout, false) != 0 ? 1 : 0;
  const bool masked = maskIrq && (m_DevParms_p->dev_options & DEV_OPT_MASK_READ_IRQ) != 0;
  const u32 state = masked ? hw::interrupts_mask() : 0;
  const int failed = BlkAddSet(CMD_READ, false, blk, blocks, page, m_read_timeout, false);
  if (failed == 0) CommandCycle(CMD_READ_CONFIRM);
  if (masked) hw::interrupts_restore(state);
  if (failed != 0) return 1;
  if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::DEV_OP_READ,
               static_cast<int>(DeviceAddrCompute(blk, page)), true) != 0)
    return 1;
  CommandCycle(CMD_READ);
  if (secondConfirm && (readOptions & READ_OPT_SECOND_CONFIRM)) CommandCycle(CMD_READ_CONFIRM);
  hw::spin(10);
  return 0;
}

void StdNand::SetBlockAllowance(u32 blk) {
  m_ErrBitsPerCompare = std::min(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk)), m_ErrBitsPerPage);
}

int StdNand::VerifyImageBlock(ImagePageInfo& info, u32 blk, bool sm) {
  return OnBlockDies(blk, true, false, [&](u32* dieBlocks, u32*) {
    const int r = sm ? VerifyBlock_SM(info, blk, dieBlocks) : VerifyBlock_Std(info, blk, dieBlocks);
    return r != 0 ? RESULT_VERIFY_FAIL : 0;
  });
}

// ---- Verify ----

int StdNand::Verify(ImagePageInfo& info) {
  if (!RequireReady(__LINE__)) return RESULT_VERIFY_FAIL;
  SwitchToDie(0, nullptr);
  int result;
  if (CpuDriven())
    result = Verify_Std(info);
  else if (info.data_source == DATA_SOURCE_MASS_STORAGE && IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOSTREAM, nullptr))
    result = PV_VL(info, AlgorithmTypes::DEV_OP_VERIFY);
  else
    result = Verify_SM(info);
  if (result == 0 && HasOTPAreas()) result = VerifyOTP(info);
  if (result == 0 && ResetDevice() != 0) result = RESULT_VERIFY_FAIL;
  return result;
}

namespace {

// The block count a verify runs up to: the read count in a read-verify, else the program
// count.
u32 VerifyCount(FlashProgAPI& host, BadBlockMgr& scheme) {
  const u32* op = host.CurOpInfoGet();
  const bool readVerify = op != nullptr && op[0] == AlgorithmTypes::DEV_OP_READ_VERIFY;
  return readVerify ? scheme.NumBlocksReadGet() : scheme.NumBlocksProgGet();
}

}  // namespace

int StdNand::Verify_Std(ImagePageInfo& info) {
  rtos::dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(info.start_blk),
                  static_cast<int>(info.start_blk + info.num_blks - 1));
  const u32 end = RangeEnd(info, VerifyCount(*m_FlashProgAPI_p, *m_bb_mgr_p));
  ChipEnableLow();
  int result = ForEachSelectedBlock(BLOCK_OP_PROGRAM, info.start_blk, end, false,
                                    [&](u32 blk) { return VerifyImageBlock(info, blk, false); });
  if (ResetDevice() != 0) result = RESULT_VERIFY_FAIL;
  return result;
}

int StdNand::Verify_SM(ImagePageInfo& info) {
  NANDHardwareAPI& api = *m_nand_api_p;
  const u32 pages = m_PagesPerBlk / m_VerifyLevel;
  const u32 end = RangeEnd(info, VerifyCount(*m_FlashProgAPI_p, *m_bb_mgr_p));
  rtos::dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(info.start_blk), static_cast<int>(end) - 1);
  if (pages != m_PagesPerBlk)
    rtos::dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", static_cast<int>(pages));
  if (info.start_blk >= end) return 0;
  const u32* op = m_FlashProgAPI_p->CurOpInfoGet();
  if (m_bVerifyAfterProg && op != nullptr && op[0] == AlgorithmTypes::DEV_OP_PROG_VERIFY) {
    // The machine verified every page as it programmed it.
    rtos::dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
    return 0;
  }
  int result = ResetDevice() != 0 ? RESULT_PROG_FAIL : 0;
  if (m_FlashProgAPI_p->SysEvtChk() != 0) result = RESULT_STOPPED;
  (void)GangRead();
  ChipEnableLow();
  api.SM_Clear();
  api.SM_SetSwitchMask(2, 1);
  CompareMaskSet(m_BusMask);
  if (result == 0)
    result = ForEachSelectedBlock(BLOCK_OP_PROGRAM, info.start_blk, end, true, [&](u32 blk) {
      api.SM_ResetSwitchMask();
      api.SM_SetSwitchMask(2, 1);
      return VerifyImageBlock(info, blk, true);
    });
  api.SM_ResetSwitchMask();
  if (ResetDevice() != 0) result = RESULT_VERIFY_FAIL;
  return result;
}

int StdNand::CollectVerify(u32 blk, u32 page) {
  const u8 r = m_nand_api_p->SM_VerData_GetResult();
  if (r == 0) return 0;
  const u16 f = ProcessVerifyBitFail(blk, page, r, nullptr);
  if (f == 0) return 0;
  rtos::dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
  return MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<u8>(f & 0xFF), DeviceAddrCompute(blk, page),
                    CompareValueGet())
             ? 0
             : RESULT_VERIFY_FAIL;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 blk, u32* phys) {
  NANDHardwareAPI& api = *m_nand_api_p;
  SetBlockAllowance(blk);
  const u32 budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk));
  for (u32& left : m_ErrBitsLeft) left = budget;
  const u32 pages = m_PagesPerBlk / m_VerifyLevel;
  const u32 omit = QueryExpOnChipECCState(static_cast<int>(blk)) != 0 ? m_SpareWords : 0;
  const u32 wordBytes = m_DataWidth / 8u;
  bool s = false;
  bool pending = false;  // a compare the machine runs, not yet collected
  u32 pendingPage = 0;
  int result = 0;
  for (u32 page = 0; page < pages && result == 0; ++page) {
    u32 words;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[MAX_SOCKET_NUM];
    const u8 sel = PageDataFetch(info, blk, page, __LINE__, words, mode, data);
    if (sel == 0) continue;
    const u32 compared = words > omit ? words - omit : 0;
    const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
    if (common) {
      SMPageAddrSet(phys, page, s);
      api.CopyData2BRAM(data[0], s, words * wordBytes);
    }
    // The previous compare, reported against the page it compared.
    if (pending) {
      pending = false;
      result = CollectVerify(blk, pendingPage);
      if (result != 0) break;
    }
    if (common) {
      api.SM_DataCompareBuff8(compared, s, true);
      pending = true;
      pendingPage = page;
    } else {
      // Each socket's own data: the processor compares the page itself.
      const bool partial = (sel & 0xF) != 0xF;
      api.SM_ResetSwitchMask();
      if (SelectPageSockets(sel)) {
        if (PageReadSetup(blk, phys, page, true, true) != 0)
          result = RESULT_PAGE_SETUP;
        else
          result = PageVerifySet(blk, page, data, compared);
        if (partial) SetDutsState(0xFF);
      }
      api.SM_SetSwitchMask(2, 1);
    }
    s = !s;
  }
  if (pending) {
    if (result == 0)
      result = CollectVerify(blk, pendingPage);
    else
      (void)api.SM_VerData_GetResult();  // the job ends: the run is only waited for
  }
  return result;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 blk, u32* phys) {
  SetBlockAllowance(blk);
  if (m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk)) < 0x0FFFFFFF) {
    rtos::dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
    EngineError(552, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on KVI");
  }
  const u32 omit = QueryExpOnChipECCState(static_cast<int>(blk)) != 0 ? m_SpareWords : 0;
  int result = 0;
  for (u32 page = 0; page < m_PagesPerBlk && result == 0; ++page) {
    u32 words;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[MAX_SOCKET_NUM];
    const u8 sel = PageDataFetch(info, blk, page, __LINE__, words, mode, data);
    if (sel == 0) continue;
    const u32 compared = words > omit ? words - omit : 0;
    const bool partial = (sel & 0xF) != 0xF;
    if (!SelectPageSockets(sel)) continue;
    if (PageReadSetup(blk, phys, page, true, true) != 0)
      result = RESULT_PAGE_SETUP;
    else if (mode == BadBlockMgr::DATA_MODE_COMMON)
      result = PageVerifyGang(blk, page, data[0], compared);
    else
      result = PageVerifySet(blk, page, data, compared);
    if (partial) SetDutsState(0xFF);
  }
  if (result == 0 && (m_DevParms_p->cmd_options & CMD_OPT_RESET_AFTER_VERIFY) && ResetDie() != 0)
    result = RESULT_VERIFY_FAIL;
  return result;
}

int StdNand::PageVerifyGang(u32 blk, u32 page, u8* data, u32 words) {
  NANDHardwareAPI& api = *m_nand_api_p;
  CompareMaskSet(m_BusMask);
  const bool wide = m_DataWidth == 16;
  const u32 allowed = m_ErrBitsPerCompare;
  u32 out[MAX_SOCKET_NUM] = {};
  u16 mask;
  if (allowed != 0) {
    const int limit = static_cast<int>(std::min<u32>(allowed, 0x7FFFFFFF));
    mask = wide ? api.DataCompareBuff16(data, words, limit, out) : api.DataCompareBuff8(data, words, limit, out);
    int counts[MAX_SOCKET_NUM] = {};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
      if (mask & (1u << i)) counts[i] = static_cast<int>(out[i] >> 24);
    (void)ProcessVerifyBitFail(blk, page, 0, counts);
  } else {
    mask = wide ? api.DataCompareBuff16(data, words) : api.DataCompareBuff8(data, words);
  }
  mask &= 0xF;
  if (mask == 0) return 0;
  if (allowed != 0) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      if ((mask & (1u << i)) == 0) continue;
      EvtLog("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", i,
             static_cast<int>(out[i] >> 24), static_cast<int>(out[i] & 0xFFFFFF), static_cast<int>(blk),
             static_cast<int>(page));
    }
  }
  return MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<u8>(mask), DeviceAddrCompute(blk, page), CompareValueGet())
             ? 0
             : RESULT_VERIFY_FAIL;
}

int StdNand::PageVerifySet(u32 blk, u32 page, u8* data[MAX_SOCKET_NUM], u32 words) {
  NANDHardwareAPI& api = *m_nand_api_p;
  CompareMaskSet(m_BusMask);
  const bool wide = m_DataWidth == 16;
  const u16 bits = wide ? 0xFFFF : 0x00FF;
  const u32 allowed = m_ErrBitsPerCompare;
  int counts[MAX_SOCKET_NUM] = {};
  u32 firstDiff[MAX_SOCKET_NUM] = {};
  u32 overAt[MAX_SOCKET_NUM] = {};
  bool differs[MAX_SOCKET_NUM] = {};
  bool over[MAX_SOCKET_NUM] = {};
  // Each socket is compared with its own expected word in REG_DUTn_ADDR. A socket
  // without data expects all ones (it is not being compared: CheckDutlife left it out).
  const u16 option = api.m_NAND_OPTION_REG.read();
  api.m_NAND_OPTION_REG.write(static_cast<u16>(option | NAND_OPTION_PER_SOCKET_COMPARE));
  for (u32 w = 0; w < words; ++w) {
    u16 expected[MAX_SOCKET_NUM];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      expected[i] = bits;
      if (data[i] != nullptr) expected[i] = wide ? get_be16(data[i] + 2 * w) : data[i][w];
      api.m_DUT_ADDR_REG[i].write(expected[i]);
    }
    const u16 mismatch = static_cast<u16>(GangRead() & 0xF);
    if (mismatch == 0) continue;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
      if ((mismatch & (1u << i)) == 0) continue;
      if (!differs[i]) {
        differs[i] = true;
        firstDiff[i] = w;
      }
      if (static_cast<u32>(counts[i]) > allowed) continue;
      counts[i] += std::popcount(static_cast<u16>((expected[i] ^ api.m_DUT_DATA_REG[i].read()) & bits));
      if (static_cast<u32>(counts[i]) > allowed && !over[i]) {
        over[i] = true;
        overAt[i] = w;
      }
    }
  }
  api.m_NAND_OPTION_REG.write(option);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) api.m_DUT_ADDR_REG[i].write(0);

  // The page is judged once, and its bit errors charged to the block budgets once.
  const u16 f = static_cast<u16>(ProcessVerifyBitFail(blk, page, 0, counts) & 0xF);
  if (f == 0) return 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if ((f & (1u << i)) == 0) continue;
    const u32 at = over[i] ? overAt[i] : firstDiff[i];
    if (allowed != 0)
      EvtLog("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", i, counts[i],
             static_cast<int>(at), static_cast<int>(blk), static_cast<int>(page));
    if (!MisCompare(AlgorithmTypes::DEV_OP_VERIFY, static_cast<u8>(1u << i), DeviceAddrCompute(blk, page) + at, 0))
      return RESULT_VERIFY_FAIL;
  }
  return 0;
}

u16 StdNand::ProcessVerifyBitFail(u32 blk, u32 page, u16 failed, int* counts) {
  u16 result = 0;
  u32 word = 0;
  if (counts == nullptr) {
    word = m_nand_api_p->SM_BitErrGet();
    if (word == 0) return failed;
    result = failed;
  }
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    u32 count;
    if (counts != nullptr) {
      if (counts[i] <= 0) continue;
      count = static_cast<u32>(counts[i]);
    } else {
      // A socket that timed out fails whatever its count.
      if ((failed & (1u << i)) == 0 || (failed & (1u << (4 + i))) != 0) continue;
      count = (word >> (4 * i)) & 0xF;
    }
    const int skt = 4 - i;
    if (count <= m_ErrBitsPerCompare && count <= m_ErrBitsLeft[i]) {
      result = static_cast<u16>(result & ~(1u << i));
      rtos::dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)", static_cast<int>(blk), static_cast<int>(page),
                      skt, static_cast<int>(count));
    } else {
      result = static_cast<u16>(result | (1u << i));
      EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors)", static_cast<int>(blk), static_cast<int>(page), skt,
             static_cast<int>(count));
    }
    if (m_ErrBitsLeft[i] >= count) {
      m_ErrBitsLeft[i] -= count;
    } else {
      EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this block)",
             static_cast<int>(blk), static_cast<int>(page), skt, static_cast<int>(count),
             static_cast<int>(m_ErrBitsLeft[i]));
      m_ErrBitsLeft[i] = 0;
    }
  }
  return result;
}

// ---- Blank check ----

int StdNand::BlankCheck() {
  if (!RequireReady(__LINE__)) return RESULT_BLANK_FAIL;
  SwitchToDie(0, nullptr);
  int result = CpuDriven() ? BlankCheck_Std() : BlankCheck_SM();
  if (result == 0 && HasOTPAreas()) result = BlankCheckOTP();
  if (result == 0 && ResetDevice() != 0) result = RESULT_BLANK_FAIL;
  return result;
}

int StdNand::BlankPageStd(u32 blk, u32* dieBlocks, u32 page) {
  if (PageReadSetup(blk, dieBlocks, page, false, false) != 0) return RESULT_BLANK_FAIL;
  CompareMaskSet(m_BusMask);
  CompareValueSet(0xFFFF);
  const hw::Reg16 port = m_nand_api_p->m_GANG_DATA_REG;
  for (u32 w = 0; w < m_PageWords; ++w) {
    const u16 mismatch = static_cast<u16>(port.read() & 0xF);
    if (mismatch == 0) continue;
    if (!MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, static_cast<u8>(mismatch), DeviceAddrCompute(blk, page) + w,
                    0xFFFF))
      return RESULT_BLANK_FAIL;
  }
  return 0;
}

int StdNand::BlankPageSM(u32 blk, u32* dieBlocks, u32 page) {
  NANDHardwareAPI& api = *m_nand_api_p;
  SMPageAddrSet(dieBlocks, page, false);
  api.SM_DataCompareBuff8(m_PageWords, false, true);
  // Each page is finished before the next starts: buffer 0 holds the erased page.
  const u8 r = api.SM_VerData_GetResult();
  if (r == 0) return 0;
  rtos::dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
  return MisCompare(AlgorithmTypes::DEV_OP_BLANKCHECK, r, DeviceAddrCompute(blk, page), 0xFFFF) ? 0
                                                                                                 : RESULT_BLANK_FAIL;
}

int StdNand::BlankCheckBlocks(bool sm) {
  FlashProgAPI& host = *m_FlashProgAPI_p;
  BadBlockMgr& scheme = *m_bb_mgr_p;
  const u32 count = scheme.NumBlocksProgGet();
  const u32 pages = sm ? m_PagesPerBlk / m_VerifyLevel : m_PagesPerBlk;
  const u32 blockBytes = m_PageBytes * m_PagesPerBlk;

  // A scheme that disturbs the blank check names, through the data of each block's page
  // 0, the sockets to check. The pseudo request covers a whole block of its own buffer,
  // so that no page the scheme hands out lies beyond it.
  const bool disturb = scheme.BBMDisturbBlankCheck();
  u8* buffer = nullptr;
  ImagePageInfo pseudo{};
  if (disturb) {
    buffer = static_cast<u8*>(host.MemAlloc(blockBytes));
    if (buffer == nullptr) EngineError(553, __LINE__, "No Enough Memory!");
    std::memset(buffer, 0xFF, blockBytes);
    pseudo.beg_data_p = buffer;
    pseudo.end_data_p = buffer + blockBytes - 1;
    pseudo.num_blks = 1;
    pseudo.stream_pos_hi = 0xFFFFFFFF;
    pseudo.stream_pos_lo = 0xFFFFFFFF;
  }

  const int result = ForEachSelectedBlock(BLOCK_OP_PROGRAM, 0, count, sm, [&](u32 blk) {
    bool partial = false;
    if (disturb) {
      const u64 offset = static_cast<u64>(blk) * blockBytes;
      pseudo.start_blk = blk;
      pseudo.data_offset_lo = static_cast<u32>(offset);
      pseudo.data_offset_hi = static_cast<u32>(offset >> 32);
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
      u8* data[MAX_SOCKET_NUM] = {};
      scheme.PageDataGet(blk, 0, mode, data, pseudo);
      const u8 sel = CheckDutlife(mode, data);
      if (sel == 0) return 0;
      partial = (sel & 0xF) != 0xF;
      if (!SelectPageSockets(sel)) return 0;
    }
    // A block mapped outside the device is not checked on that socket.
    return OnBlockDies(blk, false, partial, [&](u32* dieBlocks, u32*) {
      int r = 0;
      for (u32 page = 0; page < pages && r == 0; ++page)
        r = sm ? BlankPageSM(blk, dieBlocks, page) : BlankPageStd(blk, dieBlocks, page);
      return r;
    });
  });
  if (buffer != nullptr) host.MemFree(buffer);
  return result;
}

int StdNand::BlankCheck_Std() {
  rtos::dbgprintf("StdNand::BlankCheck_Std()\n");
  SwitchToDie(0, nullptr);
  ChipEnableLow();
  int result = BlankCheckBlocks(false);
  if (ResetDevice() != 0) result = RESULT_READ_FAIL;
  return result;
}

int StdNand::BlankCheck_SM() {
  rtos::dbgprintf("StdNand::BlankCheck_SM()\n");
  NANDHardwareAPI& api = *m_nand_api_p;
  const u32 pages = m_PagesPerBlk / m_VerifyLevel;
  if (pages != m_PagesPerBlk)
    rtos::dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", static_cast<int>(pages));
  if (ResetDevice() != 0) return RESULT_BLANK_FAIL;
  if (m_FlashProgAPI_p->SysEvtChk() != 0) return RESULT_STOPPED;
  const auto prepare = [&] {
    (void)GangRead();
    ChipEnableLow();
    api.SM_Clear();
    api.SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_BusMask);
  };
  prepare();
  // Page buffer 0 holds one erased page, main and spare words.
  u8* erased = static_cast<u8*>(m_FlashProgAPI_p->MemAlloc(m_PageBytes));
  if (erased == nullptr) EngineError(553, __LINE__, "No Enough Memory!");
  std::memset(erased, 0xFF, m_PageBytes);
  api.CopyData2BRAM(erased, false, m_PageBytes);
  m_FlashProgAPI_p->MemFree(erased);
  prepare();
  int result = BlankCheckBlocks(true);
  api.SM_ResetSwitchMask();
  if (ResetDevice() != 0) result = RESULT_BLANK_FAIL;
  return result;
}

// ---- Read ----

int StdNand::Read(ImagePageInfo& info) {
  if (!RequireReady(__LINE__)) return RESULT_READ_FAIL;
  FlashProgAPI& host = *m_FlashProgAPI_p;
  BadBlockMgr& scheme = *m_bb_mgr_p;
  const u32 end = RangeEnd(info, scheme.NumBlocksReadGet());
  rtos::dbgprintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(info.start_blk), static_cast<int>(end) - 1);
  m_bReadDone = true;
  SwitchToDie(0, nullptr);
  ChipEnableLow();
  const hw::Reg16 port(LM_Phapi::SingleSktBaseAddrGet());
  const bool wide = m_DataWidth == 16;
  int result = 0;
  for (u32 blk = info.start_blk; blk < end && result == 0; ++blk) {
    if (host.SysEvtChk() != 0) {
      result = RESULT_STOPPED;
      break;
    }
    u32 phys[MAX_SOCKET_NUM];
    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIdx[MAX_SOCKET_NUM];
    BlockNumTranslate(blk, phys, dieBlocks, dieIdx);
    // A socket mapped outside the device is read at the image block's number when that
    // lies inside the device; otherwise, or when the scheme says the block reads as erased
    // there, it is not addressed and its pages read as erased.
    u8 erasedThere = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
      if (phys[i] == BadBlockMgr::BB_READS_ERASED) erasedThere |= static_cast<u8>(1u << i);
    const u8 unreachable = static_cast<u8>((blk < m_DevBlocks ? erasedThere & LM_Phapi::ActiveDUTMaskGet() & 0xF
                                                              : OutsideSockets(blk, false)));
    u8 readUnreachable = 0;
    if (unreachable != 0) {
      host.ReadPhaseSet(2);
      u16 dut = 0;
      LM_Phapi::ActiveReadDUTGet(&dut);
      host.ReadPhaseSet(1);
      if (dut >= 1 && dut <= MAX_SOCKET_NUM) readUnreachable = static_cast<u8>(unreachable & (1u << (dut - 1)));
    }
    for (u32 d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
      for (u32 page = 0; page < m_PagesPerBlk && result == 0; ++page) {
        const u32 words = CheckPageWords(scheme.NumWordsReadPerPageGet(blk, page), __LINE__);
        u8* out = nullptr;
        scheme.PageDataGetRead(blk, page, out, info);
        if (out == nullptr) continue;
        if (readUnreachable != 0) {
          std::memset(out, 0xFF, words * (m_DataWidth / 8u));
          continue;
        }
        if (unreachable != 0 && !LeaveOutSockets(d, dieIdx, unreachable)) continue;
        host.ReadPhaseSet(1);
        const int failed = PageReadSetup(blk, dieBlocks, page, false, true);
        if (unreachable != 0) SetDutsState(0xFF);
        if (failed != 0) {
          result = RESULT_READ_FAIL;
          break;
        }
        host.ReadPhaseSet(2);
        for (u32 w = 0; w < words; ++w) {
          const u16 v = port.read();
          if (wide)
            put_be16(out + 2 * w, v);
          else
            out[w] = static_cast<u8>(v);
        }
      }
    }
  }
  if (result == 0 && HasOTPAreas()) result = ReadOTP(info);
  host.ReadPhaseSet(1);
  if (ResetDevice() != 0) result = RESULT_READ_FAIL;
  host.ReadPhaseSet(2);
  if (result == 0) scheme.NewImageDataNotify();
  return result;
}
