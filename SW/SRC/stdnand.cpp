// StdNand: construction in the static pool, destruction, and the answers to the host that
// need no device.
#include "stdnand.h"

#include <new>
#include <utility>

#include "LM_Phapi.h"
#include "rtos.h"

namespace {

template <class... Args>
StdNand* PoolCreate(Args&&... args) {
  static_assert(alignof(StdNand) <= 8, "pool blocks are 8-byte aligned");
  void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand));
  if (block == nullptr) return nullptr;
  return new (block) StdNand(std::forward<Args>(args)...);
}

}  // namespace

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params, bool use8BitBBMark)
    : FlashAlg64(parms, pins, sects) {
  m_AlgoType = AlgorithmTypes::ALGO_TYPE_NAND;
  GeometrySet(*params);
  m_pinCE = PIN_08;
  m_DataWidth = parms->data_width;
  m_bUse8BitBadBlockMarking = use8BitBBMark;
  CtorInit();
  if (m_bKnownAdapter) {
    m_pinALE = static_cast<PIN_NAME_E>(0xA5);
    m_pinCLE = static_cast<PIN_NAME_E>(0xA4);
    m_pinSE = static_cast<PIN_NAME_E>(0xA9);
    m_pinWE = static_cast<PIN_NAME_E>(0xA6);
    m_pinOE = static_cast<PIN_NAME_E>(0xA7);
  } else {
    EngineError(552, __LINE__, "Obsolete ctor used; please use Parameterset with Pins");
  }
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, u32 availStart,
                 u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize, bool use8BitBBMark)
    : FlashAlg64(parms, pins, sects) {
  m_AlgoType = AlgorithmTypes::ALGO_TYPE_NAND;
  ParamsPinsSet(params);
  WindowSet(availStart, imageStart, availEnd, imageEnd, availSize);
  m_DataWidth = parms->data_width;
  m_bUse8BitBadBlockMarking = use8BitBBMark;
  CtorInit();
  CheckSEPin();
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize, bool use8BitBBMark)
    : StdNand(parms, pins, sects, params, availStart, imageStart, availEnd, imageEnd, availSize, use8BitBBMark) {
  m_OTPInfo_p = otp;
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params, NAND_OTP_Info* otp,
                 NandDieInfo* dies, u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize,
                 bool use8BitBBMark)
    : StdNand(parms, pins, sects, params, availStart, imageStart, availEnd, imageEnd, availSize, use8BitBBMark) {
  m_OTPInfo_p = otp;
  m_DieInfo_p = dies;
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, AlgorithmTypes::ALGO_TYPE_E type,
                 u64 availStart, u64 imageStart, u64 availEnd, u64 imageEnd, u64 availSize, bool use8BitBBMark)
    : FlashAlg64(parms, pins, nullptr, groups, parms64) {
  m_AlgoType = type;
  ParamsPinsSet(params);
  WindowSet(availStart, imageStart, availEnd, imageEnd, availSize);
  m_DataWidth = parms->data_width;
  m_bUse8BitBadBlockMarking = use8BitBBMark;
  m_OTPInfo_p = otp;
  m_DieInfo_p = dies;
  CtorInit();
  CheckSEPin();
}

bool StdNand::IsKnownAdapter(u32 adapter) {
  for (u32 known : KNOWN_ADAPTERS)
    if (known == adapter) return true;
  return false;
}

void StdNand::CheckSEPin() {
  if (m_DevParms_p->adapter_num == ADAPTER_Q977 && m_pinSE != static_cast<PIN_NAME_E>(0xA9))
    EngineError(552, __LINE__, "m_pinSE must be A9 on adapter Q977");
}

// The geometry fields that both parameter records carry.
template <class Params>
void StdNand::GeometrySet(const Params& params) {
  m_AleStyle = params.ale_style;
  m_DevBlocks = params.dev_blocks;
  m_ImgBlocks = params.img_blocks;
  m_BlkBadMax = params.blk_bad_max;
  m_PagesPerBlk = params.pages_per_blk;
  m_MainWords = params.main_words;
  m_SpareWords = params.spare_words;
  m_read_timeout = params.read_timeout;
  m_reset_timeout = params.reset_timeout;
}

void StdNand::WindowSet(u64 availStart, u64 imageStart, u64 availEnd, u64 imageEnd, u64 availSize) {
  m_die_avail_start = availStart;
  m_die_image_start = imageStart;
  m_die_avail_end = availEnd;
  m_die_image_end = imageEnd;
  m_dev_avail_size = availSize;
}

void StdNand::ParamsPinsSet(StdNandParamsPins* params) {
  GeometrySet(*params);
  m_SMWaitStates = params->sm_wait_states;
  m_pinWE = params->pin_we;
  m_pinOE = params->pin_oe;
  m_pinALE = params->pin_ale;
  m_pinCLE = params->pin_cle;
  m_pinCE = params->pin_ce;
  m_pinSE = params->pin_se;
  m_SchemeKey = params->scheme_key;
  m_BlkOffset = params->blk_offset;
}

