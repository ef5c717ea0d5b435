// Programmer-hardware helper: board registers, the FPGA chip select's wait states, the
// socket masks and fail status, the static pool and the routes to the host.
#include "LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "SFKeys.h"
#include "rtos.h"

namespace {

const char* const kFile = "LM_Phapi";

// Host register ids of the FPGA.
constexpr u32 REG_MODE = 5;
constexpr u32 REG_SOCKET = 6;
constexpr u32 REG_PIN_DRIVE = 8;
constexpr u32 REG_FPGA_VERSION = 12;
constexpr u32 REG_STROBE_SELECT = 21;
constexpr u32 REG_NAND_OPTION = 26;

// REG_SOCKET: bits 12-15 active DUTs (bit 12 + i = DUT i + 1), bits 8-9 the DUT read in
// single-socket mode minus 1, 0x800 hardware byte swap.
constexpr u16 SOCKET_ACTIVE_MASK = 0xF000;
constexpr int SOCKET_ACTIVE_SHIFT = 12;
constexpr u16 SOCKET_READ_DUT_MASK = 0x0300;
constexpr int SOCKET_READ_DUT_SHIFT = 8;
constexpr u16 SOCKET_BYTE_SWAP = 0x0800;
// REG_MODE
constexpr u16 MODE_SINGLE_SOCKET = 0x0200;
constexpr u16 MODE_GNG_WS = 0x0080;
// REG_NAND_OPTION
constexpr u16 NAND_OPT_LEGACY = 0x0010;
constexpr u16 NAND_OPT_ADDR_SHIFT = 0x0002;
constexpr u16 NAND_OPT_ADDR_SHIFT32 = 0x0400;
// Scope register
constexpr u16 SCOPE_PIN = 0x0080;

// Processor memory controller: internal memory map base in special register 638, base and
// option registers of chip selects 0 and 3; the FPGA's window.
constexpr u32 SPR_IMMR = 638;
constexpr u32 MC_BR0 = 0x100;
constexpr u32 MC_OR0 = 0x104;
constexpr u32 MC_BR3 = 0x118;
constexpr u32 MC_OR3 = 0x11C;
constexpr u32 FPGA_WINDOW_FIRST = 0xFA400000;
constexpr u32 FPGA_WINDOW_LAST = 0xFA4FFFFF;
constexpr u32 OR_WS_MASK = 0x00F0;  // wait states in bits 4-7
constexpr int OR_WS_SHIFT = 4;
constexpr u32 OR_PATCH_BIT = 0x8000;

// Static pool, used as a stack. Entry k of the element table is the start of block k and
// entry k + 1 its end.
constexpr std::size_t POOL_ALIGN = 8;
alignas(16) u8 PsHeapBuff[LM_PHAPI_POOL_SIZE];
u8* pPsElements[LM_PHAPI_POOL_MAX_BLOCKS + 1];
u32 pPSCurPtrNum = 0;

constexpr int MAX_INIT_CALLBACKS = 10;
void (*InitializeCallBacks[MAX_INIT_CALLBACKS])();
int nNumInitCB = 0;

struct MallocInfo {
  void* p;
  int line;
  char file[100];
};
std::vector<MallocInfo> g_malloc_info;

// Runs Initialize once a host is known; the free functions need the registers.
bool EnsureInitialized() {
  if (!LM_Phapi::m_initialized && LM_Phapi::m_flashapi_p != nullptr) LM_Phapi::Initialize();
  return LM_Phapi::m_initialized;
}

hw::Reg32 McReg(u32 offset) { return hw::Reg32((hw::spr_read(SPR_IMMR) & 0xFFFF0000u) + offset); }

}  // namespace

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;

LM_Phapi theLM_Phapi;

void LM_Phapi::LMRegisterAPI(FlashProgAPI* p) {
  if (p == nullptr) return;
  m_flashapi_p = p;
  if (!m_initialized) Initialize();
}

