// StdNand: bad-block marking and the image mark check. Marks and fills go to one socket
// at a time, since a block that is bad on one socket is usually good on the others. They
// go into blocks that are bad (factory bad, or declared bad by the scheme), where a
// program may well fail: every page written this way has its status read, and a failure
// is logged, never taken as a failure of the socket.
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "byteorder.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

// MarkBadBlock's pattern: byte 5 of each 16-byte quarter of the 64 spare bytes that
// follow 2,048 main bytes.
constexpr u32 MARK_PATTERN_BYTES[] = {0x805, 0x815, 0x825, 0x835};

// Codes of the special-mark table (one per spare word, counted from the first).
constexpr u16 CODE_WORD_GOOD = 1, CODE_WORD_MUST = 2, CODE_LOW_GOOD = 3, CODE_LOW_MUST = 4;
constexpr u16 CODE_HIGH_GOOD = 5, CODE_HIGH_MUST = 6, CODE_END = 15;

// Judges one buffer's spare area by a special-mark table: true when the image would
// write no bad-block mark. spare points at the first spare byte; spareWords words of it
// are in the buffer. looked receives the number of codes looked at.
bool TableSaysGood(const u8* spare, u32 spareWords, bool wide, const u16* codes, u32& looked) {
  enum { UNDECIDED, GOOD, BAD } state = UNDECIDED;
  bool mustSeen = false;
  u32 i = 0;
  // The walk stays inside the buffer's spare words.
  for (; i < spareWords && codes[i] != CODE_END && state == UNDECIDED; ++i) {
    // 16-bit word b[2k] << 8 | b[2k+1]: its low byte is the second byte, its high byte
    // the first; on an 8-bit bus the word is the byte itself.
    const u8 low = wide ? spare[2 * i + 1] : spare[i];
    const u8 high = wide ? spare[2 * i] : spare[i];
    const bool wordErased = low == 0xFF && high == 0xFF;
    switch (codes[i]) {
      case CODE_WORD_GOOD:
        if (wordErased) state = GOOD;
        break;
      case CODE_WORD_MUST:
        mustSeen = true;
        if (!wordErased) state = BAD;
        break;
      case CODE_LOW_GOOD:
        if (low == 0xFF) state = GOOD;
        break;
      case CODE_LOW_MUST:
        mustSeen = true;
        if (low != 0xFF) state = BAD;
        break;
      case CODE_HIGH_GOOD:
        if (high == 0xFF) state = GOOD;
        break;
      case CODE_HIGH_MUST:
        mustSeen = true;
        if (high != 0xFF) state = BAD;
        break;
      default:
        break;
    }
  }
  looked = i;
  if (state == GOOD) return true;
  return state != BAD && mustSeen;
}

}  // namespace

void StdNand::LogBadBlockWriteFail(u16 fail, u32 block, u32 page) {
  char sockets[40];
  HostSocketNames(static_cast<u8>(fail & 0xF), sockets, sizeof sockets);
  EvtLog("Program of bad block %u page %u failed on %s; the block stays bad\n", block, page, sockets);
}

int StdNand::PageProgramDut(int dut, u32 block, u32* blocks, u32 page, u8* data, u32 words) {
  ChipEnableHigh();
  bool was[MAX_SOCKET_NUM];
  DisableAllDutsExcept(dut, was);
  ChipEnablePulse();
  int result = 0;
  u16 fail = 0;
  if (BlkAddSet(CMD_PROGRAM, false, block, blocks, page, m_DevParms_p->prog_timeout, false) != 0) {
    result = 2;
  } else if (m_FlashProgAPI_p->SysEvtChk() != 0) {
    result = 1;
  } else {
    PageProgramGang(data, words);
    CommandCycle(CMD_PROGRAM_CONFIRM);
    hw::spin(10);
    BusyWait(static_cast<int>(m_DevParms_p->prog_timeout), AlgorithmTypes::DEV_OP_PROGRAM,
             static_cast<int>(DeviceAddrCompute(block, page)), false);
    fail = ProgStatusPoll(false);
    // A device slower than the poll budget may still be programming: a reset (the one
    // command besides status that a busy device takes) ends it, so that the next command
    // finds the device ready.
    if (fail != 0) {
      CommandCycle(CMD_RESET);
      BusyWait(static_cast<int>(m_reset_timeout), AlgorithmTypes::DEV_OP_READ, 0, false);
    }
  }
  EnableDutsExcept(dut, was);
  ChipEnablePulse();
  if (fail != 0) LogBadBlockWriteFail(fail, block, page);
  return result;
}

