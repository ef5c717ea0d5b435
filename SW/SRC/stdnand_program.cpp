// StdNand: Program. The block loops of the CPU-driven and the state-machine modes, the
// page loop they share, the program status of every page, free pages, the socket
// selection of a page and the blocks a scheme has programmed ahead of the main pass.
#include <algorithm>
#include <cstring>

#include "LM_Phapi.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

constexpr u32 DEV_OPT_FORCE_STD = 0x4;          // CPU-driven mode forced
constexpr u32 DEV_OPT_STATUS_EACH_POLL = 0x2;   // 0x70 again before every poll
constexpr u8 STATUS_NOT_PROTECTED = 0x80;
constexpr u8 STATUS_FAIL = 0x01;

// What the first Program after a power-up still has to do (bits of m_FirstOpFlags, which
// power-up sets to 0xFF). Each step runs at most once per power-up: marking a block or
// filling it a second time would program its pages beyond what the device allows.
constexpr u8 FIRST_PROG_MARK_NEW = 0x01;  // the scheme's new bad blocks
constexpr u8 FIRST_PROG_FILL = 0x02;      // zero fill and mark pattern of initial bad blocks
constexpr u8 FIRST_PROG_PREPROG = 0x04;   // pre-programmed blocks not yet past

// One past the last image block of a request, clipped to the scheme's count.
u32 RangeEnd(const ImagePageInfo& info, u32 count) {
  const u64 end = static_cast<u64>(info.start_blk) + info.num_blks;
  return static_cast<u32>(std::min<u64>(end, count));
}

}  // namespace

bool StdNand::CpuDriven() const {
  return (m_DevParms_p->dev_options & DEV_OPT_FORCE_STD) != 0 || !m_nand_api_p->SpeedUpInstalled();
}

u32 StdNand::CheckPageWords(u32 words, u16 line) {
  if (words > m_PageWords) EngineError(32, line, "assert failed: words<=m_PageWords");
  return words;
}

u8 StdNand::QueryExpOnChipECCState(int blk) {
  u8 state = m_bb_mgr_p->QueryExpOnChipECCState(blk);
  if (m_bHardwareECC) state |= 0x0F;
  return state;
}

u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const* data) {
  if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] != nullptr ? 0xFF : 0;
  u8 given = 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (data[i] != nullptr) given = static_cast<u8>(given | (1u << i));
  if (given == 0xF) return 0xFF;
  if (given == 0) return 0;
  const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
  const u8 wanted = static_cast<u8>(active & given);
  return wanted == active ? 0xFF : wanted;
}

u8 StdNand::PageDataFetch(ImagePageInfo& info, u32 blk, u32 page, u16 line, u32& words,
                          BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]) {
  words = CheckPageWords(m_bb_mgr_p->NumWordsProgPerPageGet(blk, page), line);
  mode = BadBlockMgr::DATA_MODE_COMMON;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = nullptr;
  m_bb_mgr_p->PageDataGet(blk, page, mode, data, info);
  return CheckDutlife(mode, data);
}

bool StdNand::SelectPageSockets(u8 sel) {
  if ((sel & 0xF) == 0xF || SetDutsState(sel & 0xFu)) return true;
  SetDutsState(0xFF);
  return false;
}

// ---- Sockets outside the device ----

void StdNand::HostSocketNames(u8 mask, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    char one[12];
    std::snprintf(one, sizeof one, "%sSkt%d", out[0] != '\0' ? ", " : "",
                  static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(i) + 1)));
    std::strncat(out, one, size - std::strlen(out) - 1);
  }
}

u8 StdNand::OutsideSockets(u32 blk, bool log) {
  const u8 outside = static_cast<u8>(OutOfDeviceMask() & LM_Phapi::ActiveDUTMaskGet() & 0xF);
  if (outside != 0 && log) {
    char list[40];
    HostSocketNames(outside, list, sizeof list);
    EvtLog("Block %u is mapped outside the device on %s: left out on that socket\n", blk, list);
  }
  return outside;
}

