// StdNand: the bad-block scan. At power-up and again at power-down the engine reads the
// bad-block marks of every block of every socket into a table (one byte per device block,
// bit i set = bad on socket i): by its own mark pages and mark word, or in the page-check
// or table style that the scheme names. Between blocks it re-reads the device ID, so that
// a device that stops answering is not taken for a device full of bad blocks.
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

constexpr u32 READ_OPT_TWO_CYCLE = 0x11;
constexpr u32 READ_OPT_CONFIRM_AFTER_WAIT = 0x10;
constexpr u32 READ_OPT_CE_PULSE = 0x10000;
constexpr u32 READ_OPT_CE_PULSE_BEFORE_ID = 0x20000;
constexpr u32 DEV_OPT_STATUS_EACH_POLL = 0x2;
constexpr u32 DEV_OPT_MARK_LAST = 0x10;
constexpr u32 DEV_OPT_MARK_LAST_BUT_ONE = 0x20;
constexpr u32 DEV_OPT_MARK_FIRST = 0x40;
constexpr u32 CMD_OPT_RESET_BEFORE_MARK = 0x40;
constexpr u32 SMALL_PAGE_MAIN_WORDS = 1024;

// Compare mask of a special-mark code: the bits it leaves out of the compare.
u16 CodeMask(u16 code) {
  switch (code) {
    case BB_SPMARK_LOW_GOOD:
    case BB_SPMARK_LOW_MUST:
      return 0xFF00;
    case BB_SPMARK_HIGH_GOOD:
    case BB_SPMARK_HIGH_MUST:
      return 0x00FF;
    default:
      return 0;
  }
}

bool IsTestCode(u16 code) { return code >= BB_SPMARK_WORD_GOOD && code <= BB_SPMARK_HIGH_MUST; }

}  // namespace

// ---- Mark pages ----

int StdNand::GetBBMarkPages(int block) {
  if (m_BBMarkPageCount < 0) {
    const u32 opts = m_DevParms_p->dev_options & (DEV_OPT_MARK_LAST | DEV_OPT_MARK_LAST_BUT_ONE | DEV_OPT_MARK_FIRST);
    m_BBMarkPageCount = opts == 0 ? 2 : __builtin_popcount(opts);
  }
  return m_BBMarkPageCount;
}

int StdNand::GetRealBBMarkPage(int block, int k) {
  const u32 opts = m_DevParms_p->dev_options;
  if ((opts & (DEV_OPT_MARK_LAST | DEV_OPT_MARK_LAST_BUT_ONE | DEV_OPT_MARK_FIRST)) == 0) return k;
  const int pages = static_cast<int>(m_PagesPerBlk);
  const int chosen[3] = {(opts & DEV_OPT_MARK_FIRST) ? 0 : -1, (opts & DEV_OPT_MARK_LAST_BUT_ONE) ? pages - 2 : -1,
                         (opts & DEV_OPT_MARK_LAST) ? pages - 1 : -1};
  int n = 0;
  for (int page : chosen) {
    if (page < 0) continue;
    if (n++ == k) return page;
  }
  return 0;
}

// ---- The table around the scan ----

bool StdNand::IsBlockBad(u32 dut, u32 block) {
  if (block >= m_DevBlocks) EngineError(32, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
  if (dut >= static_cast<u32>(MAX_SOCKET_NUM)) EngineError(32, __LINE__, "assert failed: nDUT<MAX_SOCKET_NUM");
  return ((m_PrimaryBadBlockInfo_p[block] >> dut) & 1u) != 0;
}

void StdNand::AddNewBadBlocksToTable(u8* table) {
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (!(active & (1u << i)) || m_MarkBadCount[i] <= 0) continue;
    if (m_MarkBadList[i] == nullptr) EngineError(32, __LINE__, "assert failed: m_MarkBadList[i]!=NULL");
    for (int n = 0; n < m_MarkBadCount[i]; ++n) {
      const u32 block = m_MarkBadList[i][n];
      CheckSchemeBlock(block, __LINE__, "m_MarkBadList[i][n]<m_DevBlocks");
      table[block] |= static_cast<u8>(1u << i);
    }
  }
}

// ---- Judging a mark page ----

