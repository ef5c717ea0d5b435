// Programmer-hardware helper: the board registers that carry the socket state, the FPGA
// chip select's wait states, the active sockets, each socket's last failure, the static
// pool for the few large objects and the routes to the host's error service and log.
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "hw.h"
#include "nandtypes.h"

class BadBlockMgr;

// Size of the static pool. It holds the engine object, the FPGA driver object and the
// largest scheme object at once, and the composite scheme with its two inner schemes.
constexpr std::size_t LM_PHAPI_POOL_SIZE = 65536;
constexpr int LM_PHAPI_POOL_MAX_BLOCKS = 13;

class LM_Phapi {
 public:
  struct FailStatus {
    AlgorithmTypes::DEV_OP_E op;
    u64 address;
  };

  static FlashProgAPI* m_flashapi_p;
  static bool m_initialized;
  static BadBlockMgr* m_BBMgr_p;

  int m_default_ws = 8;
  int m_board_type = 0;
  hw::Reg16 m_socket_reg_p;
  hw::Reg16 m_mode_reg_p;
  u32 m_reg8_addr = 0;
  u32 m_reg21_addr = 0;
  hw::Reg16 m_nand_opt_reg_p;
  hw::Reg32 m_fpga_ver_reg_p;
  hw::Reg16 m_scope_reg_p;
  u32 m_single_skt_base = 0;
  u32 m_gang_skt_base = 0;
  hw::Reg16 m_cmp_value_reg_p;
  hw::Reg16 m_cmp_mask_reg_p;
  bool m_debug_to_evtlog = false;
  FailStatus m_fail_status[MAX_SOCKET_NUM] = {};

  static void LMRegisterAPI(FlashProgAPI* p);
  static void Initialize();
  static void InitCallbackSet(void (*cb)());

  // Raises through the registered host; see HostExceptionThrow.
  static void ExceptionThrow(u32 code, u16 line, const char* file, const char* msg);
  // The one route of every error of the algorithm: raises through api, or through the
  // registered host when api is null, and then does not return. With no host at all the
  // error can only be printed on the debug channel ("Error at %s line %d: %s\n", or
  // "Error at %s line %d\n" without a message), and the call returns to its caller.
  static void HostExceptionThrow(FlashProgAPI* api, u32 code, u16 line, const char* file, const char* msg);

  // Static pool, used as a stack: blocks come back in the reverse order of their taking.
  static void* AlignedBufGet(u32 size);
  static void AlignedBufFree(void* p);
  // Pool usage, for checks that a module life gives every block back.
  static u32 PoolBlocksInUse();
  static std::size_t PoolBytesInUse();

  static u16 ActiveDUTMaskGet();
  static u16 ActiveSocketMaskGet();
  static bool ActiveReadDUTGet(u16* dut);
  static bool ActiveReadSocketGet(u16* socket);
  static void SetGangSktMode(u16 mask);
  static void SetSingleSktMode(u16 dut);

  static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address);
  static void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address);
  static void SocketFailStatusClear();

  static void SetFPGAAccessWS(int ws);
  static void SetNandLegacyMode(bool on);
  static void EnableHWByteSwap(bool on);
  static void EnableAddressShift(bool on);
  static void Set32BitAddressShift(int n);
  static void SetGNGWSBit(bool on);
  static void ScopePinSet(bool on);
  static u16 FPGAVerGet();
  static u32 SingleSktBaseAddrGet();
  static u32 GangSktBaseAddrGet();

  static u32 ClockMS();
};

extern LM_Phapi theLM_Phapi;

// Free functions of the helper.
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* msg);
u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
u32 SingleSktBaseAddrGet();
u32 GangSktBaseAddrGet();
int SysEvtChk();
void Post2EvtLog(const char* text);
int fc_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