bool StdNand::LeaveOutSockets(u32 die, const u32* dieIdx, u8 outside) {
  u32 wanted = 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (DieCount() == 1 || dieIdx == nullptr || dieIdx[i] == die) wanted |= 1u << i;
  return SetDutsState(wanted & ~static_cast<u32>(outside) & 0xFu);
}

// ---- Program status ----

u16 StdNand::ProgStatusPoll(bool delay) {
  // Ready, not write-protected and passed; every other status bit is ignored.
  CompareValueSet(static_cast<u16>(m_ReadyBit | STATUS_NOT_PROTECTED));
  CompareMaskSet(static_cast<u16>(~(m_ReadyBit | STATUS_NOT_PROTECTED | STATUS_FAIL)));
  if (delay && m_uSdelayBusyPoll != 0) hw::spin(10 * m_uSdelayBusyPoll);
  CommandCycle(CMD_STATUS);
  // At least one status read, also with a poll count of 0: a page whose status is never
  // read would pass unseen.
  const u32 polls = std::max<u32>(m_DevParms_p->prog_timeout, 1);
  u16 mismatch = 0;
  for (u32 n = 0; n < polls; ++n) {
    mismatch = static_cast<u16>(GangRead() & 0xF);
    if (mismatch == 0) return 0;
    if (m_DevParms_p->dev_options & DEV_OPT_STATUS_EACH_POLL) CommandCycle(CMD_STATUS);
    hw::spin(10);
  }
  return mismatch;
}

int StdNand::ReportProgFail(u16 fail, u32 blk, u32 page) {
  rtos::dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(page));
  const bool goOn = MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<u8>(fail & 0xFF),
                               DeviceAddrCompute(blk, page), CompareValueGet());
  return goOn ? 0 : RESULT_PROG_FAIL;
}

int StdNand::PageProgStatus(u32 blk, u32 page) {
  const u16 fail = ProgStatusPoll(true);
  return fail == 0 ? 0 : ReportProgFail(fail, blk, page);
}

int StdNand::GetProgResult(u32 blk, u32* phys, u32 page) {
  // A page the processor programmed has its status read; the pre-programming drives its
  // pages itself on every board.
  if (CpuDriven() || m_bCpuProgramming) return PageProgStatus(blk, page);
  CompareValueSet(static_cast<u16>(m_ReadyBit | STATUS_NOT_PROTECTED));
  CompareMaskSet(static_cast<u16>(~(m_ReadyBit | STATUS_NOT_PROTECTED | STATUS_FAIL)));
  // The machine's result holds program failures and, with the interleaved verify, the
  // sockets whose page did not read back as written.
  const u8 fail = m_nand_api_p->SM_ProgData_GetResult();
  return fail == 0 ? 0 : ReportProgFail(fail, blk, page);
}

int StdNand::ProgStatusCheck() {
  const u16 fail = ProgStatusPoll(false);
  if (fail == 0) return 0;
  return MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<u8>(fail), 0, CompareValueGet()) ? 0
                                                                                                   : RESULT_PROG_FAIL;
}

// ---- Program ----

