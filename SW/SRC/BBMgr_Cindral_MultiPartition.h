// Cindral multi-partition scheme: three partitions in a fixed order, in device and image
// blocks alike: boot code [0, T), tokens [T, O) and OS image [O, n), n = NumBlocksProgGet().
// The boot-code and tokens partitions end in reserve tails of their allowed bad blocks
// ([T - boot MaxBB, T) and [O - tokens MaxBB, O)), which leave the program selection; inside
// a partition image block p + k lands on the socket's k-th good block from its first block
// p. Nothing is stored but the four settings: every translation is computed on request.
// A socket fails when a partition's bad blocks exceed its allowance, or when the job's
// OS-image blocks would run past the device.
#pragma once

#include "BadBlockMgr.h"

class BBMgr_CindralMP : public BadBlockMgr {
 public:
  BB_SCHEME_CLASS(BBMgr_CindralMP, BadBlockMgr);
  BBMgr_CindralMP(BB_SCHEME_CTOR_PARAMS);

  /* 0 */ void Initialize() override;
  // A reserve-tail block: the highest block good on every socket; any other: the skip rule
  // from its partition's first block (error 40 when an active socket's block lies beyond
  // the device).
  /* 1 */ void BlockNumTranslate(u32 logical, u32* phys) override;
  // min(image blocks, device blocks - maximum bad blocks + both tails), 32-bit.
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  static constexpr const char* kOsShortLine = "There are too many bad blocks#%d in OS image partition on DUT%d \n";

  u32 m_dwBootCodeMaxBB = 0;
  u32 m_dwTokensMaxBB = 0;
  u32 m_dwTokensPhyStartBlock = 0;   // T
  u32 m_dwOSImagePhyStartBlock = 0;  // O

 private:
  bool InTail(u32 logical) const;
};