u16 StdNand::SpecialBBmarkCompare(u16* codes) {
  const u16 saved = m_CmpMaskAddr.read();
  u32 flagType = 0;
  bool flagMode = false;
  if (SFValue("Bad Block Flag Type", &flagType) && flagType != 0) {
    u32 flag = 0;
    if (!SFValue("Special BB flag", &flag)) EngineError(552, __LINE__, "Cannot find Special BB mark");
    CompareValueSet(static_cast<u16>(flag));
    flagMode = true;
  }
  auto leave = [&](u16 bad) {
    CompareMaskSet(saved);
    CompareValueSet(0xFFFF);
    return bad;
  };
  if (codes == nullptr) return leave(0);
  // One code per spare word: a table that does not end within the spare area ends there.
  const u32 words = m_SpareWords;
  // The sockets judged by one word: mismatching, or in flag mode those equal to the flag.
  auto judge = [&](u16 code) {
    CompareMaskSet(CodeMask(code));
    const u16 mismatch = static_cast<u16>(GangRead() & 0xF);
    if (!flagMode) return mismatch;
    return static_cast<u16>(~mismatch & 0xF & LM_Phapi::ActiveDUTMaskGet());
  };

  u32 k = 0;
  while (k < words && !IsTestCode(codes[k])) {
    if (codes[k] == BB_SPMARK_END) return leave(0);
    GangRead();
    ++k;
  }
  if (k >= words) return leave(0);
  u16 code = codes[k++];
  u16 bad = judge(code);
  if ((code & 1u) && bad == 0) return leave(0);
  for (; k < words; ++k) {
    code = codes[k];
    if (code == BB_SPMARK_END) break;
    if (!IsTestCode(code)) {
      GangRead();
      continue;
    }
    const u16 result = judge(code);
    if (code & 1u)
      bad &= result;
    else
      bad |= result;
    if ((code & 1u) && bad == 0) break;
  }
  return leave(bad);
}

// ---- The scan ----

int StdNand::BadBlockMemUpdate(u8* table) {
  if (!RequireReady(__LINE__)) return 1;
  FlashProgAPI& host = *m_FlashProgAPI_p;
  int result = 0;
  host.BBScanStateSet(0);
  // Every exit gives the compare mask back and tells the host the scan is over.
  auto leave = [&](int r) {
    CompareMaskSet(m_BusMask);
    host.BBScanStateSet(1);
    return r;
  };
  hw::spin(5000);
  if (ResetDevice() != 0) return leave(1);
  m_bb_mgr_p->BB_InitialHandleBBMark();

  bool defaultScan = true;
  if (m_BBDetection != 0) {
    ChipEnableLow();
    if (m_BBMarkStyle == BBMARK_TABLE) ScanTableStyle(table);
    else if (m_BBMarkStyle == BBMARK_PAGECHECK) ScanPageCheckStyle(table);
    if (m_BBMarkStyle != BBMARK_DEFAULT) {
      const u16 active = LM_Phapi::ActiveDUTMaskGet();
      if (active == 0) {
        rtos::dbgprintf("No active sockets left!\n");
        return leave(1);
      }
      if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
        rtos::dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        defaultScan = false;
      } else if (m_BBDetection == 1) {
        EvtLog("BB mark style As error met\n");
        MisCompare(AlgorithmTypes::DEV_OP_BADBLOCK, static_cast<u8>(active), 0, 0);
        return leave(1);
      } else {
        EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
        if (ResetDevice() != 0) return leave(1);
      }
    }
  }
  if (defaultScan) {
    ChipEnableLow();
    result = ScanDefaultStyle(table);
  }
  if (ResetDevice() != 0) result = 1;
  return leave(result);
}