void LM_Phapi::Initialize() {
  FlashProgAPI* api = m_flashapi_p;
  if (api == nullptr) return;
  LM_Phapi& me = theLM_Phapi;

  me.m_socket_reg_p = hw::Reg16(api->RegAddrGet(REG_SOCKET));
  me.m_mode_reg_p = hw::Reg16(api->RegAddrGet(REG_MODE));
  me.m_nand_opt_reg_p = hw::Reg16(api->RegAddrGet(REG_NAND_OPTION));
  me.m_fpga_ver_reg_p = hw::Reg32(api->RegAddrGet(REG_FPGA_VERSION));
  me.m_scope_reg_p = hw::Reg16((me.m_socket_reg_p.address() & 0xFFFF0000u) + 0xC);
  me.m_single_skt_base = api->SingleSktBaseAddrGet();
  me.m_gang_skt_base = api->GangSktBaseAddrGet();
  me.m_cmp_value_reg_p = hw::Reg16(api->CompareValueAddrGet());
  me.m_cmp_mask_reg_p = hw::Reg16(api->CompareMaskAddrGet());
  me.m_reg8_addr = api->RegAddrGet(REG_PIN_DRIVE);
  me.m_reg21_addr = api->RegAddrGet(REG_STROBE_SELECT);

  const u32 br3 = McReg(MC_BR3).read();
  const u32 br0 = McReg(MC_BR0).read();
  if (br3 >= FPGA_WINDOW_FIRST && br3 <= FPGA_WINDOW_LAST) {
    me.m_board_type = 1;
    me.m_default_ws = static_cast<int>((McReg(MC_OR3).read() & OR_WS_MASK) >> OR_WS_SHIFT);
  } else if (br0 >= FPGA_WINDOW_FIRST && br0 <= FPGA_WINDOW_LAST) {
    me.m_board_type = 2;
    me.m_default_ws = static_cast<int>((McReg(MC_OR0).read() & OR_WS_MASK) >> OR_WS_SHIFT);
  } else {
    me.m_board_type = 0;
    ExceptionThrow(37, __LINE__, kFile, "unable to determine Controller Board type");
  }

  u32 value = 0;
  if (api->SFValueGet(kSFKeyDebugInEvtLog, &value)) me.m_debug_to_evtlog = value != 0;

  SocketFailStatusClear();
  m_initialized = true;

  for (int i = 0; i < nNumInitCB; ++i) {
    rtos::dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
    InitializeCallBacks[i]();
  }
}

void LM_Phapi::InitCallbackSet(void (*cb)()) {
  if (nNumInitCB >= MAX_INIT_CALLBACKS) {
    rtos::dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
    return;
  }
  InitializeCallBacks[nNumInitCB++] = cb;
}

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* msg) {
  HostExceptionThrow(nullptr, code, line, file, msg);
}

void LM_Phapi::HostExceptionThrow(FlashProgAPI* api, u32 code, u16 line, const char* file, const char* msg) {
  if (api == nullptr) api = m_flashapi_p;
  if (api != nullptr) api->ExceptionThrow(code, line, file, msg);
  if (msg != nullptr)
    rtos::dbgprintf("Error at %s line %d: %s\n", file, line, msg);
  else
    rtos::dbgprintf("Error at %s line %d\n", file, line);
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* msg) {
  EnsureInitialized();
  LM_Phapi::ExceptionThrow(code, line, file, msg);
}

// ---- Static pool ----

