// Skip bad blocks MLC3: the skip rule; while the host programs, a page whose image data is
// erased (every byte of main and spare area 0xFF) is left without data, so it is never
// programmed. Under any other operation (a separate verify, a blank check) it keeps its data.
#pragma once

#include "BBMlcSkip.h"

class BBMgr_Skip_MLC3 : public BBMlcSkip<BBMgr_Skip_MLC3> {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_MLC3, BBMlcSkip<BBMgr_Skip_MLC3>);
  BBMgr_Skip_MLC3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                  u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
                  u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size,
                  u32 bb_mark_offset);
  // Beyond the device raises on every socket, active or not.
  static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_Skip_MLC3", /*every_socket=*/true};

  bool PageLeftOut(u32 blk, u32 page, const u8* data);

  // One whole page (m_page_sz_bytes, main and spare area) of 0xFF from the general heap,
  // from construction to destruction.
  u8* m_BlankPage_p = nullptr;
};
