// The device records: one row per geometry, named by bus width and main bytes per page.
#include "device_catalog.h"

namespace sim {
namespace {

// Factory mark positions (bb_mark_override): small-page devices mark spare byte 5, which is
// the engine's own default on an 8-bit bus; larger pages, and this build's 16-bit device,
// mark spare word 0.
constexpr u32 kMarkDefault = 0;
constexpr u32 kMarkWord0 = 0x8000;

constexpr DeviceRecord kRecords[] = {
    // name          bus  main  spare pages blocks ale read mark
    {"x16-4096",      16, 4096, 128,  64,   4096,  3,  1,  kMarkWord0},  // this build's device
    {"x16-4096-256",  16, 4096, 128,  64,   256,   3,  1,  kMarkWord0},  // the same, cut to 256 blocks
    {"x16-4096-512",  16, 4096, 128,  64,   512,   3,  1,  kMarkWord0},  // the same, cut to 512 blocks (128 MiB main)
    {"x8-512",         8,  512,  16,  32,   128,   0,  0,  kMarkDefault},
    {"x8-2048",        8, 2048,  64,  64,   128,   3,  1,  kMarkWord0},
    {"x16-512",       16,  512,  16,  32,   128,   0,  0,  kMarkWord0},
    {"x16-2048",      16, 2048,  64,  64,   128,   3,  1,  kMarkWord0},
    {"x8-512-1024",    8,  512,  16,  32,   1024,  0,  0,  kMarkDefault},  // small pages with a boot area of 1024 blocks
    {"x8-512-1100",    8,  512,  16,  32,   1100,  0,  0,  kMarkDefault},  // one whole zone of 1024 blocks and a partial one
    {"x8-2048-128p",   8, 2048,  64,  128,  128,   3,  1,  kMarkWord0},  // 128 pages a block
    {"x8-4096-224",    8, 4096, 224,  32,   128,   3,  1,  kMarkWord0},  // 4,096 + 224-byte pages
    {"x16-4096-224",  16, 4096, 224,  32,   128,   3,  1,  kMarkWord0},  // the same as 2048 + 112 words
    {"x8-2048-2048",   8, 2048,  64,  64,   2048,  3,  1,  kMarkWord0},  // large pages, 2048 blocks (MTK images with regions)
    {"x8-2048-1024",   8, 2048,  64,  64,   1024,  3,  1,  kMarkWord0},  // large pages, 1024 blocks (FlashFX volumes)
    {"x16-4096-128p", 16, 4096, 128,  128,  128,   3,  1,  kMarkWord0},  // this build's pages, 128 pages a block
    {"x16-2048-128p", 16, 2048,  64,  128,  128,   3,  1,  kMarkWord0},  // 128 pages a block on a 16-bit bus
};

}  // namespace

NandGeometry DeviceRecord::geometry() const {
  NandGeometry g;
  g.bus_width = bus_width;
  g.main_bytes = main_bytes;
  g.spare_bytes = spare_bytes;
  g.pages_per_block = pages_per_block;
  g.blocks = blocks;
  return g;
}

std::string DeviceRecord::summary() const {
  return std::to_string(bus_width) + "-bit, " + std::to_string(main_bytes) + " + " + std::to_string(spare_bytes) +
         " bytes a page, " + std::to_string(pages_per_block) + " pages a block, " + std::to_string(blocks) + " blocks";
}

u32 DeviceRecord::mark_byte() const {
  if (bb_mark_override & 0x8000u) return (bb_mark_override & 0x7FFFu) * word_bytes();
  return bus_width == 8 ? 5 : 0;
}

bool DeviceRecord::describes(const NandGeometry& g) const {
  return g.bus_width == bus_width && g.main_bytes == main_bytes && g.spare_bytes == spare_bytes &&
         g.pages_per_block == pages_per_block && g.blocks == blocks && g.dies == 1;
}

void DeviceRecord::apply(DEVPARMS& parms, StdNandParamsPins& params) const {
  parms.data_width = static_cast<u8>(bus_width);
  parms.dev_size = blocks * pages_per_block * (main_words() + spare_words());
  parms.read_options = read_options;
  parms.bb_mark_override = bb_mark_override;
  params.dev_blocks = blocks;
  params.img_blocks = blocks;
  params.pages_per_blk = pages_per_block;
  params.main_words = main_words();
  params.spare_words = spare_words();
  params.ale_style = ale_style;
}

std::span<const DeviceRecord> device_records() { return kRecords; }

const DeviceRecord& build_device_record() { return kRecords[0]; }

const DeviceRecord* find_device_record(std::string_view name) {
  for (const DeviceRecord& r : kRecords)
    if (name == r.name) return &r;
  return nullptr;
}

const DeviceRecord* device_record_for(const NandGeometry& g) {
  for (const DeviceRecord& r : kRecords)
    if (r.describes(g)) return &r;
  return nullptr;
}

}  // namespace sim
