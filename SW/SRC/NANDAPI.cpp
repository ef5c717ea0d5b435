// NAND-controller FPGA driver: creation in the static pool, bring-up (register locations,
// recognition of the FPGA kind, register and page-memory self-tests), defaults and their
// restoration. Pins and CPU-driven bus cycles are in NANDAPI_Bus.cpp, the page state
// machine in NANDAPI_SM.cpp.
#include "NANDAPI.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "LM_Phapi.h"
#include "rtos.h"

namespace {

// Passed with each error that Raise and RaiseHost report, together with the line number.
const char kFile[] = "NANDAPI";

// Register ids of the host's register table.
constexpr u32 REG_ID_DUT1_ADDR = 0;
// The ids are given to RegAddrGet, which returns the bus address. Per-socket registers have
// consecutive ids, so socket i is found at the first id plus i.
constexpr u32 REG_ID_NAND_CTRL = 4;
constexpr u32 REG_ID_MODE = 5;
constexpr u32 REG_ID_DUT_SPECIFIC = 7;
constexpr u32 REG_ID_PIN_DRIVE = 8;
constexpr u32 REG_ID_PIN_CTRL = 9;
constexpr u32 REG_ID_FPGA_VERSION = 12;
constexpr u32 REG_ID_DUT1_DATA = 13;
constexpr u32 REG_ID_STROBE_SELECT = 21;
constexpr u32 REG_ID_NAND_OPTION = 26;

// Patterns of the register self-test. Module-wide: every pass adds 1 to each word and the
// table keeps its values for the life of the module, so each bring-up tests new values.
u16 g_reg_test_patterns[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                               0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// Word j of the pattern buffer starts as seed j % 8, so word 10 starts as 0xFFFFFFFF.
constexpr u32 kBramPatternSeed[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                     0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
// 2,048 words of 4 bytes are 0x2000 bytes, exactly the distance from FPGA_BRAM_OFS to
// FPGA_BRAM2_OFS. A larger count would run from page buffer 0 into the address sets.
constexpr u32 kBramTestWords = 2048;     // words of each page buffer under test
// Two page buffers' worth: the first 2,048 words go to buffer 0, the rest to buffer 1.
constexpr u32 kBramPatternWords = 4096;  // words of the pattern buffer
// 4,608 words of 4 bytes are 0x4800 bytes, which is VL_PAGE_RAM_SIZE; keep the two in step.
constexpr u32 kVlBramTestWords = 4608;   // the whole streaming page memory

bool IsAcceleratedVersion(u16 v) { return v == FPGA_VERSION_ACCEL_F110 || v == FPGA_VERSION_ACCEL; }

}  // namespace

// ---- Creation ----

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
  static_assert(alignof(NANDHardwareAPI) <= 8, "pool blocks are 8-byte aligned");
  void* storage = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
  // Null only when the pool error could not be raised (no host registered yet).
  if (storage == nullptr) return nullptr;
  // The class's own placement form of operator new hands the block back unchanged. The new object
  // knows no host and no register until Initialize is called.
  return new (storage) NANDHardwareAPI();
}

// Counterpart of CreateObj. The destructor has to run first, because it still reads the members to
// restore the hardware; the object must not be used afterwards.
void NANDHardwareAPI::DeleteObj() {
  this->~NANDHardwareAPI();
  LM_Phapi::AlignedBufFree(this);
}

NANDHardwareAPI::NANDHardwareAPI() = default;

NANDHardwareAPI::~NANDHardwareAPI() {
  // A destructor must not throw: an error raised while the defaults are restored (the
  // board gone wrong, a host refusing a call) is printed and the destruction goes on.
  try {
    RestoreHWDefaults();
  } catch (const std::exception& e) {
    rtos::dbgprintf("NANDHardwareAPI: error while restoring hardware defaults: %s\n", e.what());
  } catch (...) {
    rtos::dbgprintf("NANDHardwareAPI: error while restoring hardware defaults\n");
  }
}

// ---- Errors ----

void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* message) {
  LM_Phapi::HostExceptionThrow(m_flashapi_p, code, line, file, message);
  // Without any host the error cannot unwind to one; the driver never runs like that.
  std::terminate();
}

