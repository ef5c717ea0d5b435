// The host software's programming interface, handed in with the connect signal. The
// operations stand in the host's slot order. Hardware addresses are u32 bus addresses;
// the algorithm reaches them through platform/hw.
#pragma once

#include "AlgorithmTypes.h"
#include "DevRecords.h"
#include "nandtypes.h"

enum SKT_STATE_E : int {
  SKT_STATE_ACTIVE = 1,
  SKT_STATE_OFF = 4,
};

enum BLOCK_OP_E : int {
  BLOCK_OP_ERASE = 0,
  BLOCK_OP_PROGRAM = 1,
};

constexpr u32 JOB_INFO_IMAGE_SIZE = 0x12;
constexpr u32 JOB_OPTION_BYTE_SWAP = 8;
constexpr int JOB_TYPE_PROGRAM = 1;

class ProgAPI {
 public:
  virtual ~ProgAPI() = default;
};

class FlashProgAPI : public ProgAPI {
 public:
  virtual void Supply1Set(u16 level, bool apply) = 0;
  virtual void Supply2Set(u16 level, bool apply) = 0;
  virtual void Supply3Set(u16 level, bool apply) = 0;
  virtual void PinSet(PIN_NAME_E pin, int level, int arg2, int arg3) = 0;
  virtual int SysEvtChk() = 0;
  virtual void PinModeSet(PIN_NAME_E pin, int mode, bool activeLow) = 0;
  virtual void DelayUS(u32 us) = 0;
  virtual void DelayMS(u32 ms) = 0;
  virtual u32 BaseAddrGet() = 0;
  virtual u32 GangSktBaseAddrGet() = 0;
  virtual u32 CompareValueAddrGet() = 0;
  virtual u32 CompareMaskAddrGet() = 0;
  virtual const char* JobInfoGet(u32 id) = 0;
  virtual bool JobOptionGet(u32 option) = 0;
  virtual u32 SingleSktBaseAddrGet() = 0;
  virtual void NandPinsSet(int kind, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) = 0;
  virtual bool SocketFailSet(AlgorithmTypes::DEV_OP_E op, u8 duts, u32 addr, u16 value) = 0;
  virtual bool BlockEnableGet(int op, u32 block) = 0;
  virtual void BlockEnableSet(int op, u32 block, bool enable) = 0;
  virtual void LegacyModeSet(int mode) = 0;
  virtual void* MemAlloc(u32 size) = 0;
  virtual void MemFree(void* block) = 0;
  virtual bool SFValueGet(const char* key, u32* value) = 0;
  virtual bool SFStringGet(const char* key, char** text) = 0;
  virtual void EvtLogPost(const char* text) = 0;
  virtual bool PinValidChk(PIN_NAME_E pin) = 0;
  [[noreturn]] virtual void ExceptionThrow(u32 code, u16 line, const char* file, const char* text) = 0;
  virtual void SocketStateSet(int state, int socket) = 0;
  virtual int SocketStateGet(int socket) = 0;
  virtual const u32* CurOpInfoGet() = 0;  // first word: DEV_OP_E
  virtual u32 WorkSpaceGet(void** space) = 0;
  virtual u32 ImageBufGet(u64 offset, u8** buf, u32 length) = 0;
  virtual void ReadPhaseSet(int phase) = 0;
  virtual u32 RegAddrGet(u32 id) = 0;
  virtual void BBScanStateSet(int state) = 0;
  virtual void PowerStateSet(bool up) = 0;
  virtual void BlockEnableCommit() = 0;
  virtual int JobTypeGet() = 0;
  virtual bool MassStorageCtrl(int mode, u64* unit, u64* position, u64* extra) = 0;
};
