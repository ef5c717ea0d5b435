// The generic NAND engine: the one algorithm object of the module. It lives in the static
// pool of LM_Phapi (CreateObj) and is destroyed by ZPAlgorithm::AlgorithmDestruct.
//
// The engine drives the devices only through the FPGA driver (NANDHardwareAPI) and the
// host. Sockets are 0 to 3 (bit i of a mask, DUT i + 1); the host numbers them 4 - i.
// Failure addresses are block << 12 | page. Every error names the file "stdnand".
//
// Where the operations live:
//   stdnand.cpp          construction, destruction, answers that need no device
//   stdnand_init.cpp     Initialize, InitAPIParams, special features
//   stdnand_bus.cpp      bus primitives, sockets, dies, CPU page data writes
//   stdnand_power.cpp    power-up, identity check, power-down
//   stdnand_scan.cpp     bad-block scan and the table around it
//   stdnand_mark.cpp     bad-block marking and image mark checks
//   stdnand_program.cpp  program, free pages, pre-programmed blocks
//   stdnand_verify.cpp   verify, blank check, read
//   stdnand_erase.cpp    erase
//   stdnand_vl.cpp       streaming mode
//   stdnand_otp.cpp      one-time-programmable areas
#pragma once

#include <cstddef>

#include "BadBlockMgr.h"
#include "FlashAlg64.h"
#include "NANDAPI.h"
#include "hw.h"

class StdNand : public FlashAlg64 {
 public:
  // Results of the engine's operations.
  static constexpr int RESULT_OK = 0;
  static constexpr int RESULT_STOPPED = 1;
  static constexpr int RESULT_PAGE_SETUP = 2;
  static constexpr int RESULT_BLANK_FAIL = 3;
  static constexpr int RESULT_PROG_FAIL = 6;
  static constexpr int RESULT_ERASE_FAIL = 10;
  static constexpr int RESULT_VERIFY_FAIL = 11;
  static constexpr int RESULT_READ_FAIL = 12;

  // Commands of the NAND bus.
  static constexpr u8 CMD_READ = 0x00;
  static constexpr u8 CMD_READ_CONFIRM = 0x30;
  static constexpr u8 CMD_READ_SPARE = 0x50;
  static constexpr u8 CMD_ERASE = 0x60;
  static constexpr u8 CMD_STATUS = 0x70;
  static constexpr u8 CMD_PROGRAM = 0x80;
  static constexpr u8 CMD_PROGRAM_CONFIRM = 0x10;
  static constexpr u8 CMD_ID = 0x90;
  static constexpr u8 CMD_ERASE_CONFIRM = 0xD0;
  static constexpr u8 CMD_RESET = 0xFF;

  // Socket adapters the engine knows: a known adapter drives the chip enables of the four
  // sockets from the FPGA (DUT-specific CE mode). Adapter Q977 needs its SE pin on 0xA9;
  // on adapter ADAPTER_KEEP_PIN_B3 the engine leaves pin B3 alone.
  static constexpr u32 ADAPTER_Q977 = 977;
  static constexpr u32 ADAPTER_KEEP_PIN_B3 = 1091;
  static constexpr u32 KNOWN_ADAPTERS[] = {ADAPTER_Q977, 978, 1020, ADAPTER_KEEP_PIN_B3};
  static bool IsKnownAdapter(u32 adapter);

  // Entries of the default special-mark table for 16-bit devices with small pages.
  static constexpr int DEFAULT_BBMARK_CODES = 33;

  // ---- Construction (Part of the class family's creation) ----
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
  StdNand(const StdNand&) = delete;
  StdNand& operator=(const StdNand&) = delete;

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

  // The whole-device and block forms stay the base classes'.
  using FlashAlg64::EraseBlock;
  using FlashAlg64::Program;
  using FlashAlg64::Read;
  using FlashAlg64::Verify;

