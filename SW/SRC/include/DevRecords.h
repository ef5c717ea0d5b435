// Device records and the host's request record. The records are native structs with their
// fields in the order the host lays them out; fields that only the host reads carry the
// byte offset in their name. Nothing relies on byte offsets or sizes of these structs.
#pragma once

#include "nandtypes.h"

// Programmer pin numbers. The enumeration has a fixed underlying type, so any pin number
// of the programmer can be held; the names below are the ones this system uses.
enum PIN_NAME_E : u32 {
  PIN_NONE = 0x00,
  PIN_01 = 0x01,
  PIN_03 = 0x03,
  PIN_06 = 0x06,
  PIN_08 = 0x08,
  PIN_0C = 0x0C,
  PIN_0F = 0x0F,
  PIN_EMPTY = 0x1F,
  PIN_20 = 0x20, PIN_21, PIN_22, PIN_23, PIN_24, PIN_25, PIN_26, PIN_27,
  PIN_60 = 0x60, PIN_61, PIN_62, PIN_63, PIN_64, PIN_65, PIN_66, PIN_67,
  PIN_B3 = 0xB3,
  PIN_BB = 0xBB,
  PIN_BC = 0xBC,
  PIN_BD = 0xBD,
};

enum PIN_LEVEL_E : u32 {
  PIN_LEVEL_LOW = 0,
  PIN_LEVEL_HIGH = 1,
};

// Device parameter record (read by the host as well).
struct DEVPARMS {
  u32 host_0;            // host's
  u32 adapter_num;       // socket-adapter number
  u16 host_8;            // host's
  u16 maker_id;          // expected maker ID
  u16 device_id;         // expected device ID; replaced by the selected die's ID
  u8 data_width;         // bus width in bits, 8 or 16
  u8 reserved_15;
  u32 dev_size;          // device size in bus words, spare areas included (host's)
  u32 num_sectors;
  u16 num_pins;          // entries of DEVPINS (host's)
  u16 vcc1;
  u16 vcc2;
  u16 vcc3;
  u32 host_32;
  u32 erase_timeout;     // busy-poll count after an erase
  u32 prog_timeout;      // busy-poll count after a page program
  u32 host_44;
  u32 bb_mark_override;  // bit 15 set: the low 15 bits give the bad-block mark offset
  u32 read_options;
  u32 cmd_options;
  u32 dev_options;
  u32 host_64[5];
};

// One pin of the device's pin table: kind 1 control line, 4 data line; empty {0x1F, 0}.
struct DEVPINS {
  u32 pin;
  u32 kind;
};

// One sector: first and last address in bus words.
struct DEVSECTORS {
  u32 first;
  u32 last;
};

// Sector groups of 64-bit devices; the list ends at the first entry with count or size 0.
struct DEVSECTORGROUPS {
  u32 start_hi;
  u32 start_lo;
  u32 sector_size;
  u32 sector_count;
};

// The 64-bit device record, kept for GetDevParms64; the engine does not read it.
struct DEVPARMS_64 {
  DEVPARMS base;
  u64 dev_size;
};

struct StdNandParams {
  u32 dev_blocks;
  u32 img_blocks;
  u32 pages_per_blk;
  u32 blk_bad_max;
  u32 main_words;
  u32 spare_words;
  u32 ale_style;
  u32 read_timeout;
  u32 reset_timeout;
};

struct StdNandParamsPins {
  u32 dev_blocks;
  u32 img_blocks;
  u32 pages_per_blk;
  u32 blk_bad_max;
  u32 main_words;
  u32 spare_words;
  u32 ale_style;
  u32 read_timeout;
  u32 reset_timeout;
  PIN_NAME_E pin_we;
  PIN_NAME_E pin_oe;
  PIN_NAME_E pin_ale;
  PIN_NAME_E pin_cle;
  PIN_NAME_E pin_ce;
  PIN_NAME_E pin_se;
  const char* scheme_key;
  u32 blk_offset;
  u8 option0;
  u8 sm_wait_states;  // wait-state code of the FPGA page state machine
  u8 option2;
  u8 option3;
};

struct NandDieInfo {
  u32 die_id;  // low 16 bits: the die's device ID
  PIN_NAME_E pin_ce;
  u32 first_blk;
  u32 last_blk;  // inclusive
};

struct NAND_OTP_Area {
  u32 sector;       // index into DEVSECTORS or DEVSECTORGROUPS
  u32 image_block;
  u32 page;
  u32 column;
};

struct NAND_OTP_Info {
  u32 num_areas;
  u8 entry_len;
  u8 entry_cmds[14];
  u8 flags;         // bit 0: exit command after read, verify, blank check; bit 1: program-end command
  u8 exit_cmd;
  u8 prog_end_cmd;
  const NAND_OTP_Area* areas;
};

// The host's request: one window of image data for a range of image blocks.
struct ImagePageInfo {
  u8* beg_data_p;       // first byte of the image window
  u8* end_data_p;       // last valid byte
  u32 data_offset_lo;   // image byte offset of beg_data_p, low word
  u32 start_blk;        // first image block
  u32 num_blks;         // number of image blocks
  u32 host_20;
  u32 host_24;
  u32 data_offset_hi;
  u32 data_source;      // 4 = mass storage the FPGA can stream
  u32 host_36;
  u32 stream_pos_hi;    // explicit stream position; all ones = use the data offset
  u32 stream_pos_lo;
};

constexpr u32 DATA_SOURCE_MASS_STORAGE = 4;