bool StdNand::SafetyIDCheck(u32 block) {
  if (m_bCloseSafetyIDCheck) return true;
  if (m_DevParms_p->dev_options & DEV_OPT_STATUS_EACH_POLL) IDReadSequence();
  IDReadSequence();
  CompareMaskSet(m_BusMask);
  u16 value = m_DevParms_p->maker_id;
  CompareValueSet(value);
  u16 m = static_cast<u16>(GangRead() & 0xF);
  if (m == 0) {
    value = m_DevParms_p->device_id;
    CompareValueSet(value);
    m = static_cast<u16>(GangRead() & 0xF);
  }
  if (m == 0) return true;
  char line[160];
  std::snprintf(line, sizeof line, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                static_cast<int>(block));
  static const char* const names[] = {"1, ", "2, ", "3, ", "4, "};
  for (int n = 0; n < 4; ++n)
    if (m & (0x8u >> n)) std::strncat(line, names[n], sizeof line - std::strlen(line) - 1);
  EvtLog("%s", line);
  return MisCompare(AlgorithmTypes::DEV_OP_IDCHECK, static_cast<u8>(m), 0, value);
}

bool StdNand::ScanPageRead(u32 block, u32* dieBlocks, u32 page, bool tableStyle) {
  if ((m_DevParms_p->read_options & READ_OPT_TWO_CYCLE) == 0) {
    if (BlkAddSet(CMD_READ, true, block, dieBlocks, page, m_read_timeout, false) != 0) {
      rtos::dbgprintf(tableStyle
                          ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n"
                          : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) "
                            "!= 0\n");
      return false;
    }
    return true;
  }
  if (BlkAddSet(CMD_READ, false, block, dieBlocks, page, m_read_timeout, false) != 0) {
    rtos::dbgprintf(tableStyle ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                                 "m_read_timeout) != 0\n"
                               : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, "
                                 "m_read_timeout) != 0\n");
    return false;
  }
  CommandCycle(CMD_READ_CONFIRM);
  if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::DEV_OP_READ,
               static_cast<int>(DeviceAddrCompute(block, page)), true) != 0) {
    rtos::dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
    return false;
  }
  CommandCycle(CMD_READ);
  hw::spin(10);
  return true;
}

int StdNand::ScanTableStyle(u8* table) {
  FlashProgAPI& host = *m_FlashProgAPI_p;
  u16* buffers[MAX_SOCKET_NUM] = {};
  bool missing = false;
  for (u16*& b : buffers) {
    b = static_cast<u16*>(host.MemAlloc(m_PageWords * 2));
    missing = missing || b == nullptr;
  }
  auto release = [&] {
    for (u16*& b : buffers) HostFree(b);
  };
  if (missing) {
    release();
    EngineError(553, __LINE__, "No enough memory allocated\n");
    return 1;
  }
  const u64 limit = static_cast<u64>(m_PagesPerBlk) * m_DevBlocks;
  const bool bus8 = m_DataWidth == 8;
  for (int i = 0; i < m_bb_mgr_p->BB_TableGetNumPages() && static_cast<u64>(i) < limit; ++i) {
    int block = 0;
    int page = 0;
    m_bb_mgr_p->BB_TableQueryPage(i, block, page);
    // The scheme's page is addressed and read into the buffers: it must lie in the device.
    if (block < 0 || static_cast<u32>(block) >= m_DevBlocks) {
      release();
      EngineError(32, __LINE__, "assert failed: blk<m_DevBlocks");
      return 1;
    }
    if (page < 0 || static_cast<u32>(page) >= m_PagesPerBlk) {
      release();
      EngineError(32, __LINE__, "assert failed: page<m_PagesPerBlk");
      return 1;
    }
    u32 dieBlocks[MAX_SOCKET_NUM] = {};
    u32 dieIdx[MAX_SOCKET_NUM] = {};
    BlockNumTranslate(static_cast<u32>(block), nullptr, dieBlocks, dieIdx);
    SwitchToDie(dieIdx[0], nullptr);
    if (!SafetyIDCheck(static_cast<u32>(block))) break;
    SwitchToDie(dieIdx[0], nullptr);
    if (!ScanPageRead(static_cast<u32>(block), dieBlocks, static_cast<u32>(page), true)) break;
    // One read cycle per word: each socket's data register then holds that socket's word
    // of this page (not a word left from an earlier cycle).
    for (u32 w = 0; w < m_PageWords; ++w) {
      m_nand_api_p->SetDataPins(0xFFFF, true);
      GangRead();
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u16 word = m_DutDataReg[s].read();
        buffers[s][w] = bus8 ? static_cast<u16>(word & 0xFF) : word;
      }
    }
    if (m_bb_mgr_p->BB_TableAnalyzeResult(i, buffers) == 0) break;
  }
  release();
  return 0;
}

