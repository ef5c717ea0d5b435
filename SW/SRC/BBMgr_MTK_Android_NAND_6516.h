// MTK Android Nand Writer 6516: the skip rule with a marker block on the device's last
// block (BBMtkWriter.h).
#pragma once

#include "BBMtkWriter.h"

class BBMgr_MTK6516 : public BBMtkWriter {
 public:
  BB_SCHEME_CLASS(BBMgr_MTK6516, BBMtkWriter);
  static constexpr BB_MTK_WRITER_RULE kWriterRule{"BBMgr_MTK_Android_NAND_6516", /*own_marker=*/true,
                                                  /*mark_pos_all_ones=*/24, "BBMgr_MTK6516::Initialize\n",
                                                  /*mark_trace=*/true};

 protected:
  const BB_MTK_WRITER_RULE& WriterRule() const override { return kWriterRule; }
};