// Reports through ExcErrorMsg before handing the error to the host, while RaiseHost goes to the
// host alone. It never returns, so callers must release what they hold and put registers back
// beforehand.
void NANDHardwareAPI::Raise(u32 code, u16 line, const char* message) {
  ExcErrorMsg(code, line, kFile, message);
  if (m_flashapi_p != nullptr) m_flashapi_p->ExceptionThrow(code, line, kFile, message);
  std::terminate();
}

void NANDHardwareAPI::RaiseHost(u32 code, u16 line, const char* message) {
  ExceptionThrow(code, line, kFile, message);
}

// ---- Bring-up ----

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool dutSpecificCE) {
  // Must succeed before any other hardware call. It takes the register locations from the host,
  // tells the FPGA kind by its version, then tests the accelerated kinds. It returns 0 when done
  // and 1 for a null host; bad hardware is raised as an error instead.
  m_bDUTSpecificCE = dutSpecificCE;
  // Stored even when null, since RestoreHWDefaults takes a null host as the sign that no register
  // location is known.
  m_flashapi_p = api;
  if (api == nullptr) return 1;

  m_SINGLE_DATA_REG = hw::Reg16(api->SingleSktBaseAddrGet());
  m_GANG_DATA_REG = hw::Reg16(api->GangSktBaseAddrGet());
  m_COMPARE_VALUE_REG = hw::Reg16(api->CompareValueAddrGet());
  m_NAND_CTRL_REG = hw::Reg32(api->RegAddrGet(REG_ID_NAND_CTRL));
  for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) m_DUT_ADDR_REG[i] = hw::Reg16(api->RegAddrGet(REG_ID_DUT1_ADDR + i));
  for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) m_DUT_DATA_REG[i] = hw::Reg16(api->RegAddrGet(REG_ID_DUT1_DATA + i));
  m_DUT_SPECIFIC_REG = hw::Reg16(api->RegAddrGet(REG_ID_DUT_SPECIFIC));
  m_NAND_OPTION_REG = hw::Reg16(api->RegAddrGet(REG_ID_NAND_OPTION));
  m_STROBE_SELECT_REG = hw::Reg16(api->RegAddrGet(REG_ID_STROBE_SELECT));
  m_PIN_DRIVE_REG = hw::Reg32(api->RegAddrGet(REG_ID_PIN_DRIVE));
  m_PIN_CTRL_REG = hw::Reg16(api->RegAddrGet(REG_ID_PIN_CTRL));
  m_MODE_REG = hw::Reg16(api->RegAddrGet(REG_ID_MODE));

  // The FPGA block base: REG_NAND_CTRL's address with its low 16 bits cleared.
  const u32 base = m_NAND_CTRL_REG.address() & 0xFFFF0000u;
  // With REG_NAND_CTRL at 0x12340010, for example, the base is 0x12340000 and page buffer 0 lies
  // at 0x12350000.
  m_FPGA_BRAM_p = hw::Mem32(base + FPGA_BRAM_OFS);
  m_FPGA_BRAM2_p = hw::Mem32(base + FPGA_BRAM2_OFS);
  m_FPGA_BRAM3_p = hw::Mem32(base + FPGA_BRAM3_OFS);
  m_SM_CTRL_REG = hw::Reg32(base + FPGA_SM_CTRL_OFS);
  m_SM_COUNT_REG = hw::Reg32(base + FPGA_SM_COUNT_OFS);
  m_SM_START_ADDR_REG = hw::Reg32(base + FPGA_SM_START_ADDR_OFS);
  m_SM_COMP_Q_REG = hw::Reg32(base + FPGA_SM_COMP_Q_OFS);
  m_SM_SWITCH_MASK0_REG = hw::Reg32(base + FPGA_SM_SWITCH_MASK0_OFS);
  m_SM_SWITCH_MASK1_REG = hw::Reg32(base + FPGA_SM_SWITCH_MASK1_OFS);
  m_SM_SWITCH_MASK2_REG = hw::Reg32(base + FPGA_SM_SWITCH_MASK2_OFS);
  m_PIN_OPTION_REG = hw::Reg32(base + FPGA_PIN_OPTION_OFS);
  m_SM_BITERR_REG = hw::Reg32(base + FPGA_SM_BITERR_OFS);
  m_EXT_PIN_REG = hw::Reg32(base + FPGA_EXT_PIN_OFS);
  m_SM_BUSYWAIT_REG = hw::Reg32(base + FPGA_SM_BUSYWAIT_OFS);
  m_SM_BUF2_START_REG = hw::Reg32(base + FPGA_SM_BUF2_START_OFS);
  m_MS_BRAM_ADDR_REG = hw::Reg32(base + FPGA_MS_BRAM_ADDR_OFS);
  // The loader's control and length registers have fixed addresses and do not move with the block
  // base.
  m_MS_CTRL_REG = hw::Reg32(FPGA_MS_CTRL_ADDR);
  m_MS_LENGTH_REG = hw::Reg32(FPGA_MS_LENGTH_ADDR);
  m_MS_LENGTH2_REG = hw::Reg32(FPGA_MS_LENGTH2_ADDR);

  const u32 version = hw::Reg32(api->RegAddrGet(REG_ID_FPGA_VERSION)).read();
  // The version is in the low 16 bits and the revision in the top 8: 0x0500F111 gives version
  // 0xF111, revision 5. Bits 16 to 23 are ignored.
  m_version = static_cast<u16>(version);
  m_revision = static_cast<u8>(version >> 24);
  char text[160];
  std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_version, m_revision);
  rtos::dbgprintf("%s", text);
  Post2EvtLog(text);

  // A zero top digit marks a standard FPGA. Of these, 0x0007 is refused and 0x0008 accepted.
  if ((m_version & 0xF000) == 0) {
    if (m_version < 8) {
      std::snprintf(text, sizeof text,
                    "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", m_version);
      Post2EvtLog(text);
      RaiseHost(553, __LINE__, "wrong FPGA version");
    }
    std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", m_version);
    Post2EvtLog(text);
  } else if (m_version == FPGA_VERSION_X16_TSOP) {
    std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", m_version);
    Post2EvtLog(text);
  } else if (IsAcceleratedVersion(m_version)) {
    std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", m_version, m_revision);
    Post2EvtLog(text);
    m_bSpeedUp = true;
    if (m_revision < 3) {
      std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_revision);
      rtos::dbgprintf("%s\n", text);
      // Dropped before the raise, so that a later RestoreHWDefaults leaves the state machine of a
      // refused FPGA alone.
      m_bSpeedUp = false;
      Raise(32, __LINE__, text);
    }
  } else if (m_version == FPGA_VERSION_VL) {
    // This kind numbers its revisions separately. With m_revision at 0, the checks for revision 4
    // (page buffer 1) and revision 5 (external pins) fail here, while IsVLSupported looks at
    // m_vl_revision.
    m_vl_revision = m_revision;
    m_revision = 0;
    std::snprintf(text, sizeof text, "Using Nand-VL FPGA (0x%X; revision %d)\n", m_version, m_vl_revision);
    Post2EvtLog(text);
    m_bSpeedUp = true;
    if (m_vl_revision < 2) {
      std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_vl_revision);
      rtos::dbgprintf("%s\n", text);
      m_bSpeedUp = false;
      Raise(32, __LINE__, text);
    }
    // Replaces the location set above for the other kinds. The second page starts 0x4800 / 2 =
    // 0x2400 bytes after the first, the largest page one half can hold.
    m_FPGA_BRAM_p = hw::Mem32(base + FPGA_VL_BRAM_OFS);
    m_FPGA_BRAM3_p = hw::Mem32(m_FPGA_BRAM_p.address() + VL_PAGE_RAM_SIZE / 2);
    if (m_FPGA_BRAM3_p.address() - m_FPGA_BRAM_p.address() != VL_PAGE_RAM_SIZE / 2)
      Raise(32, __LINE__, "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == VL_PAGE_RAM_SIZE/2");
  }
  // Any other version with bits 12 to 15 set passes silently, like a standard FPGA.

  if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
  LM_Phapi::SetFPGAAccessWS(-1);

  // Needs m_bSpeedUp and the revision settled above, since the memory test picks its buffers by
  // them. A failure raises, so the return below is reached only when the tests passed or did not
  // apply.
  if (m_bSpeedUp) FPGARegisterTest();
  return 0;
}