  // ---- Host operations ----
  void Initialize() override;                                                  // stdnand_init
  u32 AlgoTypeGet() override;                                                  // stdnand
  int PowerUp() override;                                                      // stdnand_power
  int PowerDown() override;                                                    // stdnand_power
  bool IDCheck() override;                                                     // stdnand_power
  int BlankCheck() override;                                                   // stdnand_verify
  int Erase() override;                                                        // stdnand_erase
  int Protect() override;                                                      // stdnand
  int Program(ImagePageInfo& info) override;                                   // stdnand_program
  int Verify(ImagePageInfo& info) override;                                    // stdnand_verify
  int Read(ImagePageInfo& info) override;                                      // stdnand_verify
  int VerifySecProt() override;                                                // stdnand
  int ReadSecProt() override;                                                  // stdnand
  bool IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) override;  // stdnand

  // ---- The engine's own virtual operations, in slot order ----
  virtual void SetUpPrePowerUp();                                              // stdnand_power
  virtual void SetUpPostPowerUp();                                             // stdnand_power
  virtual int ProgStatusCheck();                                               // stdnand_program
  virtual int GetProgResult(u32 blk, u32* phys, u32 page);                     // stdnand_program
  // One block on every active socket of the current die: dieBlocks are the blocks within
  // the die, phys the scheme's physical blocks (reports only). 0 or 10.
  virtual int EraseBlock(u32 blk, u32* dieBlocks, u32* phys);                  // stdnand_erase
  virtual int ProgramBlock_Std(ImagePageInfo& info, u32 blk, u32* phys);       // stdnand_program
  virtual int ProgramBlock_SM(ImagePageInfo& info, u32 blk, u32* phys);        // stdnand_program
  virtual int VerifyBlock_Std(ImagePageInfo& info, u32 blk, u32* phys);        // stdnand_verify
  virtual int VerifyBlock_SM(ImagePageInfo& info, u32 blk, u32* phys);         // stdnand_verify
  virtual int PreProgVeriBlocks();                                             // stdnand_program
  // Gives the pre-programmed blocks back to the host's selection; runs at power-up.
  virtual void PreProgVeriBlocksFlagRestore();                                 // stdnand_power
  virtual int BlankCheckOTP();                                                 // stdnand_otp
  virtual int ProgramOTP(ImagePageInfo& info);                                 // stdnand_otp
  virtual int VerifyOTP(ImagePageInfo& info);                                  // stdnand_otp
  virtual int ReadOTP(ImagePageInfo& info);                                    // stdnand_otp
  // Image block -> per-socket physical block (phys, when given), block within its die
  // and die index (when given). Always true.
  virtual bool BlockNumTranslate(u32 block, u32* phys, u32* dieBlocks, u32* dieIdx);  // stdnand_bus
  // The engine's one route for socket failures; true = go on.
  virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 value);  // stdnand_bus
  virtual bool CheckDieExist(u32 die, u32* dieIdx);                            // stdnand_bus
  virtual bool SwitchToDie(u32 die, u32* dieIdx);                              // stdnand_bus
  virtual int GetBBMarkPages(int block);                                       // stdnand_scan
  virtual int GetRealBBMarkPage(int block, int k);                             // stdnand_scan

  // ---- Initialisation (stdnand_init) ----
  void InitAPIParams(NAND_API_PARMS* p);

  // ---- Bus primitives, sockets and dies (stdnand_bus) ----
  static u32 DeviceAddrCompute(u32 block, u32 page) { return block << 12 | page; }
  // Busy wait on the ready bit of every socket at once: 0 ready, 1 failed.
  int BusyWait(int count, AlgorithmTypes::DEV_OP_E op, int address, bool report);
  // Command and page address with a block per socket: 0 done, 1 failed.
  int BlkAddSet(u8 cmd, bool waitAndRepeat, u32 block, u32* blocks, u32 page, u32 timeout, bool rowOnly);
  // The same for an image block, translated first.
  int BlkAddSet(u8 cmd, bool waitAndRepeat, u32 imageBlock, u32 page, u32 timeout, bool rowOnly);
  int ResetDie();
  int ResetDevice();
  bool SetDutsState(u32 wanted);
  void DisableAllDutsExcept(int keep, bool* was);
  void EnableDutsExcept(int keep, bool* was);
  static u8 GetSocketEnumFromWord(u16 n) { return n <= 4 ? static_cast<u8>(n) : 0; }
  // Page data writes of the CPU-driven paths: common data on every socket, or each
  // socket's own data in DUT-specific cycles. count is in bus words.
  void PageProgramGang(u8* buf, u32 count);
  void PageProgramSet(u8* data[MAX_SOCKET_NUM], u32 count);
  // Address set of a page for the page state machine (socket i's byte in bits 8i..8i+7).
  void GenerateDevAddr(u32* phys, u32 page, u32* set);
  // Loads the state machine's address set of page buffer `second` with each socket's page.
  void SMPageAddrSet(u32* phys, u32 page, bool second);
  // The words each socket returned in the last read cycle.
  void GetDutsValue(u16* out);

  // ---- Power-up, identity check, power-down (stdnand_power) ----
  bool IDCheckLoop(int count);

  // ---- Bad-block scan (stdnand_scan) ----
  int BadBlockMemUpdate(u8* table);
  u16 SpecialBBmarkCompare(u16* codes);
  bool IsBlockBad(u32 dut, u32 block);
  void AddNewBadBlocksToTable(u8* table);

  // ---- Bad-block marking and image mark checks (stdnand_mark) ----
  // 0 programmed, 1 the user aborted, 2 the address phase failed.
  int PageProgramDut(int dut, u32 block, u32* blocks, u32 page, u8* data, u32 words);
  void WriteNewBadBlocks();
  void FillBadBlock();
  void MarkBadBlock();
  void CheckImageBadBlkmark(u32 words, u8* data[MAX_SOCKET_NUM], BadBlockMgr::DATA_MODE_E mode, u32 block,
                            u32 page, u16* codes);

  // ---- Program (stdnand_program) ----
  int Program_Std(ImagePageInfo& info);
  int Program_SM(ImagePageInfo& info);
  int CheckBlockFreePages(ImagePageInfo& info, u32 blk);
  bool SkipPageAsFree(u32 blk, u32 page);
  int CheckPageFree(u8* data, u32 blk, u32 page, u16 words);
  u8 QueryExpOnChipECCState(int blk);
  // Socket selection of a page: 0xFF all sockets, 0 skip the page, else a socket mask.
  u8 CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const* data);

  // ---- Verify, blank check, read (stdnand_verify) ----
  int Verify_Std(ImagePageInfo& info);
  int Verify_SM(ImagePageInfo& info);
  int PageVerifyGang(u32 blk, u32 page, u8* data, u32 words);
  int PageVerifySet(u32 blk, u32 page, u8* data[MAX_SOCKET_NUM], u32 words);
  u16 ProcessVerifyBitFail(u32 blk, u32 page, u16 failed, int* counts);
  int BlankCheck_Std();
  int BlankCheck_SM();

  // ---- Erase (stdnand_erase) ----
  int EraseFullDevice();
  int EraseUsingBBM();

  // ---- Streaming (stdnand_vl) ----
  int PV_VL(ImagePageInfo& info, AlgorithmTypes::DEV_OP_E op);
  bool VL_Seek(u64 pos, int& nFillLevel_MassStorage, int& nRequiredFillLevel_MS, int& reserved, u32& ringPos);
  int CreatePseudoImagePageInfo(ImagePageInfo& impi, int blk, int page);
  void DestroyPseudoImagePageInfo(ImagePageInfo& impi);

  // ---- Access for the host side and tests (no device access) ----
  BadBlockMgr* Scheme() const { return m_bb_mgr_p; }
  NANDHardwareAPI* Driver() const { return m_nand_api_p; }
  const u8* PrimaryBadBlockTable() const { return m_PrimaryBadBlockInfo_p; }
  const u8* SecondaryBadBlockTable() const { return m_SecondaryBadBlockInfo_p; }

  // The default special-mark table (one code per spare word; 15 ends it). Initialize
  // rewrites it; the scan and the image mark check of 16-bit small-page devices use it.
  static u16 default_BBmark_16bitsmallpage[DEFAULT_BBMARK_CODES];
  // Streaming switched off for the life of the module.
  static bool bDisable_VL;

 protected:
  // ---- Members, in the engine's order ----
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
  u32 m_PageWords = 0;
  u32 m_PageBytes = 0;
  u32 m_read_timeout = 0;
  u32 m_reset_timeout = 0;
  u32 m_SMWaitStates = 0;
  u32 m_ErrBitsPerPage = 0;
  u32 m_ErrBitsPerCompare = 0;
  u32 m_ErrBitsLeft[MAX_SOCKET_NUM] = {};
  PIN_NAME_E m_pinCE = PIN_NONE;
  PIN_NAME_E m_pinWE = PIN_NONE;
  PIN_NAME_E m_pinOE = PIN_NONE;
  PIN_NAME_E m_pinALE = PIN_NONE;
  PIN_NAME_E m_pinCLE = PIN_NONE;
  PIN_NAME_E m_pinSE = PIN_NONE;
  const char* m_SchemeKey = nullptr;
  u16 m_BusMask = 0;
  u16 m_ReadyBit = 0x40;
  u8 m_DataWidth = 0;
  u32 m_BadBlkmarkOffset = 0;
  u16 m_BBMarkCompMask = 0;
  u8 m_VerifyLevel = 1;
  bool m_bUse8BitBadBlockMarking = false;
  bool m_bKnownAdapter = false;
  bool m_bCheckBBMarker = true;
  bool m_bSchemeReady = false;
  bool m_bVerifyAfterProg = false;
  bool m_bResetBeforeProg = false;
  bool m_bResetBeforeRead = false;
  bool m_bForceOTPBlankCheck = false;
  bool m_bReadDone = false;
  bool m_bImageMarksChecked = false;
  u8* m_PrimaryBadBlockInfo_p = nullptr;    // host memory, m_DevBlocks bytes
  u8* m_SecondaryBadBlockInfo_p = nullptr;  // host memory, m_DevBlocks bytes
  hw::Reg16 m_DutDataReg[MAX_SOCKET_NUM];   // REG_DUT1_DATA to REG_DUT4_DATA
  int m_MarkBadResult = 2;
  int* m_MarkBadCount = nullptr;            // heap, four entries
  u32** m_MarkBadList = nullptr;            // heap, four entries
  u8* m_MarkPage_p = nullptr;               // host memory, m_PageBytes
  int m_MarkPages = 0;
  u8* m_InitialBadTable_p = nullptr;        // heap copy of the power-up table
  u32 m_OffDutMask = 0;
  NandDieInfo* m_DieInfo_p = nullptr;
  u8 m_FirstOpFlags = 0;
  u32 m_BBHandlingType = 0;
  bool m_bFill00InitialBB = false;
  u8* m_pPageFreeStatus = nullptr;          // host memory, one bit per image page
  u16* m_pBlockLastFreeSpaceBgnPage = nullptr;  // host memory, one entry per image block
  bool m_bSkipFreePages = false;
  bool m_bSkipLastFreeSpace = false;
  u32 m_uSdelayBusyPoll = 0;
  u32 m_BBMarkStyle = BBMARK_DEFAULT;
  u32 m_BBDetection = 0;
  u8* m_PreProgFlags_p = nullptr;           // host memory, one flag per pre-programmed block
  bool m_bHardwareECC = false;
  bool m_bCloseSafetyIDCheck = false;
  u32 m_ExtraIDCount = 0;
  u16 m_ExtraID[10] = {};

  // ---- The engine's own bookkeeping ----
  // The last Initialize ran to its end.
  bool m_bInitDone = false;
  // Entries of m_PreProgFlags_p.
  u32 m_PreProgFlagCount = 0;
  // The die record that Initialize builds when the device file gives none.
  NandDieInfo m_OwnDieInfo = {};
  // Number of bad-block mark pages per block; worked out once (-1: not yet).
  int m_BBMarkPageCount = -1;
  // The zero fill of initial bad blocks runs only in the power-up scan, never in the
  // power-down re-scan (where it would zero good blocks whose data look like a mark).
  bool m_bScanAtPowerUp = false;
  // The power-up's scan filled the primary table (and the scheme's additions joined it):
  // only then has the power-down's re-scan a table to compare with.
  bool m_bBadBlockTableValid = false;
  // The processor programs the pages of the running block loop (also on a board with the
  // page state machine): GetProgResult reads their status.
  bool m_bCpuProgramming = false;
  // Sockets the full-device erase has switched off for the current block because it is
  // bad on them: they are still in the job (see MisCompare).
  u8 m_EraseSitOutMask = 0;

  // Host memory given back (null and no host: nothing); the pointer becomes null.
  template <class T>
  void HostFree(T*& p) {
    if (p != nullptr && m_FlashProgAPI_p != nullptr) m_FlashProgAPI_p->MemFree(p);
    p = nullptr;
  }

  // Number of dies (bits 8-11 of dev_options, plus one).
  u32 DieCount() const;
  // The die record of a die (die index below DieCount()).
  const NandDieInfo& DieInfo(u32 die) const;
  // Errors of the engine name the file stdnand; nothing of the engine runs on after them.
  void EngineError(u32 code, u16 line, const char* msg);
  // Raises 553 "Initialization failed" unless an Initialize has completed (driver, scheme
  // and tables exist); false only when no host is registered to raise it.
  bool RequireReady(u16 line);
  // One formatted event-log line (Post2EvtLog: split at line ends and at 85 characters).
  void EvtLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Numeric special feature; value is written only when the key is present.
  bool SFValue(const char* key, u32* value);
  // A mark offset the scheme handed over: inside the spare area, else 32.
  void CheckSchemeMarkOffset(u32 offset, u16 line);
  // Command cycle c: CLE raised, one gang write of c, CLE lowered.
  void CommandCycle(u8 cmd);
  // Chip enable of the current die (m_pinCE): low selects the die.
  void ChipEnableLow();
  void ChipEnableHigh();
  // Chip enable high, then low.
  void ChipEnablePulse();
  // ID read: chip enable low, command 90, one address cycle of 00.
  void IDReadSequence();
  // One gang read of the data port: the sockets whose word mismatched (low 4 bits).
  u16 GangRead();
  void CompareValueSet(u16 value);
  void CompareMaskSet(u16 mask);
  u16 CompareValueGet();
  // A block number a scheme handed over, checked before it indexes a table or is
  // addressed: block < m_DevBlocks, else 32 "assert failed: " with the condition.
  void CheckSchemeBlock(u32 block, u16 line, const char* condition);
  // No active socket is addressed outside the device: a die block of an active socket
  // at or beyond m_DevBlocks raises 32 (the callers leave such sockets out first).
  void CheckAddressBlocks(const u32* blocks, u16 line);

  // ---- Helpers of the device operations (stdnand_program, _verify, _erase, _mark) ----
  // Program, verify and blank check run CPU-driven (dev_options 0x4 or no page state
  // machine); otherwise on the state machine.
  bool CpuDriven() const;
  bool HasOTPAreas() const { return m_OTPInfo_p != nullptr && m_OTPInfo_p->num_areas != 0; }
  // The area loop of the one-time-programmable operations (stdnand_otp): op 0 program,
  // 1 verify, 2 read, 3 blank check; info is null for the blank check.
  int OTPAreas(int op, ImagePageInfo* info);
  // A word count a scheme handed over for a page: at most m_PageWords, else 32.
  u32 CheckPageWords(u32 words, u16 line);
  // Status 70 polled on the active sockets until ready, not protected and passed: the
  // sockets still failing (0 = every socket passed).
  u16 ProgStatusPoll(bool delay);
  // The CPU-read program status of one page, reported against that page: 0 or 6.
  int PageProgStatus(u32 blk, u32 page);
  int ReportProgFail(u16 fail, u32 blk, u32 page);
  // The image's mark check of one page when it is a mark page and the check is on.
  void CheckPageImageMarks(u32 blk, u32 page, u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode);
  // Sockets whose physical block lies outside the device after the last translation
  // (active ones only); with log, one event-log line names the block and the sockets.
  u8 OutsideSockets(u32 blk, bool log);
  // The host's numbers of the sockets of a mask, "Skt4, Skt2" (socket 0 first).
  static void HostSocketNames(u8 mask, char* out, std::size_t size);
  // A write into a block that is bad on the sockets of fail did not program: logged, and
  // those sockets are not failed for it (a bad block may well fail a program).
  void LogBadBlockWriteFail(u16 fail, u32 block, u32 page);
  // After SwitchToDie: leaves the outside sockets out of the die's sockets; false when
  // no socket is left.
  bool LeaveOutSockets(u32 die, const u32* dieIdx, u8 outside);
  // One image block of Program or Verify on every die: translation, dies, sockets.
  int ProgramImageBlock(ImagePageInfo& info, u32 blk, bool sm);
  int VerifyImageBlock(ImagePageInfo& info, u32 blk, bool sm);
  // The number under which the host's selection of image block blk is asked: with the
  // block offset on the CPU-driven paths and the erase, without it on the state machine's
  // and the streaming paths.
  u32 SelectionBlock(u32 blk, bool sm) const { return sm ? blk : blk + static_cast<u32>(m_BlkOffset); }
  // The same for the blocks the pre-programming takes out of the selection and power-up
  // gives back: the number the main pass of this board asks.
  u32 PreProgSelectionBlock(u32 blk) const { return SelectionBlock(blk, !CpuDriven()); }
  // The block walk of the device operations: each block of [first, end) that the host
  // selects for op (asked as SelectionBlock gives it), in order, until step(blk) fails or
  // the host says stop (RESULT_STOPPED).
  template <class Step>
  int ForEachSelectedBlock(int op, u32 first, u32 end, bool sm, Step&& step) {
    int result = 0;
    for (u32 blk = first; blk < end && result == 0; ++blk) {
      if (!m_FlashProgAPI_p->BlockEnableGet(op, SelectionBlock(blk, sm))) continue;
      if (m_FlashProgAPI_p->SysEvtChk() != 0) return RESULT_STOPPED;
      result = step(blk);
    }
    return result;
  }
  // step() on each die that holds the block of the last translation (dieIdx), with the
  // sockets outside the device left out there; stops at the first failure.
  template <class Step>
  int ForEachBlockDie(u32* dieIdx, u8 outside, Step&& step) {
    int result = 0;
    for (u32 d = 0; d < DieCount() && result == 0; ++d) {
      if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
      if (outside != 0 && !LeaveOutSockets(d, dieIdx, outside)) continue;
      result = step();
    }
    return result;
  }
  // Image block blk translated and step(dieBlocks, phys) run on each of its dies; with
  // log, a block mapped outside the device on some socket is logged. The socket
  // selection is restored afterwards when sockets were left out, or when restore asks.
  template <class Step>
  int OnBlockDies(u32 blk, bool log, bool restore, Step&& step) {
    u32 phys[MAX_SOCKET_NUM];
    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIdx[MAX_SOCKET_NUM];
    BlockNumTranslate(blk, phys, dieBlocks, dieIdx);
    const u8 outside = OutsideSockets(blk, log);
    const int result = ForEachBlockDie(dieIdx, outside, [&] { return step(dieBlocks, phys); });
    if (outside != 0 || restore) SetDutsState(0xFF);
    return result;
  }
  // One page's data from the scheme: its word count (checked at the caller's line), mode
  // and data pointers; the socket selection of the page (0: the page is passed over).
  u8 PageDataFetch(ImagePageInfo& info, u32 blk, u32 page, u16 line, u32& words, BadBlockMgr::DATA_MODE_E& mode,
                   u8* data[MAX_SOCKET_NUM]);
  // The walk over the initial bad blocks of FillBadBlock and MarkBadBlock (stdnand_mark).
  template <class Step>
  void ForEachBadBlockSocket(Step&& step);
  // Narrows the sockets to a page's selection sel when it names fewer than all four;
  // false when none of them is left (the selection is then restored).
  bool SelectPageSockets(u8 sel);
  // Page read set-up of the CPU-driven verify, blank check and read: 0 done, 1 failed.
  int PageReadSetup(u32 blk, u32* blocks, u32 page, bool maskIrq, bool secondConfirm);
  // Per-page bit-error allowance of an image block (the smaller of the scheme's and the
  // job's) into m_ErrBitsPerCompare.
  void SetBlockAllowance(u32 blk);
  // The state machine's compare of a page, collected and judged: 0 or 11.
  int CollectVerify(u32 blk, u32 page);
  // The block loop of both blank checks; each page checked CPU-driven or on the machine.
  int BlankCheckBlocks(bool sm);
  int BlankPageStd(u32 blk, u32* dieBlocks, u32 page);
  int BlankPageSM(u32 blk, u32* dieBlocks, u32 page);
  // Erase of one block in steps: the command (0 done, 1 failed), the status wait (the
  // sockets still failing) and the failure report (false: the job cannot go on).
  int EraseBlockStart(u32 blk, u32* dieBlocks);
  u16 EraseStatusWait();
  bool EraseFailReport(u32 blk, const u32* dieBlocks, u16 fail);

 public:
  // Sockets whose physical block, as the scheme gave it in the last BlockNumTranslate,
  // lies outside the device. Their die blocks name the image block number instead when
  // that lies inside the device; program and verify leave such sockets out of the block.
  u8 OutOfDeviceMask() const { return m_OutOfDeviceMask; }

 protected:
  u8 m_OutOfDeviceMask = 0;

 private:
  // Fills the members from the parameter record of the pinned constructors.
  void ParamsPinsSet(StdNandParamsPins* params);
  // The geometry both parameter records carry (StdNandParams, StdNandParamsPins).
  template <class Params>
  void GeometrySet(const Params& params);
  // The die's available and image windows and the available size.
  void WindowSet(u64 availStart, u64 imageStart, u64 availEnd, u64 imageEnd, u64 availSize);
  void CtorInit();
  // The driver brought to its defaults for this device: FPGA defaults and the page state
  // machine's parameters (when the FPGA has one), then the pins (stdnand_init).
  void DriverSetUp();
  void CheckSEPin();
  // The special features Initialize reads, in its order.
  void ReadSpecialFeatures();
  void ReadVerifySettings();
  void ReadFreePageSettings();
  void ReadDetectionSettings();
  void StreamingSwitchOff();
  void ReadExtraIDs();
  // The scans of BadBlockMemUpdate.
  int ScanTableStyle(u8* table);
  int ScanPageCheckStyle(u8* table);
  int ScanDefaultStyle(u8* table);
  // The safety ID re-read between blocks of a scan; false when the host said stop.
  bool SafetyIDCheck(u32 block);
  // Page read of the scheme styles; false when it failed (debug line already printed).
  bool ScanPageRead(u32 block, u32* dieBlocks, u32 page, bool tableStyle);
  // The mark-word compare of one mark page of the default scan.
  u16 MarkPageBadSockets();
  // Zeros into the mark pages of a block on the sockets where it was found bad.
  void FillMarkPagesWithZeros(u32 block, u32* dieBlocks, u8 sockets);
  // The report sequence to the scheme after the power-up scan.
  void ReportScanToScheme();
  // Address cycles of a page address for the address style: 3, 4 or 5 (0 above 7).
  u32 AddrCycleCount() const;
  // The address bytes of a row and column: [col, row0, row1, row2] for styles 0 and 1,
  // [col0, col1, row0, row1, row2, row3] for the others.
  void RowColumnBytes(u32 row, u32 column, u8* bytes) const;
  // DUT-specific address cycles bytes[i][first] .. bytes[i][n - 1], socket i its own.
  void SendAddressCycles(const u8 (*bytes)[6], u32 first, u32 n);
};
