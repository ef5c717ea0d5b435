// A scheme derived from the generic multiple partition scheme, as later schemes derive
// from it (the U-Boot table scheme keeps its last two blocks for tables): it calls the
// generic set-up, power-up and translation as base-class operations and reads the model's
// members, without a copy of the model.
#include <string>
#include <vector>

#include "BBMgr_GenericMPF.h"
#include "qmp_rig.h"
#include "rtos.h"
#include "scheme_rig.h"

namespace {

using namespace qmptest;

class TableTail : public BBMgr_GenericMPF {
 public:
  using BBMgr_GenericMPF::BBMgr_GenericMPF;
  using BBMgr_GenericMPF::BlockNumTranslate;
  ~TableTail() override { rtos::dbgprintf("TableTail: dtor\n"); }

  void Initialize() override {
    BBMgr_GenericMPF::Initialize();
    for (u32 b = m_dev_blocks - 2; b < m_dev_blocks; ++b) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, true);
  }
  void BlockNumTranslate(u32 blk, u32* phys) override {
    if (blk < m_dev_blocks - 2) return BBMgr_GenericMPF::BlockNumTranslate(blk, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
  }
  bool BadBlocksReadNotify() override {
    const bool stop = BBMgr_GenericMPF::BadBlocksReadNotify();
    for (u32 p = 0; p < kPartitions; ++p)
      if (IsPartitionUsed(p)) bad_in_first_ += m_dwBadBlksInPartition[0][p];
    return stop;
  }

  u32 bad_in_first_ = 0;
};

TEST(Derived, UsesTheGenericModelAsItsBase) {
  const QmpScheme& s = scheme(116);
  const Geometry& g = *s.g;
  fwtest::SchemeRig rig(scheme_job(s, {{2, 9, 5}, {12, 17, 4}}, 4), g);
  void* const pool = fwtest::pool_top();
  BadBlockMgr::BB_SCHEME_PARAMS p = rig.params(g.blocks, 20);
  auto* t = static_cast<TableTail*>(BadBlockMgr::ConstructScheme<TableTail>(&p));
  t->Initialize();

  // The model's members as the keys and the set-up left them.
  EXPECT_EQ(t->m_dwPartitionStart[1], 12u);
  EXPECT_EQ(t->m_dwPartitionEnd[1], 17u);
  EXPECT_EQ(t->m_dwPartitionLength[1], 4u);
  EXPECT_EQ(t->m_dwPartitionSize[1], 6u);
  EXPECT_EQ(t->m_dwPartitionStart[2], kUnused);
  ASSERT_NE(t->m_SpecialBBmark_p, nullptr);
  EXPECT_EQ(std::vector<u16>(t->m_SpecialBBmark_p, t->m_SpecialBBmark_p + 7), (std::vector<u16>{1, 0, 0, 0, 0, 1, 15}));
  for (u32 b = 0; b < g.blocks; ++b) {
    const bool want = (b >= 2 && b < 7) || (b >= 12 && b < 16) || b >= g.blocks - 2;
    EXPECT_EQ(rig.host().BlockEnableGet(BLOCK_OP_PROGRAM, b), want) << "block " << b;
  }

  BadSets bad;
  bad[0] = {3, 13};
  EXPECT_FALSE(report(*t, bad));
  EXPECT_EQ(t->bad_in_first_, 2u);
  for (int d = 0; d < 4; ++d) ASSERT_NE(t->m_dwBlockMap[d], nullptr);
  EXPECT_EQ(t->m_dwBlockMap[0][3], 4u);
  u32 phys[4] = {};
  t->BlockNumTranslate(13, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{14, 13, 13, 13}));
  t->BlockNumTranslate(g.blocks - 1, phys);
  EXPECT_EQ(phys[0], g.blocks - 1);
  EXPECT_EQ(t->NumBlocksProgGet(), g.blocks);
  EXPECT_TRUE(t->HasSpecialBBmark());

  rtos::debug_clear();
  t->DeleteObj();
  EXPECT_EQ(rtos::debug_output(), "TableTail: dtor\nBBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
  EXPECT_EQ(fwtest::pool_top(), pool);
  EXPECT_EQ(rig.host().leak_report(), "");
}

}  // namespace
