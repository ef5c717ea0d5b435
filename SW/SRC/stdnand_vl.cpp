// StdNand: the streaming mode. The FPGA's loader takes the image from the host's mass
// storage in pages of 512 bytes into the streaming ring (0x4800 bytes); the page state
// machine programs or compares each NAND page straight from its place in the ring. The
// processor positions the stream, keeps the loader ahead of the machine, sets the page
// addresses, starts each page and collects its result one page later.
//
// Positions in the ring are running byte counts from the run's start (the ring offset is
// the count modulo the ring): the loader's fill level, the bytes whose loads are known to
// have finished, and the start of the page handed to the machine next. Every page of the
// request's window passes through the loader in order, also the pages of blocks that are
// not programmed, so that the ring and the stream stay in step.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "LM_Phapi.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

constexpr u32 kMsPageBytes = 512;       // the loader's unit
constexpr u32 kMsPrefetchBytes = 0x2000;  // stream bytes a positioning leaves in the ring
constexpr u32 kMsMaxLoadPages = 64;     // 6-bit page count of a load
constexpr int kMsModeState = 1;
constexpr int kMsModeEndOfRun = 2;
constexpr int kMsModeSeek = 3;
constexpr u8 kPseudoFill = 0xDE;
constexpr u32 kPseudoFillRun = 8;       // this many fill bytes left over: the scheme read them

u32 RangeEnd(const ImagePageInfo& info, u32 count) {
  const u64 end = static_cast<u64>(info.start_blk) + info.num_blks;
  return static_cast<u32>(std::min<u64>(end, count));
}

}  // namespace

bool StdNand::VL_Seek(u64 pos, int& nFillLevel_MassStorage, int& nRequiredFillLevel_MS, int& reserved,
                      u32& ringPos) {
  NANDHardwareAPI& api = *m_nand_api_p;
  api.SD_MassStorageWaitDone();
  u64 unit = 0, position = 0, extra = 0;
  (void)m_FlashProgAPI_p->MassStorageCtrl(kMsModeState, &unit, &position, &extra);
  if (unit != 1) EngineError(552, __LINE__, nullptr);
  if (position != pos) {
    rtos::dbgprintf("StdNand::PV_VL: runnning Seek\n");
    unit = 1;
    position = pos;
    extra = 0;
    if (!m_FlashProgAPI_p->MassStorageCtrl(kMsModeSeek, &unit, &position, &extra)) EngineError(689, __LINE__, nullptr);
  }
  // The stream's first 0x2000 bytes stand in the current half of the double buffer.
  nFillLevel_MassStorage = static_cast<int>(kMsPrefetchBytes);
  nRequiredFillLevel_MS = 0;
  ringPos = 0;
  if (api.VL_MassStorageGetCurrentBRAMBuffer() == 1) {
    nFillLevel_MassStorage += static_cast<int>(kMsPrefetchBytes);
    nRequiredFillLevel_MS += static_cast<int>(kMsPrefetchBytes);
    ringPos += kMsPrefetchBytes;
  }
  api.SD_MassStorageWaitDone();
  api.VL_MassStorageSetAddrWrapMode(1);
  api.VL_MassStorageSetBRAMAddr(static_cast<u32>(nFillLevel_MassStorage));
  return true;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& impi, int blk, int page) {
  impi.beg_data_p = static_cast<u8*>(m_FlashProgAPI_p->MemAlloc(m_PageBytes));
  if (impi.beg_data_p == nullptr) EngineError(32, __LINE__, "assert failed: impi.beg_data_p != NULL");
  std::memset(impi.beg_data_p, kPseudoFill, m_PageBytes);
  const u64 offset = static_cast<u64>(m_PageBytes) *
                     (static_cast<u64>(static_cast<u32>(blk)) * m_PagesPerBlk + static_cast<u32>(page));
  rtos::dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", blk, page, static_cast<u32>(offset));
  impi.end_data_p = impi.beg_data_p + m_PageBytes - 1;
  impi.start_blk = static_cast<u32>(blk);
  impi.num_blks = 1;
  impi.data_offset_lo = static_cast<u32>(offset);
  impi.data_offset_hi = static_cast<u32>(offset >> 32);
  impi.stream_pos_lo = static_cast<u32>(offset);
  impi.stream_pos_hi = static_cast<u32>(offset >> 32);
  impi.data_source = 1;
  // Host fields as the target lays them out: bytes 20 to 23 are 0, 1, 0, 1 and bytes 24
  // to 27 are 0, 1, 0, 0 (big-endian words).
  impi.host_20 = 0x00010001;
  impi.host_24 = 0x00010000;
  return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& impi) {
  u8* buf = impi.beg_data_p;
  if (buf == nullptr) return;
  u32 head = 0;
  while (head < m_PageBytes && buf[head] == kPseudoFill) ++head;
  u32 tail = 0;
  while (tail < m_PageBytes && buf[m_PageBytes - 1 - tail] == kPseudoFill) ++tail;
  // The buffer goes back before the verdict: an error must not leave host memory behind.
  m_FlashProgAPI_p->MemFree(buf);
  impi.beg_data_p = nullptr;
  impi.end_data_p = nullptr;
  if (head >= kPseudoFillRun || tail >= kPseudoFillRun) EngineError(552, __LINE__, "VL not compatible with this BBM\n");
}

