// Skip With ReedSolomonECC: the MTK Android writer's skip with its extra block, placed by
// the skip rule from the image; no marker block, no pages of its own (BBMtkWriter.h).
#pragma once

#include "BBMtkWriter.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMtkWriter {
 public:
  BB_SCHEME_CLASS(BBMgr_Skip_With_ReedSolomonECC, BBMtkWriter);
  // "BB: mark position" is kept but used by nothing.
  static constexpr BB_MTK_WRITER_RULE kWriterRule{"BBMgr_Skip_With_ReedSolomonECC", /*own_marker=*/false,
                                                  /*mark_pos_all_ones=*/0,
                                                  "BBMgr_Skip_With_Hamming_ECC::Initialize\n",
                                                  /*mark_trace=*/false};

 protected:
  const BB_MTK_WRITER_RULE& WriterRule() const override { return kWriterRule; }
};
