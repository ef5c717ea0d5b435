// StdNand: Initialize, which the host calls before each job. It creates and initialises
// the FPGA driver, builds the bad-block scheme on the first call, and reads the engine's
// special features.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "rtos.h"
#include "stdnand.h"

// Code 2 (must be erased, all 16 bits) at spare word 0, 15 ends the table at word 6.
u16 StdNand::default_BBmark_16bitsmallpage[DEFAULT_BBMARK_CODES] = {2, 0, 0, 0, 0, 0, 15};
bool StdNand::bDisable_VL = false;

namespace {

constexpr u32 DEV_OPT_FORCE_STD_MODE = 0x4;
constexpr u32 DEV_OPT_SUBTRACT_STARTBLK = 0x1000;
constexpr u32 READ_OPT_READY_BIT_SELECT = 1u << 23;
constexpr u32 SMALL_PAGE_MAIN_WORDS = 1024;  // 16-bit devices below this use the default table
constexpr u32 MAX_ERROR_BITS_PER_PAGE = 14;  // the FPGA's per-socket counts are 4 bits wide
constexpr u32 MAX_EXTRA_IDS = 10;

const char* const KEY_VERIFY_AFTER_PROG = "Verify After Programming";
const char* const KEY_VERIFY_LEVEL = "Verify Level";

}  // namespace

void StdNand::EvtLog(const char* format, ...) {
  char text[400];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Post2EvtLog(text);
}

bool StdNand::SFValue(const char* key, u32* value) { return m_FlashProgAPI_p->SFValueGet(key, value); }

bool StdNand::RequireReady(u16 line) {
  if (m_bInitDone && m_bSchemeReady && m_bb_mgr_p != nullptr && m_nand_api_p != nullptr &&
      m_PrimaryBadBlockInfo_p != nullptr && m_SecondaryBadBlockInfo_p != nullptr)
    return true;
  EngineError(553, line, "Initialization failed");
  return false;
}

