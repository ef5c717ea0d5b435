// The MLC skip schemes: the skip rule (BBSkipRule) with some pages left without data, so
// that the engine programs and verifies nothing there. A page left out has all four
// pointers null in common mode, so every socket skips it; reading still stores every page
// (the framework's PageDataGetRead).
//
// A class takes the page data by deriving from BBMlcSkip<Class> and declaring either the
// pages of image block 0 it leaves out,
//
//   static constexpr u32 kPagesLeftOut[] = {2, 3, 4, 5, 126, 127};
//
// (pages the device does not have never occur), or a rule of its own, which hides the
// fixed-page rule:
//
//   bool PageLeftOut(u32 blk, u32 page, const u8* data);
#pragma once

#include <algorithm>
#include <iterator>

#include "BBSkipRule.h"

template <class Derived>
class BBMlcSkip : public BBSkipRule<Derived> {
 public:
  using BBSkipRule<Derived>::BBSkipRule;

  /* 6 */ void PageDataGet(u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode, u8** data,
                           ImagePageInfo& info) override {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = BadBlockMgr::DATA_MODE_COMMON;
    if (static_cast<Derived*>(this)->PageLeftOut(blk, page, data[0])) std::fill(data, data + MAX_SOCKET_NUM, nullptr);
  }

  // The fixed pages of image block 0.
  bool PageLeftOut(u32 blk, u32 page, const u8* data) {
    return blk == 0 && std::find(std::begin(Derived::kPagesLeftOut), std::end(Derived::kPagesLeftOut), page) !=
                           std::end(Derived::kPagesLeftOut);
  }
};

// The page set that schemes 138, 176 and 186 share: pages 4 to 9, 126 and 127.
inline constexpr u32 kMLC2PagesLeftOut[] = {4, 5, 6, 7, 8, 9, 126, 127};
