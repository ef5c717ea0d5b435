// The required-good-block skip schemes: the skip rule (BBSkipRule) on large-page devices,
// and a required-good area in which a bad block fails its socket at the moment the engine
// reports it, with the read operation, the socket's bit, address blk * 4096 + 2048 and value
// 0 (the reason goes to the debug channel only). Such a block is counted but not listed.
//
// A class takes them by deriving from BBReqGoodSkip<Class> and declaring its rule:
//
//   static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_X", /*every_socket=*/true};
//   static constexpr BB_REQ_GOOD_RULE kReqGoodRule{...};
#pragma once

#include <cstdio>

#include "BBSkipRule.h"
#include "rtos.h"

struct BB_REQ_GOOD_RULE {
  const char* name;   // the class, as the debug lines name it
  const char* file;   // source file that the errors name
  bool fixed_area;    // blocks 0 to 9; else the two required-good keys, both required
  // Special-mark table on 8-bit devices: the code and the spare bytes that hold it (on
  // 16-bit devices code 1 at word 0).
  u16 x8_code;
  u32 x8_entries[4];
  u32 x8_count;
};

template <class Derived>
class BBReqGoodSkip : public BBSkipRule<Derived> {
 public:
  using BBSkipRule<Derived>::BBSkipRule;

  ~BBReqGoodSkip() override {
    if (m_SpecialBBmark_p != nullptr) this->m_flashapi_p->MemFree(m_SpecialBBmark_p);
    m_SpecialBBmark_p = nullptr;
  }

  /* 0 */ void Initialize() override {
    constexpr const BB_REQ_GOOD_RULE& rule = Derived::kReqGoodRule;
    rtos::dbgprintf("%s::Initialize()\n", rule.name);
    BadBlockMgr::Initialize();
    if (this->m_spare_sz_words != 64)
      this->Raise(553, __LINE__, rule.file, "Only Large page devices supportted by this BBM now");
    if (rule.fixed_area) {
      m_dwReqGoodBlkStart = 0;
      m_dwReqGoodBlkNum = 10;
    } else {
      if (!this->m_flashapi_p->SFValueGet(kSFKeyNeededGoodStart, &m_dwReqGoodBlkStart))
        this->Raise(553, __LINE__, rule.file, "Missed Special Feature 'Required good block area: Start block'");
      if (!this->m_flashapi_p->SFValueGet(kSFKeyNeededGoodSize, &m_dwReqGoodBlkNum))
        this->Raise(553, __LINE__, rule.file, "Missed Special Feature 'Required good block area: Number of blocks'");
      rtos::dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                      static_cast<int>(m_dwReqGoodBlkStart), static_cast<int>(m_dwReqGoodBlkNum));
    }
    SpecialBBmarkMake(rule);
  }

  /* 8 */ u32 ReportBadBlock(u16 mask, u32 blk) override {
    constexpr const BB_REQ_GOOD_RULE& rule = Derived::kReqGoodRule;
    if (!this->m_initialized) this->Raise(32, __LINE__, rule.file, "not intialized");
    const bool in_area =
        blk >= m_dwReqGoodBlkStart && static_cast<u64>(blk) < static_cast<u64>(m_dwReqGoodBlkStart) + m_dwReqGoodBlkNum;
    if (!in_area) return BadBlockMgr::ReportBadBlock(mask, blk);  // listed and counted
    u32 result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      if ((mask & (1u << s)) == 0) continue;
      ++this->m_bad_blk_found[s];
      rtos::dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", rule.name,
                      static_cast<int>(blk), static_cast<int>(m_dwReqGoodBlkStart),
                      static_cast<int>(m_dwReqGoodBlkStart + m_dwReqGoodBlkNum - 1));
      if (!this->m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << s), blk * 4096 + 2048, 0))
        result = 1;
    }
    return result;
  }

  /* 20 */ u16* GetSpecialBBmark() override { return m_SpecialBBmark_p; }

  u32 m_dwReqGoodBlkStart = 0;  // first block of the required-good area
  u32 m_dwReqGoodBlkNum = 0;    // blocks in it
  // Special-mark table (host memory, m_spare_sz_words codes). The engine never applies it:
  // HasSpecialBBmark keeps the framework's answer, false.
  u16* m_SpecialBBmark_p = nullptr;

 private:
  // The table is made once, while it is absent; without host memory it stays absent.
  void SpecialBBmarkMake(const BB_REQ_GOOD_RULE& rule) {
    if (m_SpecialBBmark_p != nullptr) return;
    const u32 entries = this->m_spare_sz_words;
    m_SpecialBBmark_p = static_cast<u16*>(this->m_flashapi_p->MemAlloc(entries * sizeof(u16)));
    if (m_SpecialBBmark_p == nullptr) return;
    for (u32 k = 0; k < entries; ++k) m_SpecialBBmark_p[k] = BB_SPMARK_SKIP;
    if (this->m_dev_word_size == 1) {
      for (u32 i = 0; i < rule.x8_count; ++i) m_SpecialBBmark_p[rule.x8_entries[i]] = rule.x8_code;
    } else if (this->m_dev_word_size == 2) {
      m_SpecialBBmark_p[0] = BB_SPMARK_WORD_GOOD;
    } else {
      this->Raise(553, __LINE__, rule.file, "device data width specified niether 16 nor 8!?");
    }
    m_SpecialBBmark_p[entries - 1] = BB_SPMARK_END;
  }
};
