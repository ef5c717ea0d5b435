// The device records a job may name: this build's device, the same cut to 256 blocks, and
// the small geometries that schemes are made for. Each entry says what the simulated dies
// are (geometry) and how the module's device records are patched to describe them
// (apply), so that the algorithm and the dies agree. The records are the module's own
// globals (the device file's); only code that links the algorithm hands them to apply.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "DevRecords.h"
#include "board_config.h"

namespace sim {

struct DeviceRecord {
  const char* name;  // as a job's `[device] record` names it
  u32 bus_width;          // 8 or 16
  u32 main_bytes;         // per page
  u32 spare_bytes;        // per page
  u32 pages_per_block;
  u32 blocks;
  // Address cycles and page read of the record: small pages (512 bytes) take one column
  // cycle and read without the 30 confirm (ale_style 0, read_options 0); larger pages
  // take two column cycles and the two-cycle read (ale_style 3, read_options 1).
  u32 ale_style;
  u32 read_options;
  // Where the device carries its factory bad-block mark, as DEVPARMS::bb_mark_override
  // gives it to the engine: bit 15 set, the low bits name the spare word; 0, the engine's
  // default (spare byte 5 on an 8-bit bus, word 0 on a 16-bit one).
  u32 bb_mark_override;

  u32 word_bytes() const { return bus_width / 8; }
  u32 main_words() const { return main_bytes / word_bytes(); }
  u32 spare_words() const { return spare_bytes / word_bytes(); }
  u32 page_bytes() const { return main_bytes + spare_bytes; }
  u32 device_pages() const { return pages_per_block * blocks; }
  // The spare byte of the mark (the first byte of its word on a 16-bit bus).
  u32 mark_byte() const;

  // The dies in the sockets: this build's device (its ID, pins and timing) in the record's
  // shape.
  NandGeometry geometry() const;
  // "16-bit, 4096 + 128 bytes a page, 64 pages a block, 4096 blocks"
  std::string summary() const;
  // Whether the dies of g are the ones this record describes (one die, same shape).
  bool describes(const NandGeometry& g) const;
  // Writes the record's geometry into the module's records: bus width, page layout in bus
  // words, pages per block, device and image blocks, device size, address style, read
  // options and the mark position. Every other field keeps its value; applying the build's entry leaves the
  // device file's records as they are.
  void apply(DEVPARMS& parms, StdNandParamsPins& params) const;
};

// Every entry, this build's device first.
std::span<const DeviceRecord> device_records();
// This build's device, which a job without a `[device]` table uses.
const DeviceRecord& build_device_record();
// nullptr when no entry has the name, or none describes g.
const DeviceRecord* find_device_record(std::string_view name);
const DeviceRecord* device_record_for(const NandGeometry& g);

}  // namespace sim
