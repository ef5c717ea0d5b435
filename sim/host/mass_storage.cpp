// The host's mass-storage unit over the job's image, and its positioning modes.
#include "mass_storage.h"

namespace sim {
namespace {

constexpr int mode_state = 1;
constexpr int mode_end_of_run = 2;
constexpr int mode_seek = 3;
constexpr u64 the_unit = 1;

}  // namespace

MassStorage::MassStorage(const Image& image, u64 extent, Fpga& fpga) : image_(image), extent_(extent), fpga_(fpga) {
  fpga_.attach_stream([this](u64 offset, u8* out, u32 n) { image_.copy(offset, out, n); });
}

MassStorage::~MassStorage() { fpga_.attach_stream(nullptr); }

bool MassStorage::control(int mode, u64* unit, u64* position, u64* extra) {
  calls_.push_back({mode, unit ? *unit : 0, position ? *position : 0, extra ? *extra : 0});
  fpga_.sync();
  switch (mode) {
    case mode_state: {
      // The stream stands where the last positioning or load left it; its prefetch is put
      // back into the ring when a load took the stream on or the CPU wrote over it.
      const u64 at = fpga_.stream_position();
      if (!fpga_.stream_prefetch_intact()) fpga_.stream_prefetch(at);
      if (unit) *unit = the_unit;
      if (position) *position = at;
      if (extra) *extra = 0;
      return true;
    }
    case mode_seek:
      if (unit == nullptr || position == nullptr || *unit != the_unit || *position > extent_) return false;
      ++seeks_;
      fpga_.stream_prefetch(*position);
      return true;
    case mode_end_of_run:
      // The position the algorithm passes is its run's start plus the pages it loaded; the
      // loader itself knows where the stream stands (the run's prefetch counted too).
      if (unit == nullptr || *unit != the_unit) return false;
      fpga_.stream_prefetch(fpga_.stream_next());
      return true;
    default:
      return false;
  }
}

}  // namespace sim
