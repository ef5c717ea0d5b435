// Skip_QJ_BBT (identifier 227).
#include "BBMgr_Skip_QJ_BBT.h"

BB_SCHEME_REGISTER(BBMgr_QJ_BBT, 227, "Skip_QJ_BBT", "BBMgr_Skip_QJ_BBT");

BBMgr_QJ_BBT::BBMgr_QJ_BBT(BB_SCHEME_CTOR_PARAMS) : BBQjBbtCore(BB_SCHEME_CTOR_ARGS, {_BBFileName}) {}

BBMgr_QJ_BBT::~BBMgr_QJ_BBT() { DtorTrace("BBMgr_QJ_BBT: dtor\n"); }

void BBMgr_QJ_BBT::Initialize() {
  BadBlockMgr::Initialize();
  CoreSetUp(__LINE__);
  TableBlocksSelect();
  // Image blocks D - X to D - 3 have no block of their own: the blocks of their numbers may
  // hold skip-mapped data or a table copy, so they are not programmed.
  for (u32 b = m_dev_blocks - m_blk_bad_max; b + 2 < m_dev_blocks; ++b)
    m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, false);
  m_flashapi_p->BlockEnableCommit();
}

bool BBMgr_QJ_BBT::MapData(int s) {
  const u32 data = m_dev_blocks - m_blk_bad_max;
  for (u32 k = 0; k < data; ++k) m_BlockMap_p[s][k] = BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], k, 0);
  return false;
}
