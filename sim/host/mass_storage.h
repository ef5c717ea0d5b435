// The host's mass storage as the streaming FPGA's loader reads it: unit 1 is the job's
// image as one byte stream (bytes beyond the image's end read 0xFF). MassStorageCtrl
// positions it for the algorithm:
//   mode 1 (state): unit 1 and the stream's position, its next 0x2000 bytes standing in
//          the ring (they are put there again when a load or the CPU has spoilt them);
//   mode 3 (seek):  the stream at the given position, its next 0x2000 bytes in the ring;
//   mode 2 (end of a run): the stream goes on where the run's loads left it, and its next
//          0x2000 bytes go into the ring for the next run.
// Each positioning fills the other half of the mass-storage double buffer.
#pragma once

#include <vector>

#include "fpga.h"
#include "image.h"
#include "nandtypes.h"

namespace sim {

// One MassStorageCtrl call as the algorithm made it (the values it passed in).
struct MassStorageCall {
  int mode;
  u64 unit;
  u64 position;
  u64 extra;
};

class MassStorage {
 public:
  // The stream covers extent bytes of the image (the image blocks of the job's requests);
  // the loader of fpga reads it from now on.
  MassStorage(const Image& image, u64 extent, Fpga& fpga);
  ~MassStorage();
  MassStorage(const MassStorage&) = delete;
  MassStorage& operator=(const MassStorage&) = delete;

  bool control(int mode, u64* unit, u64* position, u64* extra);
  const std::vector<MassStorageCall>& calls() const { return calls_; }
  u32 seeks() const { return seeks_; }

 private:
  const Image& image_;
  u64 extent_;
  Fpga& fpga_;
  std::vector<MassStorageCall> calls_;
  u32 seeks_ = 0;
};

}  // namespace sim
