// Shared pieces of the engine tests: this build's device cut to 256 blocks, a recording
// scheme registered under an identifier of its own (it logs every call the engine makes
// into it and answers as the test configures it), a bus tap that records the DUT-specific
// cycles, and a page writer that programs a page on one socket behind the engine's back
// (a mark that "appears" during a job).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "device_records.h"
#include "harness.h"
#include "host_errors.h"
#include "nand_package.h"
#include "simclock.h"
#include "stdnand.h"

namespace engine_test {

constexpr u32 kBlocks = 256;         // this build's device cut for tests
constexpr u32 kRecorderId = 7001;    // the recording scheme's identifier
constexpr u32 kMainBytes = 4096;     // 2048 main words
constexpr u32 kPageBytes = 4224;     // main and spare bytes
constexpr u32 kPageWords = 2112;

// ---- The recording scheme ----

struct RecorderConfig {
  int style = BBMARK_DEFAULT;
  u32 prog_blocks = 16;
  u32 mark_offset = 0;
  int mark_bad_result = 2;
  std::vector<u32> mark_bad[MAX_SOCKET_NUM];
  bool has_special = false;
  std::vector<u16> special;
  // BBMARK_TABLE: the pages to read, as (block, page).
  std::vector<std::pair<int, int>> table_pages;
  // BBMARK_PAGECHECK: pages per block, and the word judged in page 0 of each block.
  int check_pages = 0;
  u32 check_word = 2048;
  int check_page = 0;  // the page BB_MarkQueryPage names
  // BB_GetBadBlockInfo: the answer, and the table it hands back when true.
  bool info_answer = false;
  std::vector<u8> info_table;
  // Physical block of (image block, socket); null: the image block.
  std::function<u32(u32, int)> translate;
};

inline RecorderConfig& config() {
  static RecorderConfig c;
  return c;
}

inline std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}

// What the table style handed the scheme: per page, the four socket buffers.
inline std::vector<std::vector<std::vector<u16>>>& table_reads() {
  static std::vector<std::vector<std::vector<u16>>> r;
  return r;
}

// What the page-check style handed the scheme: (block, mismatch bits of the judged word).
inline std::vector<std::pair<int, u16>>& check_results() {
  static std::vector<std::pair<int, u16>> r;
  return r;
}

