// This build's device records, which tests make describe the board's device before the
// module creates its algorithm object (each test case runs in a process of its own, so the
// records start as the build's at every case).
#pragma once

#include "DevRecords.h"
#include "job.h"

extern DEVPARMS _parms;
extern StdNandParamsPins alg_params;

namespace sim::test {

// The records' device and image blocks.
inline void cut_device_records(u32 dev_blocks, u32 img_blocks) {
  alg_params.dev_blocks = dev_blocks;
  alg_params.img_blocks = img_blocks;
}

// The records cut to the job's block count; image_blocks: the records' image blocks (0:
// the whole device). Returns the job, for a rig's member initialiser.
inline const Job& cut_records(const Job& job, u32 image_blocks = 0) {
  cut_device_records(job.board.device.blocks, image_blocks != 0 ? image_blocks : job.board.device.blocks);
  return job;
}

// The records' bus width and page layout in bus words.
inline void set_record_page(u32 bus_width, u32 main_bytes, u32 spare_bytes) {
  const u32 word_bytes = bus_width / 8;
  _parms.data_width = static_cast<u8>(bus_width);
  alg_params.main_words = main_bytes / word_bytes;
  alg_params.spare_words = spare_bytes / word_bytes;
}

}  // namespace sim::test