void StdNand::WriteNewBadBlocks() {
  rtos::dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
  if (ResetDevice() != 0) EngineError(553, __LINE__, "Unknown error calling ResetDie");
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  bool stop = false;
  for (int i = 0; i < MAX_SOCKET_NUM && !stop; ++i) {
    if ((active & (1u << i)) == 0 || m_MarkBadList == nullptr || m_MarkBadList[i] == nullptr) continue;
    const int count = m_MarkBadCount[i];
    for (int k = 0; k < count && !stop; ++k) {
      const u32 b = m_MarkBadList[i][k];
      CheckSchemeBlock(b, __LINE__, "nBlkNum<m_DevBlocks");
      if (m_InitialBadTable_p != nullptr && (m_InitialBadTable_p[b] & (1u << i)) != 0) continue;
      rtos::dbgprintf("DUT%d-%d, ", i, static_cast<int>(b));
      u32 dieBlocks[MAX_SOCKET_NUM];
      u32 dieIdx[MAX_SOCKET_NUM];
      BlockNumTranslate(b, nullptr, dieBlocks, dieIdx);
      for (u32 d = 0; d < DieCount() && !stop; ++d) {
        if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
        for (int p = 0; p < m_MarkPages && static_cast<u32>(p) < m_PagesPerBlk && !stop; ++p) {
          ChipEnableHigh();
          bool was[MAX_SOCKET_NUM];
          DisableAllDutsExcept(i, was);
          ChipEnableLow();
          u16 fail = 0;
          if (BlkAddSet(CMD_PROGRAM, false, b, dieBlocks, static_cast<u32>(p), m_DevParms_p->prog_timeout, false) == 0) {
            PageProgramGang(m_MarkPage_p, m_PageWords);
            CommandCycle(CMD_PROGRAM_CONFIRM);
            hw::spin(10);
            fail = ProgStatusPoll(false);
          } else {
            stop = true;
          }
          ChipEnableHigh();
          EnableDutsExcept(i, was);
          ChipEnableLow();
          if (fail != 0) LogBadBlockWriteFail(fail, b, static_cast<u32>(p));
        }
      }
    }
  }
  rtos::dbgprintf("\n");
  if (ResetDevice() != 0) EngineError(553, __LINE__, "Unknown error calling ResetDie");
}

// Die by die, each initial bad block on each socket that has it bad: step(dut, block,
// dieBlocks) until it answers true (stop).
template <class Step>
void StdNand::ForEachBadBlockSocket(Step&& step) {
  bool stop = false;
  for (u32 d = 0; d < DieCount() && !stop; ++d) {
    SwitchToDie(d, nullptr);
    const NandDieInfo& die = DieInfo(d);
    for (u64 b64 = die.first_blk; b64 <= die.last_blk && b64 < m_DevBlocks && !stop; ++b64) {
      const u32 b = static_cast<u32>(b64);
      if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
      u32 dieBlocks[MAX_SOCKET_NUM];
      BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
      for (int i = 0; i < MAX_SOCKET_NUM && !stop; ++i)
        if (IsBlockBad(static_cast<u32>(i), b)) stop = step(i, b, dieBlocks);
    }
  }
}

void StdNand::FillBadBlock() {
  FlashProgAPI& host = *m_FlashProgAPI_p;
  u8* zeros = static_cast<u8*>(host.MemAlloc(m_PageBytes));
  if (zeros == nullptr) EngineError(553, __LINE__, "No Enough Memory!");
  std::memset(zeros, 0, m_PageBytes);
  const bool eraseFirst = m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros();
  ForEachBadBlockSocket([&](int i, u32 b, u32* dieBlocks) {
    bool stop = false;
    if (eraseFirst) {
      // Erased on this socket only (on the others the block is good), and waited for
      // as long as an erase takes before its pages are programmed.
      ChipEnableHigh();
      bool was[MAX_SOCKET_NUM];
      DisableAllDutsExcept(i, was);
      if (BlkAddSet(CMD_ERASE, false, b, dieBlocks, 0, m_read_timeout, true) == 0) {
        CommandCycle(CMD_ERASE_CONFIRM);
        hw::spin(100);
        (void)EraseStatusWait();
      } else {
        stop = true;
      }
      EnableDutsExcept(i, was);
      ChipEnableLow();
    }
    for (u32 page = 0; page < 2 && page < m_PagesPerBlk && !stop; ++page) {
      stop = PageProgramDut(i, b, dieBlocks, page, zeros, m_PageWords) != 0;
      ChipEnablePulse();
    }
    return stop;
  });
  host.MemFree(zeros);
}

