// Cindral multi-partition scheme (identifier 93).
#include "BBMgr_Cindral_MultiPartition.h"

#include <algorithm>
#include <cstdio>

#include "rtos.h"

BB_SCHEME(BBMgr_CindralMP, 93, "Cindral MultiPartition", "BBMgr_Cindral_MultiPartition");

namespace {

constexpr const char* kKeyBootCodeMaxBB = "CMP: BootCode Parition MaxBB";
constexpr const char* kKeyTokensMaxBB = "CMP: Tokens Parition MaxBB";
constexpr const char* kKeyTokensStart = "CMP: Tokens Parition Physical Block starts";
constexpr const char* kKeyOSImageStart = "CMP: OS Image Parition Physical Block starts";

}  // namespace

BBMgr_CindralMP::BBMgr_CindralMP(BB_SCHEME_CTOR_PARAMS) : BadBlockMgr(BB_SCHEME_CTOR_ARGS) {
  rtos::dbgprintf("BBMgr_CindralMP: contruct\n");
}

void BBMgr_CindralMP::Initialize() {
  BadBlockMgr::Initialize();
  const struct {
    const char* key;
    u32* value;
    const char* missing;
  } keys[] = {
      {kKeyBootCodeMaxBB, &m_dwBootCodeMaxBB, "Missed Special Feature 'CMP: BootCode Parition MaxBB'"},
      {kKeyTokensMaxBB, &m_dwTokensMaxBB, "Missed Special Feature 'CMP: Tokens Parition MaxBB'"},
      {kKeyTokensStart, &m_dwTokensPhyStartBlock, "Missed CMP: Tokens Parition Physical Block starts'"},
      {kKeyOSImageStart, &m_dwOSImagePhyStartBlock, "Missed CMP: OS Image Parition Physical Block starts'"},
  };
  for (const auto& k : keys) {
    if (!m_flashapi_p->SFValueGet(k.key, k.value)) Raise(553, __LINE__, _BBFileName, k.missing);
  }
  const u32 t = m_dwTokensPhyStartBlock;
  const u32 o = m_dwOSImagePhyStartBlock;
  if (m_dwBootCodeMaxBB > t) Raise(553, __LINE__, _BBFileName, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
  if (m_dwTokensMaxBB >= o - t)
    Raise(553, __LINE__, _BBFileName,
            "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
  // The test above wraps when the tokens partition starts behind the OS image; and an OS
  // image that starts off the device has no block to hold its data.
  char msg[200];
  if (t > o) {
    std::snprintf(msg, sizeof msg, "%s %u lies behind %s %u", kKeyTokensStart, static_cast<unsigned>(t), kKeyOSImageStart,
                  static_cast<unsigned>(o));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  if (o >= m_dev_blocks) {
    std::snprintf(msg, sizeof msg, "%s %u lies beyond the device's %u blocks", kKeyOSImageStart, static_cast<unsigned>(o),
                  static_cast<unsigned>(m_dev_blocks));
    Raise(552, __LINE__, _BBFileName, msg);
  }
  for (u32 b = t - m_dwBootCodeMaxBB; b < t; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  for (u32 b = o - m_dwTokensMaxBB; b < o; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  m_flashapi_p->BlockEnableCommit();
  rtos::dbgprintf("BBMgr_CindralMP::Initialize ()\n");
  rtos::dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
                  static_cast<int>(m_dwTokensMaxBB), static_cast<int>(t), static_cast<int>(o));
}

u32 BBMgr_CindralMP::NumBlocksProgGet() {
  const u32 usable = m_dev_blocks - m_blk_bad_max + m_dwBootCodeMaxBB + m_dwTokensMaxBB;
  return m_img_blocks < usable ? m_img_blocks : usable;
}

u32 BBMgr_CindralMP::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_CindralMP::InTail(u32 logical) const {
  const u32 t = m_dwTokensPhyStartBlock;
  const u32 o = m_dwOSImagePhyStartBlock;
  return (logical >= t - m_dwBootCodeMaxBB && logical < t) || (logical >= o - m_dwTokensMaxBB && logical < o);
}

void BBMgr_CindralMP::BlockNumTranslate(u32 logical, u32* phys) {
  if (InTail(logical)) {
    // The highest block that no socket lists as bad.
    u64 c = m_dev_blocks;
    for (; c > 0; --c) {
      bool bad = false;
      for (int s = 0; s < MAX_SOCKET_NUM && !bad; ++s)
        bad = BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], static_cast<u32>(c - 1), static_cast<u32>(c)) != 0;
      if (!bad) break;
    }
    if (c == 0 || c - 1 < NumBlocksProgGet())
      Raise(553, __LINE__, _BBFileName, "Too many BadBlocks ERROR: Please use another chip to load!");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = static_cast<u32>(c - 1);
    return;
  }
  const u32 start = logical < m_dwTokensPhyStartBlock ? 0 : logical < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                                                               : m_dwOSImagePhyStartBlock;
  // A socket that is no longer active keeps a value beyond the device, which the engine
  // never addresses; BadBlocksReadNotify failed the sockets whose data does not fit.
  SkipTranslate(logical, phys, start, /*inactive_raise=*/false, __LINE__, _BBFileName);
}

bool BBMgr_CindralMP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 t = m_dwTokensPhyStartBlock;
  const u32 o = m_dwOSImagePhyStartBlock;
  // The OS image the job programs: its image blocks from O on, up to what the scheme
  // programs. NumBlocksProgGet alone is a figure of the device, not of the image, and would
  // fail sockets whose bad blocks leave the job's OS image all the room it needs.
  const u32 n = static_cast<u32>(std::min<u64>(NumBlocksProgGet(), JobImageBlocks()));
  bool result = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    const BB_REGION_WALK boot = SkipRegionCount(s, {0, t, 0});
    const BB_REGION_WALK tokens = SkipRegionCount(s, {t, o, 0});
    const BB_REGION_WALK os = SkipRegionCount(s, {o, m_dev_blocks, n > o ? n - o : 0});
    const int k = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    bool stop = false;
    if (boot.bad > m_dwBootCodeMaxBB) {
      stop = SocketFailPost(s, "There are too many bad blocks#%d in bootcode partition on DUT%d \n", static_cast<int>(boot.bad), k);
    } else if (tokens.bad > m_dwTokensMaxBB) {
      stop = SocketFailPost(s, "There are too many bad blocks#%d in tokens partition on DUT%d \n", static_cast<int>(tokens.bad), k);
    } else if (!os.fits) {
      stop = SocketFailPost(s, kOsShortLine, static_cast<int>(os.bad), k);
    }
    result = result || stop;
  }
  return result;
}