// Writes all seven registers before reading any back, so a write that also lands in a neighbouring
// register shows up as a mismatch. Run it only while no bus cycle depends on these registers, as
// their contents change until the end.
void NANDHardwareAPI::FPGARegisterTest() {
  rtos::dbgprintf("FPGARegisterTest\n");
  // The order fixes the reported code, which is the index plus 1: 1 is the compare value, 2 to 5
  // the socket address registers, 6 REG_DUT_SPECIFIC and 7 REG_PIN_CTRL.
  const hw::Reg16 regs[7] = {m_COMPARE_VALUE_REG, m_DUT_ADDR_REG[0], m_DUT_ADDR_REG[1], m_DUT_ADDR_REG[2],
                             m_DUT_ADDR_REG[3],   m_DUT_SPECIFIC_REG, m_PIN_CTRL_REG};
  u16 saved[7];
  for (int r = 0; r < 7; ++r) saved[r] = regs[r].read();

  int code = 0;
  for (int pass = 0; pass < 1000; ++pass) {
    for (int k = 0; k < 4; ++k) {
      // Shifting by k gives each register four neighbouring patterns per pass: on the very first
      // pass register 0 gets 0x1234, 0x0000, 0xFFFF and 0x5555. The highest index used is 3 + 6 =
      // 9, so another register or shift needs a check against the table size.
      for (int r = 0; r < 7; ++r) regs[r].write(g_reg_test_patterns[k + r]);
      for (int r = 0; r < 7; ++r) {
        u16 got = regs[r].read();
        u16 want = g_reg_test_patterns[k + r];
        // REG_PIN_CTRL holds only its low 8 bits.
        if (r == 6) {
          got &= 0xFF;
          want &= 0xFF;
        }
        // The loops run on after a mismatch, so the code names the last one found, not the first.
        if (got != want) code = r + 1;
      }
    }
    // The 16-bit words wrap, so 0xFFFF becomes 0x0000 after the first pass.
    for (u16& p : g_reg_test_patterns) ++p;
  }

  // Put back before the result is looked at, because Raise does not return.
  for (int r = 0; r < 7; ++r) regs[r].write(saved[r]);
  if (code != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
    Raise(32, __LINE__, text);
  }
  FPGATest_BRAM();
}