int StdNand::Program(ImagePageInfo& info) {
  if (!RequireReady(__LINE__)) return RESULT_PROG_FAIL;
  SwitchToDie(0, nullptr);
  if (m_FirstOpFlags & FIRST_PROG_MARK_NEW) {
    m_FirstOpFlags = static_cast<u8>(m_FirstOpFlags & ~FIRST_PROG_MARK_NEW);
    if (m_MarkBadResult == 0) WriteNewBadBlocks();
  }
  if (ResetDevice() != 0) return RESULT_PROG_FAIL;
  ChipEnableLow();

  if (m_FirstOpFlags & FIRST_PROG_FILL) {
    m_FirstOpFlags = static_cast<u8>(m_FirstOpFlags & ~FIRST_PROG_FILL);
    u32 fill = 0;
    SFValue(kSFKeyFillBadBlockZero, &fill);
    if (m_bb_mgr_p->FillBadBlocksWithZeros()) fill = 1;
    if (fill == 1) FillBadBlock();
    u32 handling = 1;
    SFValue(kSFKeyBBType, &handling);
    if (handling == 88) MarkBadBlock();
  }
  if (m_FirstOpFlags & FIRST_PROG_PREPROG) {
    const int result = PreProgVeriBlocks();
    if (result != 0) return result;
  }

  int result;
  if (CpuDriven())
    result = Program_Std(info);
  else if (info.data_source == DATA_SOURCE_MASS_STORAGE && IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOSTREAM, nullptr))
    result = PV_VL(info, AlgorithmTypes::DEV_OP_PROGRAM);
  else
    result = Program_SM(info);
  if (result == 0 && HasOTPAreas()) result = ProgramOTP(info);
  if (result == 0 && ResetDevice() != 0) result = RESULT_PROG_FAIL;
  m_FirstOpFlags = static_cast<u8>(m_FirstOpFlags & ~FIRST_PROG_PREPROG);
  return result;
}

int StdNand::ProgramImageBlock(ImagePageInfo& info, u32 blk, bool sm) {
  return OnBlockDies(blk, true, false, [&](u32* dieBlocks, u32*) {
    const int r = sm ? ProgramBlock_SM(info, blk, dieBlocks) : ProgramBlock_Std(info, blk, dieBlocks);
    return r != 0 ? RESULT_PROG_FAIL : 0;
  });
}

int StdNand::Program_Std(ImagePageInfo& info) {
  rtos::dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(info.start_blk),
                  static_cast<int>(info.start_blk + info.num_blks - 1));
  const u32 end = RangeEnd(info, m_bb_mgr_p->NumBlocksProgGet());
  int result = ResetDevice() != 0 ? RESULT_PROG_FAIL : 0;
  ChipEnableLow();
  m_bImageMarksChecked = false;
  if (result == 0)
    result = ForEachSelectedBlock(BLOCK_OP_PROGRAM, info.start_blk, end, false,
                                  [&](u32 blk) { return ProgramImageBlock(info, blk, false); });
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() != 0) result = RESULT_PROG_FAIL;
  if (result == 0) m_bImageMarksChecked = true;
  return result;
}

int StdNand::Program_SM(ImagePageInfo& info) {
  const u32 end = RangeEnd(info, m_bb_mgr_p->NumBlocksProgGet());
  rtos::dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(info.start_blk),
                  static_cast<int>(end) - 1);
  if (info.start_blk >= end) return 0;
  NANDHardwareAPI& api = *m_nand_api_p;
  int result = ResetDevice() != 0 ? RESULT_PROG_FAIL : 0;
  ChipEnableLow();
  if (m_FlashProgAPI_p->SysEvtChk() != 0) result = RESULT_STOPPED;
  (void)GangRead();
  api.SM_Clear();
  api.SM_SetInterleavedVerify(m_bVerifyAfterProg);
  CompareMaskSet(m_BusMask);
  m_bImageMarksChecked = false;
  if (result == 0)
    result = ForEachSelectedBlock(BLOCK_OP_PROGRAM, info.start_blk, end, true, [&](u32 blk) {
      api.SM_ResetSwitchMask();
      return ProgramImageBlock(info, blk, true);
    });
  api.SM_ResetSwitchMask();
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() != 0) result = RESULT_PROG_FAIL;
  if (result == 0) m_bImageMarksChecked = true;
  return result;
}

// ---- The page loops ----

void StdNand::CheckPageImageMarks(u32 blk, u32 page, u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode) {
  if (!m_bCheckBBMarker || m_bImageMarksChecked) return;
  bool markPage = false;
  const int pages = GetBBMarkPages(static_cast<int>(blk));
  for (int j = 0; j < pages && !markPage; ++j)
    markPage = GetRealBBMarkPage(static_cast<int>(blk), j) == static_cast<int>(page);
  if (!markPage) return;
  u16* table = nullptr;
  if (m_bb_mgr_p->HasSpecialBBmark())
    table = m_bb_mgr_p->GetSpecialBBmark();
  else if (m_DataWidth == 16 && m_MainWords < 1024)
    table = default_BBmark_16bitsmallpage;
  CheckImageBadBlkmark(words, data, mode, blk, page, table);
}

int StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 blk, u32* phys) {
  CheckBlockFreePages(info, blk);
  // The flag is put back however the block ends, an error raised out of it included.
  struct CpuProgramming {
    bool& flag;
    bool was;
    ~CpuProgramming() { flag = was; }
  } cpuProgramming{m_bCpuProgramming, m_bCpuProgramming};
  m_bCpuProgramming = true;
  int error = 0;
  for (u32 page = 0; page < m_PagesPerBlk && error == 0; ++page) {
    if (SkipPageAsFree(blk, page)) continue;
    u32 words;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[MAX_SOCKET_NUM];
    const u8 sel = PageDataFetch(info, blk, page, __LINE__, words, mode, data);
    if (sel == 0) continue;
    CheckPageImageMarks(blk, page, words, data, mode);
    const bool partial = (sel & 0xF) != 0xF;
    if (!SelectPageSockets(sel)) continue;
    if (BlkAddSet(CMD_PROGRAM, false, blk, phys, page, m_DevParms_p->prog_timeout, false) != 0) {
      error = RESULT_PAGE_SETUP;
    } else {
      if (mode == BadBlockMgr::DATA_MODE_COMMON)
        PageProgramGang(data[0], words);
      else
        PageProgramSet(data, words);
      CommandCycle(CMD_PROGRAM_CONFIRM);
      hw::spin(10);
      // The page's own status, read before the next page is set up and before the socket
      // selection changes: a failure names this page, the block's last page included.
      error = GetProgResult(blk, phys, page);
    }
    if (partial) SetDutsState(0xFF);
  }
  return error;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 blk, u32* phys) {
  NANDHardwareAPI& api = *m_nand_api_p;
  CheckBlockFreePages(info, blk);
  api.SM_SetSwitchMask(2, 1);
  const u32 wordBytes = m_DataWidth / 8u;
  bool s = false;
  bool pending = false;  // a page the machine programs, its status not yet collected
  u32 pendingPage = 0;
  bool budgetSet = false;  // the block's bit-error allowances, for pages verified by the processor
  int error = 0;
  for (u32 page = 0; page < m_PagesPerBlk && error == 0; ++page) {
    if (SkipPageAsFree(blk, page)) continue;
    u32 words;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[MAX_SOCKET_NUM];
    const u8 sel = PageDataFetch(info, blk, page, __LINE__, words, mode, data);
    if (sel == 0) continue;
    const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
    if (common) {
      SMPageAddrSet(phys, page, s);
      api.CopyData2BRAM(data[0], s, words * wordBytes);
    }
    // The previous page's result, reported against that page.
    if (pending) {
      pending = false;
      error = GetProgResult(blk, phys, pendingPage);
      if (error != 0) break;
    }
    // With the machine idle: an image refused here leaves no run behind.
    CheckPageImageMarks(blk, page, words, data, mode);
    if (common) {
      api.SM_DataWriteBuff8(words, s);
      pending = true;
      pendingPage = page;
    } else {
      // Each socket's own data: the processor programs the page itself and reads its
      // status like every other page.
      const bool partial = (sel & 0xF) != 0xF;
      api.SM_ResetSwitchMask();
      if (SelectPageSockets(sel)) {
        if (BlkAddSet(CMD_PROGRAM, false, blk, phys, page, m_DevParms_p->prog_timeout, false) != 0) {
          error = RESULT_PAGE_SETUP;
        } else {
          PageProgramSet(data, words);
          CommandCycle(CMD_PROGRAM_CONFIRM);
          hw::spin(10);
          error = PageProgStatus(blk, page);
          // The machine verifies each page it programs; a page the processor programmed
          // is verified by the processor, or "Verify After Programming" would leave it
          // unverified (the separate verify of a program-verify is skipped).
          if (error == 0 && m_bVerifyAfterProg) {
            if (!budgetSet) {
              budgetSet = true;
              SetBlockAllowance(blk);
              const u32 budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk));
              for (u32& left : m_ErrBitsLeft) left = budget;
            }
            const u32 omit = QueryExpOnChipECCState(static_cast<int>(blk)) != 0 ? m_SpareWords : 0;
            if (PageReadSetup(blk, phys, page, true, true) != 0)
              error = RESULT_PAGE_SETUP;
            else
              error = PageVerifySet(blk, page, data, words > omit ? words - omit : 0);
          }
        }
        if (partial) SetDutsState(0xFF);
      }
      api.SM_SetSwitchMask(2, 1);
    }
    s = !s;
  }
  if (pending) {
    if (error == 0)
      error = GetProgResult(blk, phys, pendingPage);
    else
      (void)api.SM_ProgData_GetResult();  // the job ends: the run is only waited for
  }
  api.SM_ResetSwitchMask();
  return error;
}