class RecordingScheme : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~RecordingScheme() override = default;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<RecordingScheme>(p); }

  void Initialize() override {
    log("Initialize");
    BadBlockMgr::Initialize();
  }
  void BlockNumTranslate(u32 blk, u32* phys) override {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = config().translate ? config().translate(blk, s) : blk;
  }
  u32 NumBlocksProgGet() override { return config().prog_blocks; }
  u32 NumBlocksReadGet() override { return config().prog_blocks; }
  u32 ReportBadBlock(u16 mask, u32 blk) override {
    char t[64];
    std::snprintf(t, sizeof t, "ReportBadBlock(0x%X, %u)", mask, blk);
    log(t);
    return BadBlockMgr::ReportBadBlock(mask, blk);
  }
  u32 ReportBackBadBlock(u8* table) override {
    log("ReportBackBadBlock");
    return 0;
  }
  void NewDevicesNotify() override {
    log("NewDevicesNotify");
    BadBlockMgr::NewDevicesNotify();
  }
  bool BadBlocksReadNotify() override {
    log("BadBlocksReadNotify");
    return BadBlockMgr::BadBlocksReadNotify();
  }
  void NewImageDataNotify() override { log("NewImageDataNotify"); }
  u32 GetBadBlockMarkOffset() override {
    log("GetBadBlockMarkOffset");
    return config().mark_offset;
  }
  void PostBadBlockInfo() override {
    log("PostBadBlockInfo");
    BadBlockMgr::PostBadBlockInfo();
  }
  int GetBlocksToMarkBad(int* counts, u32** lists, u8* markPage, int* markPages) override {
    log("GetBlocksToMarkBad");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
      counts[s] = static_cast<int>(config().mark_bad[s].size());
      lists[s] = config().mark_bad[s].empty() ? nullptr : config().mark_bad[s].data();
    }
    *markPages = 1;
    return config().mark_bad_result;
  }
  void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override { log("CleanUpGetBlocksToMarkBad"); }
  bool HasSpecialBBmark() override { return config().has_special; }
  u16* GetSpecialBBmark() override { return config().special.data(); }
  int BB_QueryStyle() override {
    log("BB_QueryStyle");
    return config().style;
  }
  int BB_InitialHandleBBMark() override {
    log("BB_InitialHandleBBMark");
    return 1;
  }
  int BB_TableGetNumPages() override { return static_cast<int>(config().table_pages.size()); }
  int BB_TableQueryPage(int i, int& blk, int& page) override {
    blk = config().table_pages[static_cast<std::size_t>(i)].first;
    page = config().table_pages[static_cast<std::size_t>(i)].second;
    return 0;
  }
  int BB_TableAnalyzeResult(int i, u16** data) override {
    std::vector<std::vector<u16>> page(MAX_SOCKET_NUM);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) page[static_cast<std::size_t>(s)].assign(data[s], data[s] + m_page_sz_words);
    table_reads().push_back(std::move(page));
    return 1;
  }
  int BB_MarkGetNumPages(int blk) override { return config().check_pages; }
  int BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) override {
    page = config().check_page;
    for (u32 k = 0; k < m_page_sz_words; ++k) {
      compData[k] = 0xFFFF;
      compMask[k] = k == config().check_word ? 0 : 0xFFFF;
    }
    return 0;
  }
  int BB_MarkAnalyzePageResult(int j, int blk, u16* result) override {
    const u16 bad = result[config().check_word];
    check_results().push_back({blk, bad});
    return bad != 0 ? 1 : 0;
  }
  bool BB_GetBadBlockInfo(u8* table) override {
    log("BB_GetBadBlockInfo");
    if (!config().info_answer) return false;
    if (!config().info_table.empty()) std::copy(config().info_table.begin(), config().info_table.end(), table);
    return true;
  }

 private:
  static void log(const std::string& text) { calls().push_back(text); }
};

inline bool QueryRecorder(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
  return BadBlockMgr::BBSchemeQueryAnswer(q, out, "Recording scheme", kRecorderId, "BBMgr_Recording",
                                          &RecordingScheme::Construct);
}

inline void register_recorder() {
  static const int registered = BadBlockMgr::AddBBScheme(&QueryRecorder);
  (void)registered;
}

// ---- The job and the module ----

// This build's device records cut to kBlocks blocks, and the module's records to match.
inline void cut_device_records() { sim::test::cut_device_records(kBlocks, kBlocks); }

// Four sockets of this build's device cut to 256 blocks, the recording scheme.
inline sim::Job engine_job() {
  register_recorder();
  cut_device_records();
  sim::Job job = sim::test::small_job(4);
  job.special_features["Bad block handling type"] = kRecorderId;
  return job;
}

// The host error f raised; a test failure when it raised none.
template <class F>
sim::HostError Raised(F f) {
  if (auto e = sim::test::host_error_of(f)) return *e;
  ADD_FAILURE() << "no error raised";
  return {};
}

inline StdNand* engine(sim::test::Rig& rig) { return static_cast<StdNand*>(rig.algorithm()); }

// The calls the scheme heard, from the first one named first on.
inline std::vector<std::string> calls_from(const std::string& first) {
  auto it = std::find(calls().begin(), calls().end(), first);
  return {it, calls().end()};
}

inline std::vector<std::string> report_calls() {
  std::vector<std::string> r;
  for (const std::string& c : calls())
    if (c.rfind("ReportBadBlock", 0) == 0) r.push_back(c);
  return r;
}

inline std::vector<std::string> hw_calls_named(const sim::test::Rig& rig, const std::string& prefix) {
  std::vector<std::string> r;
  for (const std::string& c : rig.hw_calls())
    if (c.rfind(prefix, 0) == 0) r.push_back(c);
  return r;
}

// The failures the host received with this operation.
inline std::vector<sim::SocketFail> fails_of(const sim::test::Rig& rig, AlgorithmTypes::DEV_OP_E op) {
  std::vector<sim::SocketFail> r;
  for (const sim::SocketFail& f : rig.socket_fails())
    if (f.op == op) r.push_back(f);
  return r;
}