void* LM_Phapi::AlignedBufGet(u32 size) {
  if (pPSCurPtrNum == 0) pPsElements[0] = PsHeapBuff;
  if (pPSCurPtrNum >= LM_PHAPI_POOL_MAX_BLOCKS) {
    ExceptionThrow(31, __LINE__, kFile, "too many elements allocated");
    return nullptr;  // only reached while no host is registered
  }
  if (size == 0) size = 1;
  u8* const start = pPsElements[pPSCurPtrNum];
  const std::size_t used = static_cast<std::size_t>(start - PsHeapBuff);
  const std::size_t rounded = (static_cast<std::size_t>(size) + POOL_ALIGN - 1) / POOL_ALIGN * POOL_ALIGN;
  if (rounded > LM_PHAPI_POOL_SIZE - used) {
    char text[64];
    std::snprintf(text, sizeof text, "unable to alloc %d bytes", static_cast<int>(size));
    ExceptionThrow(31, __LINE__, kFile, text);
    return nullptr;
  }
  pPsElements[pPSCurPtrNum + 1] = start + rounded;
  ++pPSCurPtrNum;
  return start;
}

// Gives back the most recent block whatever p is: the engine's destructor gives back the
// FPGA driver's block and the scheme's in the order they were taken, which frees both.
void LM_Phapi::AlignedBufFree(void* p) {
  if (pPSCurPtrNum == 0) return;
  --pPSCurPtrNum;
}

u32 LM_Phapi::PoolBlocksInUse() { return pPSCurPtrNum; }

std::size_t LM_Phapi::PoolBytesInUse() {
  return pPSCurPtrNum == 0 ? 0 : static_cast<std::size_t>(pPsElements[pPSCurPtrNum] - PsHeapBuff);
}

// ---- Sockets ----

u16 LM_Phapi::ActiveDUTMaskGet() {
  return static_cast<u16>((theLM_Phapi.m_socket_reg_p.read() & SOCKET_ACTIVE_MASK) >> SOCKET_ACTIVE_SHIFT);
}

u16 LM_Phapi::ActiveSocketMaskGet() {
  const u16 duts = ActiveDUTMaskGet();
  u16 sockets = 0;
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (duts & (1u << i)) sockets |= static_cast<u16>(1u << (MAX_SOCKET_NUM - 1 - i));
  return sockets;
}

bool LM_Phapi::ActiveReadDUTGet(u16* dut) {
  *dut = static_cast<u16>(((theLM_Phapi.m_socket_reg_p.read() & SOCKET_READ_DUT_MASK) >> SOCKET_READ_DUT_SHIFT) + 1);
  return (theLM_Phapi.m_mode_reg_p.read() & MODE_SINGLE_SOCKET) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket) {
  u16 dut = 0;
  const bool single = ActiveReadDUTGet(&dut);
  *socket = static_cast<u16>(5 - dut);
  return single;
}

void LM_Phapi::SetGangSktMode(u16 mask) {
  if (mask > 15) {
    ExceptionThrow(39, __LINE__, kFile, nullptr);
    return;
  }
  theLM_Phapi.m_mode_reg_p.clear_bits(MODE_SINGLE_SOCKET);
  const hw::Reg16& sock = theLM_Phapi.m_socket_reg_p;
  sock.write(static_cast<u16>((sock.read() & 0x0FFF) | (mask << SOCKET_ACTIVE_SHIFT)));
}

void LM_Phapi::SetSingleSktMode(u16 dut) {
  if (dut > 4) {
    ExceptionThrow(39, __LINE__, kFile, nullptr);
    return;
  }
  theLM_Phapi.m_mode_reg_p.set_bits(MODE_SINGLE_SOCKET);
  const hw::Reg16& sock = theLM_Phapi.m_socket_reg_p;
  u16 value = static_cast<u16>(sock.read() & ~(SOCKET_READ_DUT_MASK | SOCKET_ACTIVE_MASK));
  if (dut >= 1)
    value |= static_cast<u16>(((dut - 1) << SOCKET_READ_DUT_SHIFT) | (1u << (SOCKET_ACTIVE_SHIFT + dut - 1)));
  sock.write(value);
}

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address) {
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (dutMask & (1u << i)) theLM_Phapi.m_fail_status[i] = {op, address};
}