// ---- Free pages ----

int StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 blk) {
  // Every block of every request is scanned anew (no guard carried over between
  // requests): a page is skipped only for what this request's data say.
  if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return 1;
  if (m_pPageFreeStatus == nullptr || blk >= m_ImgBlocks) return 1;
  const u32 first = blk * m_PagesPerBlk;
  const u32 bits = (m_ImgBlocks * m_PagesPerBlk) / 8 * 8;
  for (u32 page = 0; page < m_PagesPerBlk && first + page < bits; ++page) {
    const u32 bit = first + page;
    m_pPageFreeStatus[bit / 8] = static_cast<u8>(m_pPageFreeStatus[bit / 8] & ~(1u << (bit % 8)));
  }
  if (m_pBlockLastFreeSpaceBgnPage != nullptr) m_pBlockLastFreeSpaceBgnPage[blk] = 0xFFFF;

  for (u32 page = 0; page < m_PagesPerBlk; ++page) {
    const u32 words = CheckPageWords(m_bb_mgr_p->NumWordsProgPerPageGet(blk, page), __LINE__);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[MAX_SOCKET_NUM] = {};
    m_bb_mgr_p->PageDataGet(blk, page, mode, data, info);
    // Pages with per-socket data are never free.
    if (mode == BadBlockMgr::DATA_MODE_COMMON && data[0] != nullptr)
      CheckPageFree(data[0], blk, page, static_cast<u16>(std::min<u32>(words, 0xFFFF)));
  }
  if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage != nullptr) {
    for (u32 page = m_PagesPerBlk; page-- > 0;) {
      const u32 bit = first + page;
      if (bit >= bits || (m_pPageFreeStatus[bit / 8] & (1u << (bit % 8))) == 0) break;
      m_pBlockLastFreeSpaceBgnPage[blk] = static_cast<u16>(page);
    }
  }
  return 1;
}

int StdNand::CheckPageFree(u8* data, u32 blk, u32 page, u16 words) {
  if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || m_pPageFreeStatus == nullptr || blk >= m_ImgBlocks) return 1;
  const u32 bit = blk * m_PagesPerBlk + page;
  if (bit >= (m_ImgBlocks * m_PagesPerBlk) / 8 * 8) return 1;
  // The whole page is judged: a byte count cut to 16 bits would call a page free whose
  // data lie beyond the cut, and the page would not be programmed.
  const u32 bytes = static_cast<u32>(words) * (m_DataWidth / 8u);
  for (u32 k = 0; k < bytes; ++k)
    if (data[k] != 0xFF) return 1;
  m_pPageFreeStatus[bit / 8] = static_cast<u8>(m_pPageFreeStatus[bit / 8] | (1u << (bit % 8)));
  return 1;
}