void StdNand::MarkBadBlock() {
  if (m_MainWords != 2048) EngineError(552, __LINE__, "MarkBadBlock() can only run with large page device!");
  FlashProgAPI& host = *m_FlashProgAPI_p;
  u8* pattern = static_cast<u8*>(host.MemAlloc(m_PageBytes));
  if (pattern == nullptr) EngineError(553, __LINE__, "No Enough Memory!");
  std::memset(pattern, 0xFF, m_PageBytes);
  for (u32 at : MARK_PATTERN_BYTES)
    if (at < m_PageBytes) pattern[at] = 0;
  ForEachBadBlockSocket([&](int i, u32 b, u32* dieBlocks) {
    bool stop = false;
    for (u32 page = 0; page < m_PagesPerBlk && !stop; ++page)
      stop = PageProgramDut(i, b, dieBlocks, page, pattern, m_PageWords) != 0;
    ChipEnableLow();
    return stop;
  });
  host.MemFree(pattern);
  ResetDevice();
  ChipEnableLow();
}

void StdNand::CheckImageBadBlkmark(u32 words, u8* data[MAX_SOCKET_NUM], BadBlockMgr::DATA_MODE_E mode, u32 block,
                                   u32 page, u16* codes) {
  if (m_bImageMarksChecked || words <= m_MainWords) return;
  const bool wide = m_DataWidth == 16;
  const u32 wordBytes = m_DataWidth / 8u;
  const u32 spareWords = words - m_MainWords;
  const bool perDut = mode == BadBlockMgr::DATA_MODE_PER_DUT;
  // The framework's common page data puts one buffer in all four entries: only data[3]
  // is judged. A null buffer carries nothing to the device.
  for (int s = perDut ? 0 : 3; s < MAX_SOCKET_NUM; ++s) {
    const u8* buf = data[s];
    if (buf == nullptr) continue;
    const u8* spare = buf + m_MainWords * wordBytes;
    char line[200];
    if (codes != nullptr) {
      u32 looked = 0;
      if (TableSaysGood(spare, spareWords, wide, codes, looked)) continue;
      if (perDut)
        std::snprintf(line, sizeof line,
                      "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                      static_cast<int>(block), static_cast<int>(page), s, static_cast<int>(looked));
      else
        std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n",
                      static_cast<int>(block), static_cast<int>(page), static_cast<int>(looked));
      m_FlashProgAPI_p->EvtLogPost(line);
      EngineError(553, __LINE__, line);
      return;
    }
    bool good = true;
    u32 adjusted = 0;
    if (!wide) {
      if (m_BadBlkmarkOffset < spareWords) good = spare[m_BadBlkmarkOffset] == 0xFF;
    } else if (m_bUse8BitBadBlockMarking) {
      adjusted = 2 * m_BadBlkmarkOffset + (m_FlashProgAPI_p->JobOptionGet(JOB_OPTION_BYTE_SWAP) ? 1 : 0);
      if (adjusted < spareWords * 2) good = spare[adjusted] == 0xFF;
    } else if (m_BadBlkmarkOffset < spareWords) {
      const u16 word = get_be16(spare + 2 * m_BadBlkmarkOffset);
      good = (word | m_BBMarkCompMask) == 0xFFFF;
    }
    if (good) continue;
    std::snprintf(line, sizeof line, "Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(block),
                  static_cast<int>(page));
    m_FlashProgAPI_p->EvtLogPost(line);
    std::snprintf(line, sizeof line,
                  "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, m_BadBlkmarkOffset = %d\n",
                  static_cast<int>(m_DataWidth), m_bUse8BitBadBlockMarking ? 1 : 0, static_cast<int>(adjusted),
                  static_cast<int>(m_BadBlkmarkOffset));
    m_FlashProgAPI_p->EvtLogPost(line);
    EngineError(553, __LINE__, line);
    return;
  }
}
