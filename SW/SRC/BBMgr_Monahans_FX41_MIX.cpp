// Monahans_FX41_MIX composite scheme (identifier 236).
#include "BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>
#include <vector>

#include "LM_Phapi.h"
#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_Monahans_FX41_MIX, 236, "Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX");

namespace {

constexpr u32 kMonahansId = 108;
constexpr u32 kFx41Id = 210;
constexpr u8 kMarker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

}  // namespace

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
  DtorTrace("BBMgr_Monahans_FX41_MIX: dtor\n");
  // The pool gives blocks back in stack order: the scheme built last goes first.
  if (m_FX41BBM_p != nullptr) m_FX41BBM_p->DeleteObj();
  m_FX41BBM_p = nullptr;
  if (m_MonahansBBM_p != nullptr) m_MonahansBBM_p->DeleteObj();
  m_MonahansBBM_p = nullptr;
}

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params, int id) {
  BB_QUERY_FP query = nullptr;
  if (!GetBBSchemeCallBack(id, &query)) {
    char msg[48];
    std::snprintf(msg, sizeof msg, "%s ID=0x%2X", "Unsupported ", static_cast<unsigned>(id));
    LM_Phapi::HostExceptionThrow(params->flashapi_p, 553, __LINE__, _BBFileName, msg);
    return nullptr;
  }
  const char* name = nullptr;
  if (!BBSchemeGetName(query, &name)) {
    LM_Phapi::HostExceptionThrow(params->flashapi_p, 553, __LINE__, _BBFileName, "Error, BBM not contructed");
    return nullptr;
  }
  char line[96];
  std::snprintf(line, sizeof line, "Bad blocking scheme = %s", name);
  params->flashapi_p->EvtLogPost(line);
  BadBlockMgr* scheme = nullptr;
  if (!BBSchemeContruct(query, params, &scheme) || scheme == nullptr) {
    LM_Phapi::HostExceptionThrow(params->flashapi_p, 553, __LINE__, _BBFileName, "Error, BBM not contructed");
    return nullptr;
  }
  return scheme;
}

BadBlockMgr::BB_SCHEME_PARAMS BBMgr_Monahans_FX41_MIX::Params(u32 less) const {
  BB_SCHEME_PARAMS p{};
  p.dev_blocks = m_dev_blocks - less;
  p.img_blocks = m_img_blocks - less;
  p.pages_per_blk = m_pages_per_blk;
  p.blk_bad_max = m_blk_bad_max;
  p.page_size = m_page_size;
  p.spare_sz_words = m_spare_sz_words;
  p.flashapi_p = m_flashapi_p;
  p.data_width = static_cast<u8>(m_data_width);
  p.die_avail_start = m_die_avail_start;
  p.die_image_start = m_die_image_start;
  p.die_avail_end = m_die_avail_end;
  p.die_image_end = m_die_image_end;
  p.dev_avail_size = m_dev_avail_size;
  return p;
}

void BBMgr_Monahans_FX41_MIX::Initialize() {
  rtos::dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  if (m_mainarea_sz_bytes != kMainBytes) Raise(553, __LINE__, _BBFileName, "Only 2048 page devices supportted by this BBM now");
  m_dwMonahansBlocks = 6;
  m_flashapi_p->SFValueGet("MONFX41_MIX: Monahans blocks", &m_dwMonahansBlocks);
  m_dwReservedBlocks = m_dwMonahansBlocks - 1;
  m_flashapi_p->SFValueGet("MON: Number of Reserved blocks", &m_dwReservedBlocks);
  char line[160];
  std::snprintf(line, sizeof line,
                "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for BB(at the "
                "end of the chip)\n",
                static_cast<int>(m_dwMonahansBlocks), static_cast<int>(m_dwReservedBlocks));
  m_flashapi_p->EvtLogPost(line);
  // The volume's blocks are what the two areas leave of the image: none left is no volume.
  const u64 areas = static_cast<u64>(m_dwMonahansBlocks) + m_dwReservedBlocks;
  if (areas >= m_img_blocks || areas >= m_dev_blocks) {
    std::snprintf(line, sizeof line, "Monahans blocks (%u) and reserved blocks (%u) leave no FlashFX area in %u image blocks",
                  static_cast<unsigned>(m_dwMonahansBlocks), static_cast<unsigned>(m_dwReservedBlocks),
                  static_cast<unsigned>(m_img_blocks));
    Raise(552, __LINE__, _BBFileName, line);
  }
  if (m_MonahansBBM_p == nullptr) {
    BB_SCHEME_PARAMS p = Params(0);
    m_MonahansBBM_p = Construct(&p, kMonahansId);
  }
  if (m_FX41BBM_p == nullptr) {
    BB_SCHEME_PARAMS p = Params(m_dwReservedBlocks + m_dwMonahansBlocks);
    m_FX41BBM_p = Construct(&p, kFx41Id);
  }
  if (m_MonahansBBM_p == nullptr) Raise(553, __LINE__, _BBFileName, "Monahans not contructed");
  m_MonahansBBM_p->Initialize();
  m_MonahansBBM_p->NewImageDataNotify();
  if (m_FX41BBM_p == nullptr) Raise(553, __LINE__, _BBFileName, "FX41 not contructed");
  // The volume selects its block-map blocks in its own numbering, which names two of the
  // composite's other blocks: their selection is put back as it was.
  std::vector<u8> before(m_img_blocks);
  for (u32 b = 0; b < m_img_blocks; ++b) before[b] = m_flashapi_p->BlockEnableGet(BLOCK_OP_PROGRAM, b) ? 1 : 0;
  m_FX41BBM_p->Initialize();
  m_FX41BBM_p->NewImageDataNotify();
  const u32 f = m_FX41BBM_p->NumBlocksProgGet();
  for (u32 b : {f - 2, f - 1})
    if (b < m_img_blocks) m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, b, before[b] != 0);
  // The inner schemes' set-ups named themselves the engine's scheme.
  LM_Phapi::m_BBMgr_p = this;
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, f + m_dwMonahansBlocks - 2, true);
  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, f + m_dwMonahansBlocks - 1, true);
  m_flashapi_p->BlockEnableCommit();
}