void StdNand::DriverSetUp() {
  if (m_nand_api_p->SpeedUpInstalled()) {
    NAND_API_PARMS params;
    InitAPIParams(&params);
    m_nand_api_p->SetFPGADefaults();
    m_nand_api_p->SM_InitNandParameters(&params);
  }
  m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

void StdNand::InitAPIParams(NAND_API_PARMS* p) {
  std::memset(p, 0, sizeof *p);
  p->PageSize = m_PageWords;
  switch (m_AleStyle) {
    case 0: p->NumAddrBytes = 3; break;
    case 1: case 2: case 4: p->NumAddrBytes = 4; break;
    case 3: case 5: case 6: case 7: p->NumAddrBytes = 5; break;
    default: EngineError(552, __LINE__, "m_AleStyle invalid"); break;
  }
  p->DataWidth = m_DataWidth;
  p->WaitStates = m_SMWaitStates;
  p->TwoByteReadCmd = (m_DevParms_p->read_options & 0x11u) != 0;
  p->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

void StdNand::Initialize() {
  rtos::dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
  // Power-up and the device operations refuse to run until an Initialize has completed.
  m_bInitDone = false;
  if (m_FlashProgAPI_p == nullptr) {
    EngineError(553, __LINE__, "Initialization failed");
    return;
  }
  FlashProgAPI& host = *m_FlashProgAPI_p;

  if (m_PrimaryBadBlockInfo_p == nullptr) {
    m_PrimaryBadBlockInfo_p = static_cast<u8*>(host.MemAlloc(m_DevBlocks));
    if (m_PrimaryBadBlockInfo_p == nullptr) EngineError(553, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
  }
  if (m_SecondaryBadBlockInfo_p == nullptr) {
    m_SecondaryBadBlockInfo_p = static_cast<u8*>(host.MemAlloc(m_DevBlocks));
    if (m_SecondaryBadBlockInfo_p == nullptr)
      EngineError(553, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
  }

  ZPAlgorithm::Initialize();

  if (m_nand_api_p == nullptr) m_nand_api_p = NANDHardwareAPI::CreateObj();
  if (m_nand_api_p->Initialize(&host, m_bKnownAdapter) != 0) EngineError(552, __LINE__, "NandAPI initialize failed");

  const bool smallPage16 = m_DataWidth == 16 && m_MainWords < SMALL_PAGE_MAIN_WORDS;
  u32 value = 0;
  if (SFValue(kSFKeyBBMaxAllowed, &value) && value < m_DevBlocks) m_BlkBadMax = value;
  if (SFValue(kSFKeyBBMarkPosition, &value) && value < m_SpareWords) {
    m_BadBlkmarkOffset = value;
    // The table holds 32 spare words and its end code; a mark beyond them cannot be coded.
    if (smallPage16 && value < DEFAULT_BBMARK_CODES - 1) {
      for (int k = 0; k < DEFAULT_BBMARK_CODES - 1; ++k) default_BBmark_16bitsmallpage[k] = BB_SPMARK_SKIP;
      default_BBmark_16bitsmallpage[DEFAULT_BBMARK_CODES - 1] = BB_SPMARK_END;
      default_BBmark_16bitsmallpage[value] = BB_SPMARK_WORD_MUST;
    }
  }
  m_BBMarkCompMask = m_BusMask;
  if (SFValue("BB: mark mask", &value) && value != 0xFFFF && m_DataWidth > 8 && !m_bUse8BitBadBlockMarking) {
    m_BBMarkCompMask = static_cast<u16>(value);
    if (smallPage16 && (value == 0 || value == 0xFF00 || value == 0x00FF)) {
      // Re-code every test of the default table for the bits the mask leaves compared.
      const u16 mustCode = value == 0 ? 2 : value == 0xFF00 ? 4 : 6;
      for (int k = 0; k < DEFAULT_BBMARK_CODES - 1; ++k) {
        u16& code = default_BBmark_16bitsmallpage[k];
        if (code == 2 || code == 4 || code == 6) code = mustCode;
        else if (code == 1 || code == 3 || code == 5) code = static_cast<u16>(mustCode - 1);
      }
    }
  }
  rtos::dbgprintf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
                  static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);

  const u32 delayCode = (m_DevParms_p->cmd_options >> 8) & 0xFu;
  m_uSdelayBusyPoll = 50u * ((1u << delayCode) - 1u);
  rtos::dbgprintf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));

  DriverSetUp();

  BadBlockMgr::GetAllBBSchemes();
  if (m_bb_mgr_p == nullptr) {
    BadBlockMgr::BB_SCHEME_PARAMS params{};
    params.dev_blocks = m_DevBlocks;
    params.img_blocks = m_ImgBlocks;
    params.pages_per_blk = m_PagesPerBlk;
    params.blk_bad_max = m_BlkBadMax;
    params.page_size = m_MainWords;
    params.spare_sz_words = m_SpareWords;
    params.flashapi_p = &host;
    params.data_width = m_DataWidth;
    params.die_avail_start = static_cast<u32>(m_die_avail_start);
    params.die_image_start = static_cast<u32>(m_die_image_start);
    params.die_avail_end = static_cast<u32>(m_die_avail_end);
    params.die_image_end = static_cast<u32>(m_die_image_end);
    params.dev_avail_size = static_cast<u32>(m_dev_avail_size);
    m_bb_mgr_p = BadBlockMgr::Construct(&params, m_SchemeKey);
    if (m_bb_mgr_p != nullptr) {
      const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset();
      if (offset != 0) {
        // The mark word is read from the device and from image pages: it must lie in
        // the spare area.
        CheckSchemeMarkOffset(offset & 0xFFu, __LINE__);
        m_BadBlkmarkOffset = offset & 0xFFu;
      }
      m_bb_mgr_p->Initialize();
      m_bb_mgr_p->NewImageDataNotify();
      m_bSchemeReady = true;
    }
  }
  if (!m_bSchemeReady) EngineError(553, __LINE__, "Initialization failed");

  host.JobInfoGet(0x13);
  ReadSpecialFeatures();

  for (int i = 0; i < MAX_SOCKET_NUM; ++i) m_DutDataReg[i] = hw::Reg16(host.RegAddrGet(13 + static_cast<u32>(i)));

  m_ReadyBit = 0x40;
  if (m_DevParms_p->read_options & READ_OPT_READY_BIT_SELECT) {
    m_ReadyBit = static_cast<u16>(1u << ((m_DevParms_p->read_options >> 20) & 0x7u));
    rtos::dbgprintf("Ready Bit status is 0x%X\n", m_ReadyBit);
  }

  ReadVerifySettings();

  if (m_MarkPage_p == nullptr) {
    m_MarkPage_p = static_cast<u8*>(host.MemAlloc(m_PageBytes));
    if (m_MarkPage_p == nullptr) EngineError(553, __LINE__, "No enough memory m_MarkPage_p");
  }
  std::memset(m_MarkPage_p, 0xFF, m_PageBytes);

  ReadFreePageSettings();
  ReadDetectionSettings();

  const u32 dies = DieCount();
  if (m_DieInfo_p == nullptr) {
    if (dies > 1) EngineError(553, __LINE__, "Error: No die info while die numbers > 1");
    m_OwnDieInfo = NandDieInfo{m_DevParms_p->device_id, m_pinCE, 0, m_DevBlocks - 1};
    m_DieInfo_p = &m_OwnDieInfo;
  }
  // The scans index the bad-block tables by the dies' block numbers.
  for (u32 d = 0; d < dies; ++d)
    if (m_DieInfo_p[d].last_blk >= m_DevBlocks || m_DieInfo_p[d].first_blk > m_DieInfo_p[d].last_blk)
      EngineError(32, __LINE__, "assert failed: first_blk<=last_blk && last_blk<m_DevBlocks");

  rtos::dbgprintf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
  rtos::dbgprintf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
  if (m_DevParms_p->dev_options & DEV_OPT_SUBTRACT_STARTBLK)
    rtos::dbgprintf("SUBTRACT_STARTBLK for die block translate = true\n");
  if (m_DevParms_p->dev_options & DEV_OPT_FORCE_STD_MODE) rtos::dbgprintf("Force KVII to use std mode\n");
  if (m_PageBytes % 4 != 0)
    rtos::dbgprintf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
  if (m_bb_mgr_p->BBMDisturbBlankCheck())
    rtos::dbgprintf(
        "BBMDisturbBlankCheck return true, Please note it might not work properly while multi-die "
        "supportted!\n");

  const u32 preProg = m_bb_mgr_p->GetNumBlocksPreProg();
  if (preProg > 0) {
    // Blocks that an earlier job pre-programmed are still out of the host's selection: put
    // them back before their flags are dropped, or no later job would program them.
    PreProgVeriBlocksFlagRestore();
    HostFree(m_PreProgFlags_p);
    m_PreProgFlags_p = static_cast<u8*>(host.MemAlloc(preProg + 5));
    if (m_PreProgFlags_p == nullptr) EngineError(553, __LINE__, "No enough memory m_PreProgFlags_p");
    std::memset(m_PreProgFlags_p, 0, preProg + 5);
    m_PreProgFlagCount = preProg + 5;
    rtos::dbgprintf("#%d blocks needs to be pre-programmed!\n", static_cast<int>(preProg));
  }

  EvtLog("While an addressed error report, The address is formatted as:\n");
  EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

  m_bCloseSafetyIDCheck = false;
  if (SFValue("forcely close safety ID check", &value) && value != 0) {
    m_bCloseSafetyIDCheck = true;
    EvtLog(
        "safety ID check(what is designed to make sure the chip is properly working while detect BB) had been "
        "forcely closed, NOT recommend!\n");
  }
  m_bHardwareECC = SFValue(kSFKeyHardwareECC, &value) && value == 1;

  StreamingSwitchOff();
  // A scheme whose per-socket pages would stop the stream at its first own page is
  // refused now, before any block is erased or programmed.
  if (m_bb_mgr_p->m_bVLIncompatible && IsSupported(AlgorithmTypes::ALG_SUPPORT_VELOSTREAM, nullptr))
    EngineError(552, __LINE__, "VL not compatible with this BBM\n");
  ReadExtraIDs();
  m_bInitDone = true;
}

void StdNand::CheckSchemeMarkOffset(u32 offset, u16 line) {
  if (offset < m_SpareWords) return;
  EngineError(32, line, "assert failed: m_BadBlkmarkOffset<m_SpareWords");
}

void StdNand::ReadSpecialFeatures() {
  u32 value = 0;
  m_bCheckBBMarker = !SFValue("Check BB Marker In DataFile", &value) || value != 0;

  m_ErrBitsPerPage = 0;
  m_ErrBitsPerCompare = 0;
  if (SFValue("Error bits allowed in one page", &value)) {
    if (value > MAX_ERROR_BITS_PER_PAGE)
      EngineError(553, __LINE__, "Error bits allowed in one page exceeds maximum of 16");
    m_ErrBitsPerPage = value;
    m_ErrBitsPerCompare = value;
    EvtLog("Error bits allowed in one page=%d", static_cast<int>(value));
  }

  m_bForceOTPBlankCheck = SFValue("Force OTP Blank Check", &value) && value != 0;
  if (m_bForceOTPBlankCheck) rtos::dbgprintf("Force OTP Blank Check Enabled \n");

  m_BBHandlingType = 1;
  if (SFValue(kSFKeyBBType, &value)) m_BBHandlingType = value;
  if (m_BBHandlingType == 0)
    rtos::dbgprintf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");

  m_bFill00InitialBB = false;
  if (SFValue(kSFKeyFill00InitialBB, &value) && value != 0) {
    if (m_FlashProgAPI_p->JobTypeGet() != JOB_TYPE_PROGRAM)
      EngineError(553, __LINE__, "\"Fill00 to Initial BB\" can only be used in Program Job");
    m_bFill00InitialBB = true;
    rtos::dbgprintf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
  }
}

void StdNand::ReadVerifySettings() {
  char text[120];
  u32 value = 0;
  if (SFValue(KEY_VERIFY_AFTER_PROG, &value)) {
    EvtLog("%s=%d", KEY_VERIFY_AFTER_PROG, static_cast<int>(value));
    if (value > 1) {
      std::snprintf(text, sizeof text, "Unexpected setting for %s", KEY_VERIFY_AFTER_PROG);
      EngineError(553, __LINE__, text);
    }
    m_bVerifyAfterProg = value == 1;
  }
  m_VerifyLevel = 1;
  if (SFValue(KEY_VERIFY_LEVEL, &value)) {
    EvtLog("%s=%d", KEY_VERIFY_LEVEL, static_cast<int>(value));
    switch (value) {
      case 10: m_VerifyLevel = 10; break;
      case 25: m_VerifyLevel = 4; break;
      case 50: m_VerifyLevel = 2; break;
      case 100: m_VerifyLevel = 1; break;
      default:
        std::snprintf(text, sizeof text, "Unexpected setting for %s", KEY_VERIFY_LEVEL);
        EngineError(553, __LINE__, text);
        break;
    }
  }
}

void StdNand::ReadFreePageSettings() {
  u32 value = 0;
  m_bSkipFreePages = SFValue("Skip Free Pages", &value) && value != 0;
  if (m_bSkipFreePages)
    rtos::dbgprintf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
  m_bSkipLastFreeSpace = SFValue("Skip Last Free Space", &value) && value != 0;
  if (m_bSkipLastFreeSpace)
    rtos::dbgprintf(
        "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming\n");
  if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;

  const u32 bitmapBytes = m_ImgBlocks * m_PagesPerBlk / 8;
  if (m_pPageFreeStatus == nullptr) {
    m_pPageFreeStatus = static_cast<u8*>(m_FlashProgAPI_p->MemAlloc(bitmapBytes));
    if (m_pPageFreeStatus == nullptr) EngineError(553, __LINE__, "No enough space for m_pPageFreeStatus");
  }
  if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
    m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(m_FlashProgAPI_p->MemAlloc(m_ImgBlocks * 2));
    if (m_pBlockLastFreeSpaceBgnPage == nullptr)
      EngineError(553, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
  }
  std::memset(m_pPageFreeStatus, 0, bitmapBytes);
  for (u32 b = 0; b < m_ImgBlocks; ++b) m_pBlockLastFreeSpaceBgnPage[b] = 0xFFFF;
}

void StdNand::ReadDetectionSettings() {
  u32 value = 0;
  m_BBDetection = 0;
  m_BBMarkStyle = BBMARK_DEFAULT;
  if (!SFValue("bad block detection", &value) || value == 0) return;
  m_BBDetection = value;
  const int style = m_bb_mgr_p->BB_QueryStyle();
  EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n");
  EvtLog("Please NOT put on programmed chips and blank chips together!\n");
  switch (style) {
    case BBMARK_DEFAULT: EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n"); break;
    case BBMARK_PAGECHECK: EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
    case BBMARK_TABLE: EvtLog("BBM Use BBMARK_TABLE BB mark style\n"); break;
    default: EngineError(553, __LINE__, "Error: Unknown BB MARK STYLE"); return;
  }
  m_BBMarkStyle = static_cast<u32>(style);
}

void StdNand::StreamingSwitchOff() {
  u32 value = 0;
  if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
    bDisable_VL = true;
    EvtLog("Disable VL as Skip Free Pages enabled.\n");
  }
  const u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
  for (u32 blk = 0; blk < progBlocks; ++blk) {
    if (!m_FlashProgAPI_p->BlockEnableGet(BLOCK_OP_PROGRAM, static_cast<u32>(blk + m_BlkOffset))) continue;
    if (QueryExpOnChipECCState(static_cast<int>(blk)) != 0) {
      bDisable_VL = true;
      EvtLog("Disable VL as On-Chip ECC enabled.\n");
      break;
    }
  }
  if (DieCount() > 1) {
    bDisable_VL = true;
    EvtLog("Disable VL as Multi-Dies not supported yet\n");
  }
  if (SFValue("Disable Velostream", &value) && value != 0) {
    bDisable_VL = true;
    EvtLog("Disable VL as special feature disabled it\n");
  }
  if (!bDisable_VL) {
    EvtLog("WARNNING: Velostream can't fully support checking BB mark within data file\n");
    EvtLog("Velostream can be disabled via speical feature [Disable Velostream]\n");
  }
}

void StdNand::ReadExtraIDs() {
  u32 value = 0;
  m_ExtraIDCount = 0;
  if (!SFValue("extra ID: check extra IDs", &value) || value < 1 || value > MAX_EXTRA_IDS) return;
  m_ExtraIDCount = value;
  char line[200];
  int used = std::snprintf(line, sizeof line, "check #%d extra IDs: ", static_cast<int>(value));
  for (u32 k = 1; k <= m_ExtraIDCount; ++k) {
    char key[40];
    std::snprintf(key, sizeof key, "extra ID: %dth ID value", static_cast<int>(k));
    u32 id = 0xFFFF;
    SFValue(key, &id);
    m_ExtraID[k - 1] = static_cast<u16>(id);
    if (used >= 0 && static_cast<std::size_t>(used) < sizeof line)
      used += std::snprintf(line + used, sizeof line - static_cast<std::size_t>(used), "_0x%X", m_ExtraID[k - 1]);
  }
  EvtLog("%s", line);
}
