// StdNand: the one-time-programmable areas of a device record. Each area is reached through
// the device's entry command sequence and then addressed like an ordinary page; its data
// travel between the device and the place in the host's request buffer that the device's
// sector list gives it. All four operations are CPU-driven. No command follows an area's
// data phase: the next area starts with its own die reset, the calling operation ends with
// a device reset.
#include <cstdio>

#include "byteorder.h"
#include "rtos.h"
#include "stdnand.h"

namespace {

constexpr u32 READ_OPT_CE_PULSE = 0x10000;  // chip enable high, then low, after the command
constexpr u8 OTP_FLAG_READ_CMD = 0x01;      // read-type operations send exit_cmd after the address
constexpr u8 OTP_FLAG_PROG_CMD = 0x02;      // programming sends prog_end_cmd after the data
constexpr u32 OTP_FIRST_READ_DELAY_US = 50000;
constexpr u32 OTP_AREA_DELAY_MS = 5;
constexpr u16 OTP_ERASED_WORD = 0xFFFF;

enum OtpOp : int { OTP_PROGRAM = 0, OTP_VERIFY = 1, OTP_READ = 2, OTP_BLANK = 3 };

// Start address and size of a sector, in bus words. A sector the records do not describe
// (beyond the sector list, or past the end of the sector groups) has size 0.
struct SectorGeometry {
  u64 start = 0;
  u64 size = 0;
};

SectorGeometry SectorOf(const DEVSECTORS* sects, u32 numSectors, const DEVSECTORGROUPS* groups, u32 s) {
  SectorGeometry g;
  if (sects != nullptr) {
    // The list holds num_sectors entries: a sector number beyond it must not be read
    // from beyond the list.
    if (s < numSectors) {
      g.start = sects[s].first;
      g.size = static_cast<u64>(sects[s].last) - sects[s].first + 1;
    }
    return g;
  }
  if (groups == nullptr) return g;
  u64 before = 0;
  for (const DEVSECTORGROUPS* grp = groups; grp->sector_count != 0 && grp->sector_size != 0; ++grp) {
    if (before + grp->sector_count > s) {
      g.size = grp->sector_size;
      g.start = (static_cast<u64>(grp->start_hi) << 32 | grp->start_lo) +
                (s - before) * static_cast<u64>(grp->sector_size);
      return g;
    }
    before += grp->sector_count;
  }
  return g;
}

}  // namespace

int StdNand::ProgramOTP(ImagePageInfo& info) { return OTPAreas(OTP_PROGRAM, &info); }

int StdNand::VerifyOTP(ImagePageInfo& info) { return OTPAreas(OTP_VERIFY, &info); }

int StdNand::ReadOTP(ImagePageInfo& info) { return OTPAreas(OTP_READ, &info); }

int StdNand::BlankCheckOTP() {
  rtos::dbgprintf("StdNand::BlankCheckOTP()\n");
  const int result = OTPAreas(OTP_BLANK, nullptr);
  if (result == 0) rtos::dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
  return result;
}