// Tests the page memories in two stages: values computed from the word index, then a pattern that
// changes from pass to pass. The first mismatch stops further checks, but clearing and freeing
// still take place before the error is raised. Earlier contents of the memories are lost.
void NANDHardwareAPI::FPGATest_BRAM() {
  rtos::dbgprintf("FPGATest_BRAM\n");
  const bool vl = m_version == FPGA_VERSION_VL;
  // Buffer 1 is tested only from revision 4 on, where it is a page buffer of its own.
  const bool buf1 = !vl && m_revision >= 4;
  // The streaming memory test copies 4,608 words: the buffer then holds that many, so
  // that nothing is read beyond it (the words past 4,096 keep the start pattern).
  const u32 pattern_words = vl ? kVlBramTestWords : kBramPatternWords;
  u32* pattern = static_cast<u32*>(m_flashapi_p->MemAlloc(pattern_words * 4));
  if (pattern == nullptr) Raise(553, __LINE__, "No enough memory for FPGATest_BRAM");
  for (u32 j = 0; j < pattern_words; ++j) pattern[j] = kBramPatternSeed[j % 8];

  int code = 0;
  for (u32 r = 0; r < 1000 && code == 0; ++r) {
    if (!vl) {
      // In round 3 word 5 holds 15. Round 0 is all zeros; in later rounds every word differs from
      // the others, so two indexes that reach the same cell are noticed.
      for (u32 j = 0; j < kBramTestWords; ++j) m_FPGA_BRAM_p.write(j, j * r);
      if (buf1)
        for (u32 j = 0; j < kBramTestWords; ++j) m_FPGA_BRAM3_p.write(j, j * (r + 1));
      for (u32 j = 0; j < kBramTestWords && code == 0; ++j)
        if (m_FPGA_BRAM_p.read(j) != j * r) code = 1;
      if (buf1)
        for (u32 j = 0; j < kBramTestWords && code == 0; ++j)
          if (m_FPGA_BRAM3_p.read(j) != j * (r + 1)) code = 2;
    } else {
      // A mismatch here gives code 2, which on the other kinds means buffer 1, so a reported code
      // has to be read together with the FPGA version.
      for (u32 j = 0; j < kVlBramTestWords; ++j) m_FPGA_BRAM_p.write(j, j * r);
      for (u32 j = 0; j < kVlBramTestWords && code == 0; ++j)
        if (m_FPGA_BRAM_p.read(j) != j * r) code = 2;
    }
  }

  for (int pass = 0; pass < 100 && code == 0; ++pass) {
    if (!vl) {
      for (u32 j = 0; j < kBramTestWords; ++j) m_FPGA_BRAM_p.write(j, pattern[j]);
      // 16 words take in both address sets, which start at words 0 and 8.
      for (u32 j = 0; j < 16; ++j) m_FPGA_BRAM2_p.write(j, pattern[j]);
      if (buf1)
        for (u32 j = 0; j < kBramTestWords; ++j) m_FPGA_BRAM3_p.write(j, pattern[kBramTestWords + j]);
      // Everything is written before the first read, so a write to one memory that disturbs
      // another is caught. Codes 50, 51 and 52 stand for buffer 0, the address sets and buffer 1.
      for (u32 j = 0; j < kBramTestWords && code == 0; ++j)
        if (m_FPGA_BRAM_p.read(j) != pattern[j]) code = 50;
      for (u32 j = 0; j < 16 && code == 0; ++j)
        if (m_FPGA_BRAM2_p.read(j) != pattern[j]) code = 51;
      if (buf1)
        for (u32 j = 0; j < kBramTestWords && code == 0; ++j)
          if (m_FPGA_BRAM3_p.read(j) != pattern[kBramTestWords + j]) code = 52;
    } else {
      for (u32 j = 0; j < kVlBramTestWords; ++j) m_FPGA_BRAM_p.write(j, pattern[j]);
      for (u32 j = 0; j < kVlBramTestWords && code == 0; ++j)
        if (m_FPGA_BRAM_p.read(j) != pattern[j]) code = 3;
    }
    // The sums wrap at 32 bits. The seeds repeat every 8 words, so both halves of the pattern are
    // equal on the first pass; the random steps then make them drift apart.
    for (u32 j = 0; j < kBramPatternWords; ++j) pattern[j] += static_cast<u32>(std::rand());
  }

  // Runs after a failure too, so no test data stays behind in the page memories.
  const u32 clear_words = vl ? kVlBramTestWords : kBramTestWords;
  for (u32 j = 0; j < clear_words; ++j) m_FPGA_BRAM_p.write(j, 0);
  for (u32 j = 0; j < 16; ++j) m_FPGA_BRAM2_p.write(j, 0);
  if (buf1)
    for (u32 j = 0; j < kBramTestWords; ++j) m_FPGA_BRAM3_p.write(j, 0);

  // Must come before the raise below, which never returns and would leave the buffer allocated.
  m_flashapi_p->MemFree(pattern);
  if (code != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
    Raise(32, __LINE__, text);
  }
}

