// EMP File System for SDKR2A (identifier 146).
#include "BBMgr_EMP_SDKR2A.h"

#include <cstdio>

BB_SCHEME_REGISTER(BBMgr_EMP_SDKR2A, 146, "EMP File System for SDKR2A", "BBMgr_EMP_SDKR2A");

namespace {

// The file system's own blocks, which must be good.
constexpr u32 kMbbsBlock = 0;
constexpr u32 kIfbsBlock = 1;

}  // namespace

// The line has a tab after the colon, unlike the other schemes'.
BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A() {
  DtorTrace("BBMgr_EMP_SDKR2A:\tdtor\n");
  SpecialBBmarkFree(m_SpecialBBmark_p);
}

// Marks are judged at spare words 0, 1 and 5 on either bus width (erased = good).
void BBMgr_EMP_SDKR2A::Initialize() {
  BadBlockMgr::Initialize();
  if (m_SpecialBBmark_p != nullptr) return;
  if (m_dev_word_size != 1 && m_dev_word_size != 2) {
    Raise(553, __LINE__, _BBFileName, "device\tdata width specified niether 16\tnor\t8!?");
  }
  m_SpecialBBmark_p = SpecialBBmarkNew(kSpecialBBmarkEntries, kSpecialBBmarkEnd, __LINE__, _BBFileName);
  m_SpecialBBmark_p[0] = BB_SPMARK_LOW_GOOD;
  m_SpecialBBmark_p[1] = BB_SPMARK_LOW_GOOD;
  m_SpecialBBmark_p[5] = BB_SPMARK_LOW_GOOD;
}

// The framework's rules, then the file system's blocks. A socket the framework failed
// (a bad block 0 among them) is not reported again. These reports carry value 0.
bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
  u8 failed = 0;
  if (FailingRulesRun(true, &failed)) return true;
  bool stop = false;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if ((failed & (1u << s)) != 0) continue;
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      const u32 b = m_bad_blk_table_p[s][i].blk_num;
      if (b != kMbbsBlock && b != kIfbsBlock) continue;
      char line[48];
      // The operator reads the host's socket number.
      std::snprintf(line, sizeof line, b == kMbbsBlock ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n",
                    static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
      m_flashapi_p->EvtLogPost(line);
      if (!m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << s), 0, 0)) stop = true;
    }
  }
  return stop;
}

bool BBMgr_EMP_SDKR2A::HasSpecialBBmark() { return true; }

u16* BBMgr_EMP_SDKR2A::GetSpecialBBmark() { return m_SpecialBBmark_p; }
