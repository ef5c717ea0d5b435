// The no-map replacement of a boot storage area at the start of the device, shared by the
// two schemes that use it. The area's size N and its reserve R come from the device
// geometry; image blocks keep their numbers, and each bad block of the area's user part
// (blocks 0 to N - R - 1) is replaced by a good block of the reserve (N - R to N - 1),
// counted downwards from block N - 1 in the order of the bad blocks. Nothing on the
// device records the replacements: a reader finds them by the same rule.
//
// A scheme takes it by deriving from BBNoMapRule<Class> and declaring its rule:
//
//   class BBMgr_X : public BBNoMapRule<BBMgr_X> {
//    public:
//     BB_SCHEME_CLASS(BBMgr_X, BBNoMapRule<BBMgr_X>);
//     static constexpr BB_NO_MAP_RULE kNoMapRule{"BBMgr_X", nullptr, false, "... SKT%d (%d bad blks)"};
//   };
//
// BBNoMapArea prints no destructor line; its destructor gives the maps back after the
// scheme's line.
#pragma once

#include "BadBlockMgr.h"

// What tells one no-map scheme from another.
struct BB_NO_MAP_RULE {
  const char* file;           // source file that the errors name
  const char* allowance_key;  // special feature that sets the most bad blocks allowed in the
                              // area (m_dwAllowedBadBlocks); null: the limit is R
  bool area_count;            // the limit counts the listed blocks inside the area (true)
                              // or every listed block of the socket (false)
  const char* limit_line;     // event-log line of a socket over its limit: the host's
                              // socket number, then the count
};

class BBNoMapArea : public BadBlockMgr {
 public:
  BBNoMapArea(const BB_NO_MAP_RULE& rule, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
              u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width, u32 die_avail_start,
              u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset);
  ~BBNoMapArea() override;

  /* 0 */ void Initialize() override;
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override;
  /* 2 */ u32 NumBlocksProgGet() override;
  /* 3 */ u32 NumBlocksReadGet() override;
  /* 11 */ bool BadBlocksReadNotify() override;

  u32 m_dwBootAreaBlocks;    // N
  u32 m_dwReserveBlocks;     // R
  u32 m_dwAllowedBadBlocks;  // the limit of the rule's allowance key; R unless the key is given
  // Per socket N entries: the physical block of image blocks 0 to N - 1 (one heap block
  // holds all four).
  u32* m_dwBlockMap[MAX_SOCKET_NUM];

 private:
  const BB_NO_MAP_RULE* m_rule;
};

template <class Derived>
class BBNoMapRule : public BBNoMapArea {
 public:
  template <class... Args>
  explicit BBNoMapRule(Args... args) : BBNoMapArea(Derived::kNoMapRule, args...) {}
};