// ---- A page written behind the engine's back ----

// Programs page `page` of device block `block` on socket `dut` alone with `bytes` (main
// and spare bytes in the image's order), through the FPGA's ports: 80, five address
// cycles, the words, 10, then waits out the program time.
inline void write_page(StdNand& e, sim::SimHost& host, int dut, u32 block, u32 page, const std::vector<u8>& bytes) {
  NANDHardwareAPI& api = *e.Driver();
  const u8 before = host.active_duts();
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (i != dut) host.SocketStateSet(SKT_STATE_OFF, 4 - i);
  api.PinSet(PIN_08, PIN_LEVEL_LOW);
  auto command = [&](u8 c) {
    api.SetCLE(true);
    api.m_GANG_DATA_REG.write(c);
    api.SetCLE(false);
  };
  command(0x80);
  const u32 row = block * 64 + page;
  const u8 addr[5] = {0, 0, static_cast<u8>(row), static_cast<u8>(row >> 8), static_cast<u8>(row >> 16)};
  api.SetALE(true);
  for (u8 a : addr) api.m_GANG_DATA_REG.write(a);
  api.SetALE(false);
  api.DataWriteBuff16(bytes.data(), static_cast<u32>(bytes.size() / 2));
  command(0x10);
  rtos::advance_ns(2'000'000);
  api.PinSet(PIN_08, PIN_LEVEL_HIGH);
  for (int i = 0; i < MAX_SOCKET_NUM; ++i)
    if (i != dut && (before & (1u << i))) host.SocketStateSet(SKT_STATE_ACTIVE, 4 - i);
}

// An erased page with a bad-block mark (0x0000) in spare word `word`.
inline std::vector<u8> marked_page(u32 word = 0) {
  std::vector<u8> p(kPageBytes, 0xFF);
  p[kMainBytes + 2 * word] = 0;
  p[kMainBytes + 2 * word + 1] = 0;
  return p;
}

// ---- A tap on the bus: the DUT-specific cycles ----

// Forwards every access to the board and records, for each gang-port write made while
// REG_DUT_SPECIFIC is 0xFFFF, the four values of REG_DUT1_ADDR to REG_DUT4_ADDR. It is on
// the bus from its construction to its end.
class BusTap : public hw::Board {
 public:
  explicit BusTap(hw::Board& board) : board_(board) { hw::attach(this); }
  ~BusTap() override { hw::attach(&board_); }
  BusTap(const BusTap&) = delete;
  BusTap& operator=(const BusTap&) = delete;
  u16 load16(u32 a) override {
    if (a == kGangPort) ++gang_reads;
    return board_.load16(a);
  }
  void store16(u32 a, u16 v) override {
    if (a >= kDutAddr && a < kDutAddr + 16 && (a - kDutAddr) % 4 == 0) addr_[(a - kDutAddr) / 4] = v;
    if (a == kDutSpecific) specific_ = v;
    if (a == kGangPort) {
      if (specific_ == 0xFFFF)
        cycles.push_back({addr_[0], addr_[1], addr_[2], addr_[3]});
      else
        gang_writes.push_back(v);
    }
    board_.store16(a, v);
  }
  u32 load32(u32 a) override { return board_.load32(a); }
  void store32(u32 a, u32 v) override { board_.store32(a, v); }
  void spin(u32 n) override { board_.spin(n); }
  u32 special_register(u32 n) override { return board_.special_register(n); }
  u32 interrupts_mask() override { return board_.interrupts_mask(); }
  void interrupts_restore(u32 s) override { board_.interrupts_restore(s); }

  std::vector<std::vector<u16>> cycles;  // DUT-specific cycles: the value of each socket
  std::vector<u16> gang_writes;           // other gang-port writes (commands, common data)
  u32 gang_reads = 0;

 private:
  static constexpr u32 kBase = 0xFA400000;
  static constexpr u32 kGangPort = kBase + 0x2;
  static constexpr u32 kDutAddr = kBase + 0x400;          // register ids 0 to 3
  static constexpr u32 kDutSpecific = kBase + 0x400 + 4 * 7;
  hw::Board& board_;
  u16 addr_[4] = {};
  u16 specific_ = 0;
};

}  // namespace engine_test
