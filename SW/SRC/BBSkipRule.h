// The skip rule's operations, written once for every scheme class that places the image
// by the skip rule (image block i on the i-th good block of each socket):
//
//   slot 1   BlockNumTranslate(blk, phys)         slot 42 with the rule's start block
//   slot 2   NumBlocksProgGet()                   min(m_img_blocks, m_dev_blocks - m_blk_bad_max)
//   slot 3   NumBlocksReadGet()                   the virtual NumBlocksProgGet()
//   slot 42  BlockNumTranslate(blk, phys, start)  per socket the block reached by counting
//            blk - start good blocks from start (listed bad blocks below start do not
//            count); a block at or beyond the device raises 40 without a message, naming
//            the rule's file
//
// A class takes them by deriving from BBSkipRule<Class> (or BBSkipRule<Class, Base> to
// sit on another base than BadBlockMgr) and declaring its rule:
//
//   class BBMgr_X : public BBSkipRule<BBMgr_X> {
//    public:
//     BB_SCHEME_CLASS(BBMgr_X, BBSkipRule<BBMgr_X>);
//     static constexpr BB_SKIP_RULE kSkipRule{"BBMgr_X", /*every_socket=*/true};
//   };
//
// BBSkipRule adds no data member and prints no destructor line: for the engine, the
// registry and the destructor chain the class derives from Base. On BadBlockMgr the
// class's slot 42 is a declaration of its own (on a base that has one, it overrides it);
// a class derived from it inherits that slot, and the rule of the class that took it,
// unless it overrides the slot.
#pragma once

#include "BadBlockMgr.h"

// What tells one scheme's skip rule from another's.
struct BB_SKIP_RULE {
  const char* file;   // source file that the translation's error 40 names
  bool every_socket;  // a block beyond the device raises on every socket (true), or only on
                      // sockets still active (false: an inactive socket keeps the value)
  u32 start = 0;      // start block with which slot 1 translates
};

template <class Derived, class Base = BadBlockMgr>
class BBSkipRule : public Base {
 public:
  using Base::Base;
  using Base::BlockNumTranslate;

  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override { BlockNumTranslate(blk, phys, Derived::kSkipRule.start); }
  /* 2 */ u32 NumBlocksProgGet() override { return this->SkipNumBlocks(); }
  /* 3 */ u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  /* 42 */ virtual void BlockNumTranslate(u32 blk, u32* phys, u32 start) {
    this->SkipTranslate(blk, phys, start, Derived::kSkipRule.every_socket, __LINE__, Derived::kSkipRule.file);
  }
};