int StdNand::OTPAreas(int op, ImagePageInfo* info) {
  const NAND_OTP_Info* otp = m_OTPInfo_p;
  if (otp == nullptr || otp->areas == nullptr) return 0;
  NANDHardwareAPI& api = *m_nand_api_p;
  FlashProgAPI& host = *m_FlashProgAPI_p;
  const bool wide = m_DataWidth == 16;
  const u32 wordBytes = wide ? 2 : 1;
  const int resetCode = op == OTP_PROGRAM ? RESULT_PROG_FAIL : RESULT_READ_FAIL;
  const u32 numSectors = m_DevParms_p->num_sectors;
  int result = 0;

  for (u32 i = 0; i < otp->num_areas && result == 0; ++i) {
    const NAND_OTP_Area& area = otp->areas[i];
    const u32 s = area.sector;
    if (op == OTP_BLANK) {
      if (!m_bForceOTPBlankCheck && !host.BlockEnableGet(BLOCK_OP_PROGRAM, s)) continue;
    } else {
      if (s < info->start_blk || s - info->start_blk >= info->num_blks) continue;
      if (!host.BlockEnableGet(BLOCK_OP_PROGRAM, s)) continue;
    }
    switch (op) {
      case OTP_PROGRAM: rtos::dbgprintf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(i)); break;
      case OTP_VERIFY: rtos::dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i)); break;
      case OTP_READ: rtos::dbgprintf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(i)); break;
      default: break;
    }

    const SectorGeometry g = SectorOf(m_DevSectors_p, numSectors, m_DevSectorGroups_p, s);
    // The area's bus words in the request buffer. They must lie inside the buffer: an
    // area the request does not hold is refused rather than read from, or written to,
    // memory beyond it.
    u8* place = nullptr;
    if (op != OTP_BLANK && g.size != 0) {
      const SectorGeometry first = SectorOf(m_DevSectors_p, numSectors, m_DevSectorGroups_p, info->start_blk);
      const u64 bufBytes = info->end_data_p >= info->beg_data_p
                               ? static_cast<u64>(info->end_data_p - info->beg_data_p) + 1
                               : 0;
      const u64 offset = (g.start - first.start) * wordBytes;
      if (g.start < first.start || info->beg_data_p == nullptr || offset + g.size * wordBytes > bufBytes) {
        char text[96];
        std::snprintf(text, sizeof text, "OTP sector #%u lies outside the request's data", s);
        EngineError(552, __LINE__, text);
      }
      place = info->beg_data_p + offset;
    }

    u32 dieBlocks[MAX_SOCKET_NUM] = {};
    u32 dieIdx[MAX_SOCKET_NUM] = {};
    BlockNumTranslate(area.image_block, nullptr, dieBlocks, dieIdx);
    const u32 reportAddr = DeviceAddrCompute(dieBlocks[0], area.page) + area.column;

    for (u32 d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
      ChipEnableLow();
      if (ResetDie() != 0) {
        result = resetCode;
        break;
      }
      if (op == OTP_READ && i == 0) host.DelayUS(OTP_FIRST_READ_DELAY_US);
      ChipEnableLow();
      for (u32 k = 0; k < otp->entry_len && k < sizeof otp->entry_cmds; ++k) CommandCycle(otp->entry_cmds[k]);
      CommandCycle(op == OTP_PROGRAM ? CMD_PROGRAM : CMD_READ);
      if (m_DevParms_p->read_options & READ_OPT_CE_PULSE) ChipEnablePulse();
      const u32 cycles = AddrCycleCount();
      if (cycles != 0) {
        // A device record whose area lies outside the device is refused: a block beyond
        // the device is never addressed.
        CheckAddressBlocks(dieBlocks, __LINE__);
        u8 bytes[MAX_SOCKET_NUM][6];
        for (int k = 0; k < MAX_SOCKET_NUM; ++k)
          RowColumnBytes(dieBlocks[k] * m_PagesPerBlk + (area.page & 0xFFFF), area.column, bytes[k]);
        SendAddressCycles(bytes, 0, cycles);
      }
      const u32 words = static_cast<u32>(g.size);
      if (op == OTP_PROGRAM) {
        if (words != 0) {
          if (wide)
            api.DataWriteBuff16(place, words);
          else
            api.DataWriteBuff8(place, words);
        }
        if (otp->flags & OTP_FLAG_PROG_CMD) CommandCycle(otp->prog_end_cmd);
      } else if (otp->flags & OTP_FLAG_READ_CMD) {
        CommandCycle(otp->exit_cmd);
      }
      ChipEnableLow();
      host.DelayMS(OTP_AREA_DELAY_MS);

      switch (op) {
        case OTP_PROGRAM: {
          // The area's program status: a failure the devices report is the job's to know.
          const u16 fail = ProgStatusPoll(false);
          if (fail != 0 && !MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, static_cast<u8>(fail & 0xFF), reportAddr,
                                       CompareValueGet()))
            result = RESULT_PROG_FAIL;
          break;
        }
        case OTP_READ:
          for (u32 n = 0; n < words; ++n) {
            const u16 w = api.m_SINGLE_DATA_REG.read();
            if (wide)
              put_be16(place + 2 * n, w);
            else
              place[n] = static_cast<u8>(w);
          }
          break;
        case OTP_VERIFY:
        case OTP_BLANK: {
          CompareMaskSet(m_BusMask);
          const AlgorithmTypes::DEV_OP_E devOp =
              op == OTP_VERIFY ? AlgorithmTypes::DEV_OP_VERIFY : AlgorithmTypes::DEV_OP_BLANKCHECK;
          const int failCode = op == OTP_VERIFY ? RESULT_VERIFY_FAIL : RESULT_BLANK_FAIL;
          for (u32 n = 0; n < words && result == 0; ++n) {
            u16 expected = OTP_ERASED_WORD;
            if (op == OTP_VERIFY) expected = wide ? get_be16(place + 2 * n) : place[n];
            CompareValueSet(expected);
            const u16 mismatch = GangRead();
            if (mismatch != 0 && !MisCompare(devOp, static_cast<u8>(mismatch & 0xFF), reportAddr + n, expected))
              result = failCode;
          }
          break;
        }
        default:
          break;
      }
    }
  }
  return result;
}