int StdNand::ScanPageCheckStyle(u8* table) {
  FlashProgAPI& host = *m_FlashProgAPI_p;
  u16* compData = static_cast<u16*>(host.MemAlloc(m_PageWords * 2));
  u16* compMask = static_cast<u16*>(host.MemAlloc(m_PageWords * 2));
  u16* results = static_cast<u16*>(host.MemAlloc(m_PageWords * 2));
  auto release = [&] {
    HostFree(compData);
    HostFree(compMask);
    HostFree(results);
  };
  if (compData == nullptr || compMask == nullptr || results == nullptr) {
    const char* msg = compData == nullptr   ? "NO enough memory for pcompdata\n"
                      : compMask == nullptr ? "NO enough memory for pcompmask\n"
                                            : "NO enough memory for pcompresult\n";
    release();
    EngineError(553, __LINE__, msg);
    return 1;
  }
  bool stop = false;
  int hits = 0;
  const bool hitSkipsID = (m_DevParms_p->dev_options & DEV_OPT_STATUS_EACH_POLL) != 0;
  for (u32 die = 0; die < DieCount() && !stop; ++die) {
    SwitchToDie(die, nullptr);
    const NandDieInfo& info = DieInfo(die);
    for (u32 block = info.first_blk; block <= info.last_blk && !stop; ++block) {
      if (hitSkipsID && hits != 0) {
        hits = 0;
      } else {
        if (m_DevParms_p->read_options & READ_OPT_CE_PULSE_BEFORE_ID) ChipEnablePulse();
        if (!SafetyIDCheck(block)) {
          stop = true;
          break;
        }
      }
      u32 dieBlocks[MAX_SOCKET_NUM] = {};
      BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
      const int pages = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(block));
      for (int j = 0; j < pages && static_cast<u32>(j) < m_PagesPerBlk; ++j) {
        int page = 0;
        m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(block), page, compData, compMask);
        if (page < 0 || static_cast<u32>(page) >= m_PagesPerBlk) {
          release();
          EngineError(32, __LINE__, "assert failed: page<m_PagesPerBlk");
          return 1;
        }
        if (!ScanPageRead(block, dieBlocks, static_cast<u32>(page), false)) break;
        for (u32 k = 0; k < m_PageWords; ++k) {
          CompareMaskSet(compMask[k]);
          CompareValueSet(compData[k]);
          m_nand_api_p->SetDataPins(0xFFFF, true);
          results[k] = static_cast<u16>(GangRead() & 0xF);
        }
        const int r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(block), results);
        if (r & 0xFF) ++hits;
        if ((static_cast<u32>(r) >> 8) & LM_Phapi::ActiveDUTMaskGet()) {
          stop = true;
          break;
        }
      }
    }
  }
  CompareMaskSet(m_BusMask);
  release();
  return 0;
}

u16 StdNand::MarkPageBadSockets() {
  if (m_bb_mgr_p->HasSpecialBBmark()) return SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
  if (m_DataWidth == 16 && m_MainWords < SMALL_PAGE_MAIN_WORDS) return SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
  return static_cast<u16>(GangRead() & 0xF);
}