u32 BBMgr_Monahans_FX41_MIX::VolumeEnd() {
  return (m_FX41BBM_p != nullptr ? m_FX41BBM_p->NumBlocksProgGet() : 0) + m_dwMonahansBlocks;
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
  u32 n = m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  const u32 end = VolumeEnd();
  return end < n ? end : n;
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = blk;
  const u32 m = m_dwMonahansBlocks;
  if (m_MonahansBBM_p == nullptr || m_FX41BBM_p == nullptr) return;
  if (blk < m) {
    m_MonahansBBM_p->BlockNumTranslate(blk, phys);
    return;
  }
  if (blk >= m_dev_blocks - m_dwReservedBlocks) Raise(553, __LINE__, _BBFileName, "BlockNumTranslate() blk over range!");
  m_FX41BBM_p->BlockNumTranslate(blk - m, phys);
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] += m;
  if (blk + 2 >= VolumeEnd())
    rtos::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(blk), static_cast<int>(phys[0]));
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) Raise(40, __LINE__, _BBFileName, nullptr);
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  if (m_MonahansBBM_p == nullptr || m_FX41BBM_p == nullptr) return;
  const u32 end = VolumeEnd();
  if (blk + 2 < end || page != 0) {
    m_MonahansBBM_p->PageDataGet(blk, page, mode, data, info);
    return;
  }
  if (blk >= m_dev_blocks - m_dwReservedBlocks) Raise(553, __LINE__, _BBFileName, "PageDataGet() block_num over range!");
  m_FX41BBM_p->PageDataGet(blk - m_dwMonahansBlocks, 0, mode, data, info);
  // The marker's bytes stand in the device's words as the target lays them.
  const u32 flip = m_dev_word_size == 2 && !GeneratedPageSwaps() ? 1 : 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (data[s] == nullptr) continue;
    for (u32 j = 0; j < sizeof kMarker; ++j) data[s][m_mainarea_sz_bytes + (j ^ flip)] = kMarker[j];
  }
}

u32 BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 mask, u32 blk) {
  const u32 r = BadBlockMgr::ReportBadBlock(mask, blk);
  if (r != 0 || m_MonahansBBM_p == nullptr || m_FX41BBM_p == nullptr) return r;
  const u32 m = m_dwMonahansBlocks;
  const u32 reserve = m_dev_blocks - m_dwReservedBlocks;
  // The Monahans scheme relocates the boot area's bad blocks into its reserve, whose own
  // bad blocks it must pass over; the volume's bad blocks are the volume's.
  u32 last = 0;
  if (blk < m || blk >= reserve) last = m_MonahansBBM_p->ReportBadBlock(mask, blk);
  if (blk >= m && blk < reserve) last = m_FX41BBM_p->ReportBadBlock(mask, blk - m);
  return last;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  if (m_MonahansBBM_p == nullptr || m_FX41BBM_p == nullptr) return;
  m_MonahansBBM_p->NewDevicesNotify();
  m_FX41BBM_p->NewDevicesNotify();
}

// The inner schemes run the framework's failing rules on their own lists: a socket failed
// before them is dropped from their lists, as the engine scans only active sockets, so that
// no socket is reported a second time.
void BBMgr_Monahans_FX41_MIX::FailedSocketsDrop(BadBlockMgr* inner) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (SocketActive(s)) continue;
    inner->m_bad_blk_listed[s] = 0;
    inner->m_bad_blk_found[s] = 0;
  }
}

bool BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  if (m_MonahansBBM_p == nullptr || m_FX41BBM_p == nullptr) return false;
  FailedSocketsDrop(m_MonahansBBM_p);
  if (m_MonahansBBM_p->BadBlocksReadNotify()) return true;
  FailedSocketsDrop(m_FX41BBM_p);
  return m_FX41BBM_p->BadBlocksReadNotify();
}

// The volume's two block-map blocks carry software ECC and the marker in their spare bytes:
// the on-chip ECC would write over them.
u8 BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int blk) {
  if (blk < static_cast<int>(m_dwMonahansBlocks)) return 0;
  const s64 end = VolumeEnd();
  if (blk == end - 2 || blk == end - 1) return 0;
  return 0x0F;
}