bool StdNand::SkipPageAsFree(u32 blk, u32 page) {
  if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return false;
  if (m_pPageFreeStatus == nullptr || blk >= m_ImgBlocks) return false;
  if (m_bSkipFreePages) {
    const u32 bit = blk * m_PagesPerBlk + page;
    if (bit >= (m_ImgBlocks * m_PagesPerBlk) / 8 * 8) return false;
    return (m_pPageFreeStatus[bit / 8] & (1u << (bit % 8))) != 0;
  }
  return m_pBlockLastFreeSpaceBgnPage != nullptr && page >= m_pBlockLastFreeSpaceBgnPage[blk];
}

// ---- Pre-programmed blocks ----

int StdNand::PreProgVeriBlocks() {
  const u32 count = m_bb_mgr_p->GetNumBlocksPreProg();
  if (count == 0) return 0;
  rtos::dbgprintf("STDNAND::PreProgVeriBlocks()\n");
  SwitchToDie(0, nullptr);
  FlashProgAPI& host = *m_FlashProgAPI_p;
  const u32 blockBytes = m_PageBytes * m_PagesPerBlk;
  u8* buffer = static_cast<u8*>(host.MemAlloc(blockBytes));
  if (buffer == nullptr) EngineError(553, __LINE__, "No Enough Memory!");

  ImagePageInfo pseudo{};
  pseudo.beg_data_p = buffer;
  pseudo.end_data_p = buffer + blockBytes - 1;  // the last valid byte
  pseudo.num_blks = 1;
  pseudo.data_source = 0;
  pseudo.stream_pos_hi = 0xFFFFFFFF;
  pseudo.stream_pos_lo = 0xFFFFFFFF;

  int result = 0;
  for (u32 i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg() && result == 0; ++i) {
    u32 phys[MAX_SOCKET_NUM] = {};
    const u32 j = m_bb_mgr_p->GetPreProgBlock(i, phys);
    // A block at or beyond the image is passed over: the schemes keep such blocks for
    // their own tables, and a fill with 0xFF would spend one of their partial programs.
    if (j >= m_ImgBlocks) continue;
    if (!host.BlockEnableGet(BLOCK_OP_PROGRAM, PreProgSelectionBlock(j))) continue;
    if (m_DataWidth % 8 != 0)
      rtos::dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
    u8* into = buffer;
    const u64 offset = static_cast<u64>(j) * blockBytes;
    if (host.ImageBufGet(offset, &into, blockBytes) < blockBytes) {
      host.MemFree(buffer);
      EngineError(552, __LINE__, "ImageBufGet Failed");
    }
    // Taken out of the selection at once, under the number the main pass asks, so that the
    // main pass leaves it alone.
    host.BlockEnableSet(BLOCK_OP_PROGRAM, PreProgSelectionBlock(j), false);
    if (m_PreProgFlags_p != nullptr) m_PreProgFlags_p[i] = 1;
    if (host.SysEvtChk() != 0) {
      result = RESULT_STOPPED;
      break;
    }
    pseudo.start_blk = j;
    pseudo.data_offset_lo = static_cast<u32>(offset);
    pseudo.data_offset_hi = static_cast<u32>(offset >> 32);
    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIdx[MAX_SOCKET_NUM];
    // The scheme's physical blocks are kept; only the die mapping applies.
    BlockNumTranslate(0xFFFFFFFF, phys, dieBlocks, dieIdx);
    const u8 outside = OutsideSockets(j, true);
    result = ForEachBlockDie(dieIdx, outside, [&] {
      if (ProgramBlock_Std(pseudo, j, dieBlocks) != 0) return RESULT_PROG_FAIL;
      return VerifyBlock_Std(pseudo, j, dieBlocks) != 0 ? RESULT_VERIFY_FAIL : 0;
    });
    if (outside != 0) SetDutsState(0xFF);
  }
  host.MemFree(buffer);
  if (result != 0) return result;
  result = ProgStatusCheck();
  if (result != 0) return result;
  SwitchToDie(0, nullptr);
  if (ResetDevice() != 0) return RESULT_PROG_FAIL;
  ChipEnableLow();
  return 0;
}