// Zeroes the state machine's set-up registers and proves it by reading them back; any that is not
// 0 raises error 32. Initialize must have located the registers.
void NANDHardwareAPI::SetFPGADefaults() {
  m_SM_COUNT_REG.write(0);
  m_SM_START_ADDR_REG.write(0);
  m_SM_SWITCH_MASK0_REG.write(0);
  m_SM_SWITCH_MASK1_REG.write(0);
  m_SM_SWITCH_MASK2_REG.write(0);
  m_SM_START_ADDR_REG.write(0);
  m_PIN_OPTION_REG.write(0);
  SM_Clear();
  // ExtPinEnable raises an error on an FPGA without external pins, hence the check.
  if (IsDUTSpecificCESupported()) ExtPinEnable(false);
  const hw::Reg32 check[7] = {m_SM_COUNT_REG,       m_SM_START_ADDR_REG, m_SM_SWITCH_MASK0_REG,
                              m_SM_SWITCH_MASK2_REG, m_SM_SWITCH_MASK1_REG, m_PIN_OPTION_REG,
                              m_SM_START_ADDR_REG};
  for (const hw::Reg32& reg : check)
    if (reg.read() != 0) Raise(32, __LINE__, "SetFPGADefaults: Register reset fail");
}

void NANDHardwareAPI::RestoreHWDefaults() {
  // Never initialised: no register is known and nothing was changed.
  if (m_flashapi_p == nullptr) return;
  // Initialize can raise, for instance on a wrong version, before it reaches its own LM_Phapi
  // set-up; the destructor then arrives here with that still to do.
  if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
  LM_Phapi::SetNandLegacyMode(false);
  LM_Phapi::SetFPGAAccessWS(-1);
  m_flashapi_p->LegacyModeSet(0);
  // Bit 0x100 is the one InitPins sets for the fixed-pin mode.
  m_NAND_OPTION_REG.clear_bits(0x100);
  // The other kinds have no state machine to reset.
  if (m_bSpeedUp) {
    SM_ResetSwitchMask();
    SM_Clear();
  }
}