void StdNand::CtorInit() {
  rtos::dbgprintf("StdNand CtorInit\n");
  m_AlgoType |= ALGO_TYPE_IN_POOL;

  // Bad-block mark position: bit 15 of bb_mark_override gives the spare word.
  const bool bus8 = m_DataWidth == 8;
  if (m_DevParms_p->bb_mark_override & 0x8000u) {
    m_BusMask = bus8 ? 0xFF00 : 0;
    m_BadBlkmarkOffset = m_DevParms_p->bb_mark_override & 0x7FFFu;
  } else if (bus8) {
    m_BusMask = 0xFF00;
    m_BadBlkmarkOffset = 5;
  } else {
    m_BusMask = 0;
    m_BadBlkmarkOffset = m_bUse8BitBadBlockMarking ? 2 : 0;
  }
  m_BBMarkCompMask = m_BusMask;

  m_bResetBeforeProg = (m_DevParms_p->cmd_options & 0x1u) != 0;
  m_bResetBeforeRead = (m_DevParms_p->cmd_options & 0x4u) != 0;
  m_bKnownAdapter = IsKnownAdapter(m_DevParms_p->adapter_num);

  m_PrimaryBadBlockInfo_p = nullptr;
  m_SecondaryBadBlockInfo_p = nullptr;
  m_ErrBitsPerPage = 0;
  m_ErrBitsPerCompare = 0;
  m_MarkBadCount = new int[MAX_SOCKET_NUM]();
  m_MarkBadList = new u32*[MAX_SOCKET_NUM]();

  m_PageWords = m_MainWords + m_SpareWords;
  m_PageBytes = m_PageWords * (m_DataWidth / 8u);

  m_BBHandlingType = 0;
  m_bFill00InitialBB = false;
  m_pPageFreeStatus = nullptr;
  m_pBlockLastFreeSpaceBgnPage = nullptr;
  m_bSkipFreePages = false;
  m_bSkipLastFreeSpace = false;
  m_BBDetection = 0;
  m_BBMarkStyle = BBMARK_DEFAULT;
  m_uSdelayBusyPoll = 0;
  m_InitialBadTable_p = nullptr;
  m_bReadDone = false;
  m_bCloseSafetyIDCheck = false;
  m_ExtraIDCount = 0;
}

StdNand::~StdNand() {
  rtos::dbgprintf("StdNand dtor\n");
  // The driver's destructor catches and prints what restoring its defaults raises.
  if (m_nand_api_p != nullptr) {
    m_nand_api_p->DeleteObj();
    m_nand_api_p = nullptr;
  }
  if (m_bb_mgr_p != nullptr) {
    m_bb_mgr_p->DeleteObj();
    m_bb_mgr_p = nullptr;
  }
  HostFree(m_PrimaryBadBlockInfo_p);
  HostFree(m_SecondaryBadBlockInfo_p);
  m_OTPInfo_p = nullptr;
  HostFree(m_MarkPage_p);
  delete[] m_MarkBadCount;
  m_MarkBadCount = nullptr;
  delete[] m_MarkBadList;
  m_MarkBadList = nullptr;
  delete[] m_InitialBadTable_p;
  m_InitialBadTable_p = nullptr;
  HostFree(m_pPageFreeStatus);
  HostFree(m_pBlockLastFreeSpaceBgnPage);
  HostFree(m_PreProgFlags_p);
}

void StdNand::operator delete(void* p, void* where) noexcept { LM_Phapi::AlignedBufFree(p); }

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParams* params,
                            bool use8BitBBMark) {
  return PoolCreate(parms, pins, sects, params, use8BitBBMark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd, u32 availSize,
                            bool use8BitBBMark) {
  return PoolCreate(parms, pins, sects, params, availStart, imageStart, availEnd, imageEnd, availSize,
                    use8BitBBMark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, u32 availStart, u32 imageStart, u32 availEnd, u32 imageEnd,
                            u32 availSize, bool use8BitBBMark) {
  return PoolCreate(parms, pins, sects, params, otp, availStart, imageStart, availEnd, imageEnd, availSize,
                    use8BitBBMark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, u32 availStart, u32 imageStart, u32 availEnd,
                            u32 imageEnd, u32 availSize, bool use8BitBBMark) {
  return PoolCreate(parms, pins, sects, params, otp, dies, availStart, imageStart, availEnd, imageEnd, availSize,
                    use8BitBBMark);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                            NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64,
                            AlgorithmTypes::ALGO_TYPE_E type, u64 availStart, u64 imageStart, u64 availEnd,
                            u64 imageEnd, u64 availSize, bool use8BitBBMark) {
  return PoolCreate(parms, pins, groups, params, otp, dies, parms64, type, availStart, imageStart, availEnd,
                    imageEnd, availSize, use8BitBBMark);
}

u32 StdNand::AlgoTypeGet() { return m_AlgoType & 0xFFFFu; }

bool StdNand::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
  if (out != nullptr) *out = nullptr;
  switch (query) {
    case AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING:
      return true;
    case AlgorithmTypes::ALG_SUPPORT_VELOSTREAM:
      if (m_nand_api_p == nullptr) {
        EngineError(552, __LINE__, nullptr);
        return false;
      }
      return m_nand_api_p->IsVLSupported() && !bDisable_VL;
    default:
      return false;
  }
}

int StdNand::Protect() {
  rtos::dbgprintf("StdNand::Protect()\n");
  SwitchToDie(0, nullptr);
  return 0;
}

int StdNand::VerifySecProt() {
  SwitchToDie(0, nullptr);
  return 0;
}

int StdNand::ReadSecProt() {
  SwitchToDie(0, nullptr);
  return 0;
}

void StdNand::EngineError(u32 code, u16 line, const char* msg) { AlgExceptionThrow(code, line, "stdnand", msg); }