int StdNand::PV_VL(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op) {
  if (op != AlgorithmTypes::DEV_OP_PROGRAM && op != AlgorithmTypes::DEV_OP_VERIFY) EngineError(32, __LINE__, nullptr);
  NANDHardwareAPI& api = *m_nand_api_p;
  FlashProgAPI& host = *m_FlashProgAPI_p;
  const bool program = op == AlgorithmTypes::DEV_OP_PROGRAM;
  const int failCode = program ? RESULT_PROG_FAIL : RESULT_VERIFY_FAIL;
  const char* name = program ? "Program" : "Verify ";
  const u32 P = m_PageBytes;
  const u64 blockBytes = static_cast<u64>(P) * m_PagesPerBlk;

  // A page stands whole in the ring only when it and the loader's rounding to 512 bytes
  // fit; one die only (the stream passes once, a second die would need it again). Other
  // devices run the request CPU-driven, which needs no page memory.
  if (P + kMsPageBytes - 1 > VL_PAGE_RAM_SIZE || DieCount() != 1) {
    static bool noted = false;
    if (!noted)
      EvtLog("Velostream: pages of %u bytes on %u die(s) cannot be streamed, standard mode used\n", P, DieCount());
    noted = true;
    return program ? Program_Std(info) : Verify_Std(info);
  }

  const u32* cur = host.CurOpInfoGet();
  const bool readVerify = cur != nullptr && cur[0] == AlgorithmTypes::DEV_OP_READ_VERIFY;
  const u32 end = RangeEnd(info, readVerify ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet());
  rtos::dbgprintf("StdNand::PV_VL runs blk %d to %d\n", static_cast<int>(info.start_blk), static_cast<int>(end) - 1);

  const bool posFromOffset = info.stream_pos_hi == 0xFFFFFFFF && info.stream_pos_lo == 0xFFFFFFFF;
  const u64 pos = posFromOffset ? (static_cast<u64>(info.data_offset_hi) << 32 | info.data_offset_lo)
                                : (static_cast<u64>(info.stream_pos_hi) << 32 | info.stream_pos_lo);
  const bool newWindow = pos != m_StreamPos;
  const u64 windowOffset = static_cast<u64>(info.data_offset_hi) << 32 | info.data_offset_lo;

  int fillLevel = 0, requiredLevel = 0, reserved = 0;
  u32 ringStart = 0;
  VL_Seek(pos, fillLevel, requiredLevel, reserved, ringStart);
  u64 fill = static_cast<u64>(fillLevel);  // stream bytes put into the ring
  u64 done = fill;                          // of them, known to have landed
  u64 ringPos = ringStart;                  // start of the next page of the window
  const u64 windowEnd = ringStart + blockBytes * info.num_blks;
  u32 pagesLoaded = 0;

  // One load towards target, never over ring bytes from keep on (bytes still to be read):
  // the ring holds VL_PAGE_RAM_SIZE bytes from keep. The pages started (0: the target is
  // loaded already, or the ring has no room).
  auto loadAhead = [&](u64 target, u64 keep, const char* assertText) -> u32 {
    if (fill >= target) return 0;
    const u64 want = (target - fill + kMsPageBytes - 1) / kMsPageBytes;
    if (want == 0) EngineError(32, __LINE__, assertText);
    const u64 room = (keep + VL_PAGE_RAM_SIZE - fill) / kMsPageBytes;
    const u32 pages = static_cast<u32>(std::min<u64>({want, room, kMsMaxLoadPages}));
    if (pages == 0) return 0u;
    api.SD_MassStorageWaitDone();
    done = fill;
    api.SD_MassStorageLoad(static_cast<int>(pages));
    fill += static_cast<u64>(pages) * kMsPageBytes;
    pagesLoaded += pages;
    return pages;
  };
  // The bytes up to target loaded and landed (keep as for loadAhead).
  auto ensureLoaded = [&](u64 target, u64 keep, const char* assertText) {
    while (fill < target)
      if (loadAhead(target, keep, assertText) == 0) EngineError(32, __LINE__, assertText);
    if (done < target) {
      api.SD_MassStorageWaitDone();
      done = fill;
    }
  };

  int result = ResetDevice() != 0 ? RESULT_PROG_FAIL : 0;
  ChipEnableLow();
  // A stop before the first block ends the run with 6, as a failed reset does; a stop
  // between blocks gives 1.
  if (result == 0 && host.SysEvtChk() != 0) result = RESULT_PROG_FAIL;
  if (info.start_blk < end)
    rtos::dbgprintf("StdNand::%s_VL() blk %d to %d\n", name, static_cast<int>(info.start_blk),
                    static_cast<int>(end) - 1);
  api.SM_Clear();
  const u16 activeAtStart = static_cast<u16>(LM_Phapi::ActiveDUTMaskGet() & 0xF);

  bool pending = false;  // a page the machine works on, its result not yet collected
  u64 pendingStart = 0;
  u32 pendingBlk = 0;
  u32 pendingPage = 0;
  // The machine's result of the pending page, judged and reported against that page.
  auto collect = [&](bool last) {
    pending = false;
    const u8 raw = api.SM_VerData_GetResult();
    if (result != 0 || raw == 0) return;
    u16 r = raw;
    if (!program) r = ProcessVerifyBitFail(pendingBlk, pendingPage, r, nullptr);
    if (r == 0) return;
    rtos::dbgprintf(last ? "Final Prog/Verify fail @ blk %d, page %d\n" : "Prog/Verify fail @ blk %d, page %d\n",
                    static_cast<int>(pendingBlk), static_cast<int>(pendingPage));
    // The host's answer counts on every run, a new window's included: a job that cannot
    // go on ends here.
    if (!MisCompare(op, static_cast<u8>(r & 0xFF), DeviceAddrCompute(pendingBlk, pendingPage), 0)) result = failCode;
  };

  bool s = false;
  for (u32 blk = info.start_blk; blk < end && result == 0; ++blk) {
    const u64 blockStart = ringPos;
    if (host.SysEvtChk() != 0) {
      result = RESULT_STOPPED;
      break;
    }
    // A block the host does not select (a gap, or one programmed already in this job) is
    // not touched; its pages still pass through the loader. The selection is asked as on
    // the state machine, without the block offset.
    if (!host.BlockEnableGet(BLOCK_OP_PROGRAM, SelectionBlock(blk, true))) {
      ringPos = blockStart + blockBytes;
      continue;
    }
    u32 omit = 0;
    if (!program) {
      SetBlockAllowance(blk);
      const u32 budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk));
      for (u32& left : m_ErrBitsLeft) left = budget;
      if (m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(blk)) != 0) omit = m_SpareWords;
    }
    u32 phys[MAX_SOCKET_NUM];
    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIdx[MAX_SOCKET_NUM];
    BlockNumTranslate(blk, phys, dieBlocks, dieIdx);
    const u8 outside = OutsideSockets(blk, true);
    const bool dieOk = CheckDieExist(0, dieIdx) && SwitchToDie(0, dieIdx) &&
                       (outside == 0 || LeaveOutSockets(0, dieIdx, outside));
    if (dieOk) {
      (void)GangRead();
      api.SM_SetSwitchMask(2, 0);
      CompareMaskSet(m_BusMask);
      for (u32 page = 0; page < m_PagesPerBlk && result == 0; ++page) {
        const u64 pageStart = ringPos;
        const u64 pageEnd = pageStart + P;
        // The loader stays one page ahead within the block.
        loadAhead(page + 1 < m_PagesPerBlk ? pageEnd + P : pageEnd, pending ? pendingStart : pageStart,
                  "assert failed: nNumPages_MS > 0");
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, page);
        if (words != m_PageWords) EngineError(553, __LINE__, "VL des not support  partial page yet\n");
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[MAX_SOCKET_NUM] = {};
        m_bb_mgr_p->PageDataGet(blk, page, mode, data, info);
        const bool common = mode == BadBlockMgr::DATA_MODE_COMMON;
        if (common) {
          // The machine takes the page from the stream: the scheme's data must be the
          // image's own bytes at this page.
          const u64 want = static_cast<u64>(P) * (static_cast<u64>(blk) * m_PagesPerBlk + page) - windowOffset;
          const uintptr_t got = reinterpret_cast<uintptr_t>(data[0]) - reinterpret_cast<uintptr_t>(info.beg_data_p);
          if (data[0] == nullptr || got != want) {
            rtos::dbgprintf("This special BBM might can't run with VL\n");
            EngineError(553, __LINE__, "buf_p != data_pp[0]");
          }
        } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
          ImagePageInfo pseudo{};
          CreatePseudoImagePageInfo(pseudo, static_cast<int>(blk), static_cast<int>(page));
          BadBlockMgr::DATA_MODE_E otherMode = mode;
          u8* other[MAX_SOCKET_NUM] = {};
          m_bb_mgr_p->PageDataGet(blk, page, otherMode, other, pseudo);
          DestroyPseudoImagePageInfo(pseudo);
        } else {
          EngineError(553, __LINE__, nullptr);
        }
        SMPageAddrSet(dieBlocks, page, s);
        if (pending) collect(false);
        if (result != 0) break;
        if (common) {
          // The last page of a block has no load ahead of it: its own load must have
          // landed before the machine starts on it, as every page's must.
          ensureLoaded(pageEnd, pageStart, "assert failed: nNumPages_MS > 0");
          api.VL_StartOp(op, words - omit, static_cast<u32>(pageStart % VL_PAGE_RAM_SIZE), true, newWindow, s);
          pending = true;
          pendingStart = pageStart;
          pendingBlk = blk;
          pendingPage = page;
        } else {
          // Each socket's own data: the processor drives the page; its streamed bytes are
          // passed over.
          const u8 sel = CheckDutlife(mode, data);
          const bool partial = (sel & 0xF) != 0xF;
          api.SM_ResetSwitchMask();
          if (sel != 0 && (!partial || SetDutsState(sel & 0xFu))) {
            if (program) {
              if (BlkAddSet(CMD_PROGRAM, false, blk, dieBlocks, page, m_DevParms_p->prog_timeout, false) == 0) {
                PageProgramSet(data, words);
                CommandCycle(CMD_PROGRAM_CONFIRM);
                hw::spin(10);
                if (PageProgStatus(blk, page) != 0) result = failCode;
              }
            } else if (PageReadSetup(blk, dieBlocks, page, false, true) != 0) {
              result = RESULT_PAGE_SETUP;
            } else {
              result = PageVerifySet(blk, page, data, words - omit);
            }
          }
          if (partial && sel != 0) SetDutsState(0xFF);
          api.SM_SetSwitchMask(2, 0);
        }
        ringPos = pageEnd;
        s = !s;
      }
      if (pending) collect(true);
      api.SM_ResetSwitchMask();
    }
    if (outside != 0) SetDutsState(0xFF);
    // A block left on no socket passes through the loader like a deselected one.
    if (result == 0) ringPos = blockStart + blockBytes;
  }

  // A new window passes through the loader whole: the rest of a stopped block first,
  // then the blocks after it. The pages are read from the ring into a page of host
  // memory (never over the host's request buffer).
  if (newWindow && ringPos < windowEnd) {
    const u64 firstBlk = info.start_blk + (ringPos - ringStart) / blockBytes;
    rtos::dbgprintf("StdNand::%s_VL() blk %d to %d - Calc CRC\n", name, static_cast<int>(firstBlk),
                    static_cast<int>(info.start_blk + info.num_blks) - 1);
    // The window is read in 32-bit words from 4-byte boundaries: a page whose size is not
    // a multiple of 4 is read as the aligned span that covers it (at most 6 bytes more).
    // The page goes back to the host also when an error unwinds out of the pass.
    struct ScratchPage {
      FlashProgAPI& host;
      u8* p;
      ~ScratchPage() {
        if (p != nullptr) host.MemFree(p);
      }
    } scratchPage{host, static_cast<u8*>(host.MemAlloc(P + 8))};
    u8* const scratch = scratchPage.p;
    for (; ringPos < windowEnd; ringPos += P) {
      const u32 page = static_cast<u32>(((ringPos - ringStart) / P) % m_PagesPerBlk);
      const u64 pageEnd = ringPos + P;
      loadAhead(page + 1 < m_PagesPerBlk ? pageEnd + P : pageEnd, ringPos, "assert failed: nNumPages_MS>0");
      ensureLoaded(pageEnd, ringPos, "assert failed: nNumPages_MS>0");
      if (scratch != nullptr) {
        const u64 from = ringPos & ~u64{3};
        const u32 span = static_cast<u32>(((pageEnd + 3) & ~u64{3}) - from);
        api.VL_CopyBRAMBuffer(scratch, span, static_cast<u32>(from % VL_PAGE_RAM_SIZE), true);
      }
      // The loader works in whole 512-byte units: after a block it stands at the block's
      // end rounded up to its unit.
      if (page + 1 == m_PagesPerBlk && fill != ((pageEnd + kMsPageBytes - 1) & ~u64{kMsPageBytes - 1}))
        EngineError(32, __LINE__, "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
  }

  api.SD_MassStorageWaitDone();
  api.VL_Reset();
  m_StreamPos = pos;
  if (pagesLoaded != 0) {
    u64 unit = 1, position = pos + static_cast<u64>(kMsPageBytes) * pagesLoaded, extra = 0;
    (void)host.MassStorageCtrl(kMsModeEndOfRun, &unit, &position, &extra);
    // Positioning refills the double buffer, which lies in the ring: the run leaves the
    // loader idle, so that no later state-machine pass, whose page buffers are the ring,
    // takes a page that the refill then overwrites.
    api.SD_MassStorageWaitDone();
  }
  if (result == 0) result = ProgStatusCheck();
  if (ResetDevice() != 0) result = RESULT_PROG_FAIL;
  // A run that lost every socket has not passed, whatever the host answered.
  if (result == 0 && activeAtStart != 0 && (LM_Phapi::ActiveDUTMaskGet() & 0xF) == 0) result = failCode;
  return result;
}