int StdNand::ScanDefaultStyle(u8* table) {
  FlashProgAPI& host = *m_FlashProgAPI_p;
  const u32 readOpts = m_DevParms_p->read_options;
  const bool twoCycle = (readOpts & READ_OPT_TWO_CYCLE) != 0;
  // A special-mark table (the scheme's, or the default one of 16-bit small-page devices)
  // codes the spare area from its first word, so its reading starts there.
  const bool byTable =
      m_bb_mgr_p->HasSpecialBBmark() || (m_DataWidth == 16 && m_MainWords < SMALL_PAGE_MAIN_WORDS);
  const u32 column = (byTable ? 0 : m_BadBlkmarkOffset) + (twoCycle ? m_MainWords : 0);
  u16 markMask = m_BBMarkCompMask;
  if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
    markMask = host.JobOptionGet(JOB_OPTION_BYTE_SWAP) ? 0xFF00 : 0x00FF;
  const bool hitSkipsID = (m_DevParms_p->dev_options & DEV_OPT_STATUS_EACH_POLL) != 0;
  const u32 n = AddrCycleCount();
  int result = 0;
  int hits = 0;

  for (u32 die = 0; die < DieCount(); ++die) {
    SwitchToDie(die, nullptr);
    const NandDieInfo& info = DieInfo(die);
    for (u32 block = info.first_blk; block <= info.last_blk; ++block) {
      if (hitSkipsID && hits != 0) {
        hits = 0;
      } else if (!SafetyIDCheck(block)) {
        return 1;
      }
      u8 blockMask = 0;
      u32 dieBlocks[MAX_SOCKET_NUM] = {};
      BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
      const int pages = GetBBMarkPages(static_cast<int>(block));
      for (int k = 0; k < pages; ++k) {
        const u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), k));
        const int reportAddr = static_cast<int>(DeviceAddrCompute(dieBlocks[0], page) + column);
        if (m_DevParms_p->cmd_options & CMD_OPT_RESET_BEFORE_MARK) {
          ChipEnablePulse();
          CommandCycle(CMD_RESET);
          if (BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::DEV_OP_READ, 0, true) != 0) return 1;
        }
        if (n != 0) {
          CheckAddressBlocks(dieBlocks, __LINE__);
          u8 bytes[MAX_SOCKET_NUM][6];
          for (int i = 0; i < MAX_SOCKET_NUM; ++i) RowColumnBytes(dieBlocks[i] * m_PagesPerBlk + page, column, bytes[i]);
          CommandCycle(twoCycle ? CMD_READ : CMD_READ_SPARE);
          if (readOpts & READ_OPT_CE_PULSE) ChipEnablePulse();
          SendAddressCycles(bytes, 0, n);
          if (twoCycle) CommandCycle(CMD_READ_CONFIRM);
        }
        if (BusyWait(static_cast<int>(m_read_timeout), AlgorithmTypes::DEV_OP_READ, reportAddr, true) != 0) {
          result = 1;
          break;
        }
        hw::spin(10);
        if (twoCycle) {
          CommandCycle(CMD_READ);
          if (readOpts & READ_OPT_CONFIRM_AFTER_WAIT) CommandCycle(CMD_READ_CONFIRM);
        } else {
          CommandCycle(CMD_READ_SPARE);
        }
        CompareMaskSet(markMask);
        CompareValueSet(0xFFFF);
        m_nand_api_p->SetDataPins(0xFFFF, true);
        const u16 bad = MarkPageBadSockets();
        blockMask |= static_cast<u8>(bad);
        CompareMaskSet(m_BusMask);
        if (bad == 0) continue;
        ++hits;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
          if (!(bad & (1u << i))) continue;
          u16 value = m_DutDataReg[i].read();
          if (m_DataWidth == 8) value &= 0xFF;
          if (value != 0)
            rtos::dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", value,
                            static_cast<int>(block), static_cast<int>(page), i + 1);
        }
      }
      // Only the power-up scan fills initial bad blocks with zeros: in the power-down
      // re-scan a block found bad may be a good block whose data look like a mark.
      if (m_bFill00InitialBB && m_bScanAtPowerUp && blockMask != 0) FillMarkPagesWithZeros(block, dieBlocks, blockMask);
      table[block] = blockMask;
    }
    SetDutsState(0xFF);
  }
  return result;
}

void StdNand::FillMarkPagesWithZeros(u32 block, u32* dieBlocks, u8 sockets) {
  u8* zeros = static_cast<u8*>(m_FlashProgAPI_p->MemAlloc(m_PageBytes));
  if (zeros == nullptr) EngineError(553, __LINE__, "No enough memory allocated\n");
  std::memset(zeros, 0, m_PageBytes);
  const int pages = GetBBMarkPages(static_cast<int>(block));
  for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
    if (!(sockets & (1u << i))) continue;
    for (int k = 0; k < pages; ++k)
      PageProgramDut(i, block, dieBlocks, static_cast<u32>(GetRealBBMarkPage(static_cast<int>(block), k)), zeros,
                     m_PageWords);
  }
  HostFree(zeros);
}
