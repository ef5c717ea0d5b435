// Datalight FlashFX Pro 3.0 block-map scheme (identifier 76).
#include "BBMgr_Datalight_v3.h"

#include "FfxEcc.h"

BB_SCHEME(BBMgrDatalight_v3, 76, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3");

void BBMgrDatalight_v3::V3SetUp(const char* file) {
  // The lists hold the reserve's blocks whatever maximum the engine passed.
  m_blk_bad_max = m_dev_blocks * 24 / 1024;
  BadBlockMgr::Initialize();
  VolumeSetUp(m_blk_bad_max, file);
  SpecialMarkSetUp();
  UserSizePost();
}

void BBMgrDatalight_v3::Initialize() { V3SetUp(_BBFileName); }

u32 BBMgrDatalight_v3::DclEccGenerate(const u8* data, u32 length) { return FfxEcc::DclEccGenerate(data, length); }

u32 BBMgrDatalight_v3::BlockMapGenerate(int socket, u32* table, bool fromTop) {
  u32 upper = 0;
  m_walk_stop = FfxRbaWalk(socket, table, fromTop, upper);
  return upper;
}

bool BBMgrDatalight_v3::MapWalk(int s, u32* table) {
  m_walk_stop = false;
  const u32 upper = BlockMapGenerate(s, table, true);
  m_dwBMPPhyBlock[s] = upper - 1;
  return m_walk_stop;
}
