// The generic NAND engine: the one algorithm object of the module. It lives in the static
// pool of LM_Phapi (CreateObj) and is destroyed by ZPAlgorithm::AlgorithmDestruct.
#pragma once

#include <cstddef>

#include "FlashAlg64.h"

class BadBlockMgr;
class NANDHardwareAPI;

class StdNand : public FlashAlg64 {
 public:
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params, bool use8BitBBMark);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, u32 availStart,
          u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize, bool use8BitBBMark);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
          u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize, bool use8BitBBMark);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
          NandDieInfo* dies, u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize,
          bool use8BitBBMark);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params, NAND_OTP_Info* otp,
          NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type, u64 availStart,
          u64 imageStart, u64 availEnd, u64 imageEnd, u64 availSize, bool use8BitBBMark);
  ~StdNand() override;

  // Each builds the object in the static pool with the matching constructor; null when
  // the pool cannot give the block.
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params,
                            bool use8BitBBMark);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize,
                            bool use8BitBBMark);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd,
                            u32 availSize, bool use8BitBBMark);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, u32 availStart, u32 imageStart, u32 availEnd,
                            u32 imageEnd, u32 availSize, bool use8BitBBMark);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                            AlgorithmTypes::ALGO_TYPE_E type, u64 availStart, u64 imageStart, u64 availEnd,
                            u64 imageEnd, u64 availSize, bool use8BitBBMark);

  // Placement form: the object is built in the storage it is given (a pool block).
  static void* operator new(std::size_t size, void* where) noexcept { return where; }
  // Called only when a constructor raises inside CreateObj: the pool block goes back.
  static void operator delete(void* p, void* where) noexcept;
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  u32 AlgoTypeGet() override;
  bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;
  int Protect() override;
  int VerifySecProt() override;
  int ReadSecProt() override;

 protected:
  BadBlockMgr* m_bb_mgr_p = nullptr;
  NANDHardwareAPI* m_nand_api_p = nullptr;
  u32 m_AleStyle = 0;
  u32 m_DevBlocks = 0;
  u32 m_ImgBlocks = 0;
  u32 m_BlkBadMax = 0;
  u64 m_die_avail_start = 0;
  u64 m_die_image_start = 0;
  u64 m_dev_avail_size = 0;
  u64 m_die_avail_end = 0;
  u64 m_die_image_end = 0;
  u64 m_BlkOffset = 0;
  u64 m_StreamPos = 0;
  NAND_OTP_Info* m_OTPInfo_p = nullptr;
  u32 m_PagesPerBlk = 0;
  u32 m_MainWords = 0;
  u32 m_SpareWords = 0;
  u32 m_read_timeout = 0;
  u32 m_reset_timeout = 0;
  u32 m_SMWaitStates = 0;
  PIN_NAME_E m_pinCE = PIN_NONE;
  PIN_NAME_E m_pinWE = PIN_NONE;
  PIN_NAME_E m_pinOE = PIN_NONE;
  PIN_NAME_E m_pinALE = PIN_NONE;
  PIN_NAME_E m_pinCLE = PIN_NONE;
  PIN_NAME_E m_pinSE = PIN_NONE;
  const char* m_SchemeKey = nullptr;
  u8 m_DataWidth = 0;
  u8 m_VerifyLevel = 1;
  bool m_bUse8BitBadBlockMarking = false;
  bool m_bKnownAdapter = false;
  bool m_bSchemeReady = false;
  bool m_bVerifyAfterProg = false;
  bool m_bImageMarksChecked = false;
  NandDieInfo* m_DieInfo_p = nullptr;

 private:
  // Fills the members from the parameter record of the pinned constructors.
  void ParamsPinsSet(StdNandParamsPins* params);
  void CtorInit();
  // Errors of the engine name the file stdnand.
  void EngineError(u32 code, u16 line, const char* msg);
  // Die selection; the bus primitives supply its body.
  void SwitchToDie(u32 die, u32* block);
  // The FPGA driver's answer to the streaming query; the driver supplies it.
  bool StreamingAvailable();
};
