// Device file: H9DA8WH4JJMMCR in FBGA137. 16-bit bus, pages of 2,048 + 64 words, 64 pages
// per block, 4,096 blocks. The records are read by the host as well as by the engine.
#include "lm_alg.h"
#include "stdnand.h"

// Socket adapter of this device; it is not one of the engine's known adapters.
constexpr u32 ADAPTER_H9DA8WH4JJMMCR_FBGA137 = 0xA137;

DEVPARMS _parms = {
    1,                               // host's
    ADAPTER_H9DA8WH4JJMMCR_FBGA137,  // adapter_num
    25600,                           // host's
    0x00AD,                          // maker_id
    0x00B3,                          // device_id
    16,                              // data_width
    0,
    0x21000000,  // dev_size: 4096 blocks x 64 pages x 2112 words
    4096,        // num_sectors
    130,         // num_pins
    180,         // vcc1
    800,         // vcc2
    175,         // vcc3
    0,           // host's
    3000,        // erase_timeout (polls)
    500,         // prog_timeout (polls)
    3,           // host's
    0x8000,      // bb_mark_override
    1,           // read_options: two-cycle page read
    0,           // cmd_options
    0,           // dev_options
    {0, 0, 0, 0, 0},
};

namespace {
constexpr u32 PIN_CONTROL = 1;
constexpr u32 PIN_DATA = 4;
constexpr DEVPINS EMPTY_PIN = {PIN_EMPTY, 0};
}  // namespace

DEVPINS _pins[130] = {
    {PIN_BB, PIN_CONTROL}, {PIN_BD, PIN_CONTROL}, {PIN_08, PIN_CONTROL}, {PIN_06, PIN_CONTROL},
    {PIN_0C, PIN_CONTROL}, {PIN_BC, PIN_CONTROL}, {PIN_0F, PIN_CONTROL},
    {PIN_20, PIN_DATA},    {PIN_21, PIN_DATA},    {PIN_22, PIN_DATA},    {PIN_23, PIN_DATA},
    {PIN_24, PIN_DATA},    {PIN_25, PIN_DATA},    {PIN_26, PIN_DATA},    {PIN_27, PIN_DATA},
    {PIN_60, PIN_DATA},    {PIN_61, PIN_DATA},    {PIN_62, PIN_DATA},    {PIN_63, PIN_DATA},
    {PIN_64, PIN_DATA},    {PIN_65, PIN_DATA},    {PIN_66, PIN_DATA},    {PIN_67, PIN_DATA},
    {PIN_01, 10},          {PIN_01, 10},          {PIN_03, 11},          {PIN_03, 11},
    // 103 empty entries
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
    EMPTY_PIN, EMPTY_PIN, EMPTY_PIN,
};

// The first and the last block of the device, in bus words (64 pages of 2,112 words).
DEVSECTORS _sects[2] = {
    {0x00000000, 0x00020FFF},
    {0x20FDF000, 0x20FFFFFF},
};

StdNandParamsPins alg_params = {
    4096,     // dev_blocks
    4096,     // img_blocks
    64,       // pages_per_blk
    80,       // blk_bad_max
    2048,     // main_words
    64,       // spare_words
    3,        // ale_style
    300,      // read_timeout (polls)
    500,      // reset_timeout (polls)
    PIN_06,   // pin_we
    PIN_BB,   // pin_oe
    PIN_BC,   // pin_ale
    PIN_BD,   // pin_cle
    PIN_08,   // pin_ce
    PIN_NONE, // pin_se
    nullptr,  // scheme_key
    0,        // blk_offset
    0,        // option0
    0,        // sm_wait_states
    0,        // option2
    0,        // option3
};

ZPAlgorithm* AlgoCreate() {
  StdNand* obj = StdNand::CreateObj(&_parms, _pins, _sects, &alg_params, 0, 0, 0, 0, 0, false);
  if (obj == nullptr) return nullptr;
  return obj;
}