void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address) {
  if (dut < 0) {
    ExceptionThrow(32, __LINE__, kFile, "assert failed: nDUT>=0");
    return;
  }
  if (dut >= MAX_SOCKET_NUM) {
    ExceptionThrow(32, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
    return;
  }
  op = theLM_Phapi.m_fail_status[dut].op;
  address = theLM_Phapi.m_fail_status[dut].address;
}

void LM_Phapi::SocketFailStatusClear() {
  for (FailStatus& f : theLM_Phapi.m_fail_status) f = {AlgorithmTypes::DEV_OP_NONE, 0};
}

// ---- FPGA and board registers ----

void LM_Phapi::SetFPGAAccessWS(int ws) {
  LM_Phapi& me = theLM_Phapi;
  if (me.m_board_type == 0) {
    ExceptionThrow(37, __LINE__, kFile, "unknown Controller Board type");
    return;
  }
  if (ws == -1) ws = me.m_default_ws;
  if (ws < 0 || ws > 15) {
    ExceptionThrow(39, __LINE__, kFile, nullptr);
    return;
  }
  const hw::Reg32 opt = McReg(me.m_board_type == 1 ? MC_OR3 : MC_OR0);
  u32 value = (opt.read() & ~OR_WS_MASK) | (static_cast<u32>(ws) << OR_WS_SHIFT);
  if (me.m_board_type == 1 && (value & OR_PATCH_BIT)) {
    rtos::dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
    value &= ~OR_PATCH_BIT;
  }
  opt.write(value);
}

void LM_Phapi::SetNandLegacyMode(bool on) {
  if (on)
    theLM_Phapi.m_nand_opt_reg_p.set_bits(NAND_OPT_LEGACY);
  else
    theLM_Phapi.m_nand_opt_reg_p.clear_bits(NAND_OPT_LEGACY);
}

void LM_Phapi::EnableHWByteSwap(bool on) {
  if (on)
    theLM_Phapi.m_socket_reg_p.set_bits(SOCKET_BYTE_SWAP);
  else
    theLM_Phapi.m_socket_reg_p.clear_bits(SOCKET_BYTE_SWAP);
}

void LM_Phapi::EnableAddressShift(bool on) {
  const bool swap = (theLM_Phapi.m_socket_reg_p.read() & SOCKET_BYTE_SWAP) != 0;
  if (on == swap)
    theLM_Phapi.m_nand_opt_reg_p.set_bits(NAND_OPT_ADDR_SHIFT);
  else
    theLM_Phapi.m_nand_opt_reg_p.clear_bits(NAND_OPT_ADDR_SHIFT);
}

void LM_Phapi::Set32BitAddressShift(int n) {
  const hw::Reg16& opt = theLM_Phapi.m_nand_opt_reg_p;
  u16 value = static_cast<u16>(opt.read() & ~(NAND_OPT_ADDR_SHIFT32 | NAND_OPT_ADDR_SHIFT));
  if (n == 1) value |= NAND_OPT_ADDR_SHIFT32;
  if (n == 0) value |= NAND_OPT_ADDR_SHIFT;
  opt.write(value);
}

void LM_Phapi::SetGNGWSBit(bool on) {
  if (on)
    theLM_Phapi.m_mode_reg_p.set_bits(MODE_GNG_WS);
  else
    theLM_Phapi.m_mode_reg_p.clear_bits(MODE_GNG_WS);
}

void LM_Phapi::ScopePinSet(bool on) {
  if (on)
    theLM_Phapi.m_scope_reg_p.set_bits(SCOPE_PIN);
  else
    theLM_Phapi.m_scope_reg_p.clear_bits(SCOPE_PIN);
}

u16 LM_Phapi::FPGAVerGet() { return static_cast<u16>(theLM_Phapi.m_fpga_ver_reg_p.read()); }
u32 LM_Phapi::SingleSktBaseAddrGet() { return theLM_Phapi.m_single_skt_base; }
u32 LM_Phapi::GangSktBaseAddrGet() { return theLM_Phapi.m_gang_skt_base; }

u32 LM_Phapi::ClockMS() {
  // clock() counts microseconds and wraps at 2^32; each wrap adds 2^32 / 1000 ms.
  static u32 last_clock = 0;
  static u32 wrap_offset = 0;
  const u32 now = rtos::clock();
  if (now < last_clock) wrap_offset += 4294967u;
  last_clock = now;
  return now / 1000u + wrap_offset;
}

// ---- Free functions ----

u16 ActiveDUTMaskGet() { return EnsureInitialized() ? LM_Phapi::ActiveDUTMaskGet() : 0; }
u16 ActiveSocketMaskGet() { return EnsureInitialized() ? LM_Phapi::ActiveSocketMaskGet() : 0; }

void ScopePinSet(bool on) {
  if (EnsureInitialized()) LM_Phapi::ScopePinSet(on);
}

u32 SingleSktBaseAddrGet() { return LM_Phapi::SingleSktBaseAddrGet(); }
u32 GangSktBaseAddrGet() { return LM_Phapi::GangSktBaseAddrGet(); }

int SysEvtChk() {
  EnsureInitialized();
  return LM_Phapi::m_flashapi_p != nullptr ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

namespace {

constexpr std::size_t EVTLOG_PIECE = 85;

void PostLine(char* line) {
  FlashProgAPI* api = LM_Phapi::m_flashapi_p;
  std::size_t left = std::strlen(line);
  char piece[EVTLOG_PIECE + 1];
  while (left > EVTLOG_PIECE) {
    std::memcpy(piece, line, EVTLOG_PIECE);
    piece[EVTLOG_PIECE] = '\0';
    if (api != nullptr)
      api->EvtLogPost(piece);
    else
      rtos::dbgprintf("%s\n", piece);
    line += EVTLOG_PIECE;
    left -= EVTLOG_PIECE;
  }
  if (api != nullptr)
    api->EvtLogPost(line);
  else
    rtos::dbgprintf("%s\n", line);
}

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

void Post2EvtLog(const char* text) {
  if (text == nullptr) return;
  const std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(rtos::heap_alloc(length + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, text, length + 1);

  char* line = copy;
  while (*line != '\0') {
    char* brk = std::strchr(line, '\n');
    if (brk == nullptr) brk = std::strchr(line, '\r');
    char* next;
    if (brk == nullptr) {
      next = line + std::strlen(line);
    } else {
      // The whole run of line feeds and carriage returns around the break ends the line.
      char* run_start = brk;
      while (run_start > line && IsLineBreak(run_start[-1])) --run_start;
      next = brk;
      while (IsLineBreak(*next)) *next++ = '\0';
      *run_start = '\0';
    }
    if (*line != '\0') PostLine(line);
    line = next;
  }
  rtos::heap_free(copy);
}

int fc_printf(const char* format, ...) {
  static char buffer[1000];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (LM_Phapi::m_initialized && theLM_Phapi.m_debug_to_evtlog)
    Post2EvtLog(buffer);
  else
    rtos::dbgprintf("%s", buffer);
  return static_cast<int>(std::strlen(buffer));
}

void AddMallocInfo(void* p, int line, const char* file) {
  MallocInfo info{p, line, {}};
  std::snprintf(info.file, sizeof info.file, "%s", file != nullptr ? file : "");
  g_malloc_info.push_back(info);
}

void RemoveMallocInfo(void* p) {
  for (auto it = g_malloc_info.begin(); it != g_malloc_info.end(); ++it) {
    if (it->p == p) {
      g_malloc_info.erase(it);
      return;
    }
  }
}

void DumpMallocInfo() {
  rtos::dbgprintf("DumpMallocInfo:\n");
  for (const MallocInfo& info : g_malloc_info)
    rtos::dbgprintf("MALLOC: p=0x%lX, %s line %d\n", reinterpret_cast<unsigned long>(info.p), info.file, info.line);
}
