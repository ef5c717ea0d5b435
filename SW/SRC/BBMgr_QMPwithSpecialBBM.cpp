// QMP with special bad-block mark (identifier 219).
#include "BBMgr_QMPwithSpecialBBM.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rtos.h"

BB_SCHEME_REGISTER(BBMgr_QMP_spBBM, 219, "QMP with Special BB Mark", "BBMgr_QMPwithSpecialBBM");

namespace {

constexpr const char* kKeyPage = "BBM location Page within Block";
constexpr const char* kKeyPages = "BBM location Pages";
constexpr const char* kKeyMainWord = "BBM location in Main Area";
constexpr const char* kKeyBytes = "BBM bytes in Main Area";

}  // namespace

BBMgr_QMP_spBBM::BBMgr_QMP_spBBM(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_QualcommMPF(BB_SCHEME_CTOR_ARGS), m_wBBMBytes(static_cast<u16>(m_dev_word_size)) {
  rtos::dbgprintf("BBMgr_QMP_spBBM construct\n");
}

BBMgr_QMP_spBBM::~BBMgr_QMP_spBBM() {
  rtos::dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
  rtos::heap_free(m_BBTable);
  m_BBTable = nullptr;
}

void BBMgr_QMP_spBBM::Initialize() {
  rtos::dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
  BBMgr_QualcommMPF::Initialize();
  if (m_BBTable == nullptr) {
    m_BBTable = static_cast<u8*>(rtos::heap_alloc(m_dev_blocks));
    if (m_BBTable == nullptr) BBRaise(*this, 553, __LINE__, _BBFileName, "Not Enough Available Memory., NULL == m_BBTable\n");
    std::memset(m_BBTable, 0, m_dev_blocks);
  }
  // Each key is taken only within the limit that the keys before it leave; otherwise the
  // value in place stays.
  const auto read = [&](const char* key, u16& member, u64 limit) {
    u32 v = 0;
    if (m_flashapi_p->SFValueGet(key, &v) && v <= limit) member = static_cast<u16>(v);
  };
  read(kKeyPage, m_wBBMPage, m_pages_per_blk - 1);
  read(kKeyPages, m_wBBMPageCnt, m_pages_per_blk - m_wBBMPage);
  read(kKeyMainWord, m_wBBMMainOffset, m_mainarea_sz_words - 1);
  read(kKeyBytes, m_wBBMBytes, static_cast<u64>(m_mainarea_sz_words - m_wBBMMainOffset) * m_dev_word_size);

  char line[160];
  m_flashapi_p->EvtLogPost("If use the BBM specified BBM detection, then:\n");
  std::snprintf(line, sizeof line, "BB location in Main Area: #%d(byte or word, depends on device, 0 based), takes #%d bytes\n",
                static_cast<int>(m_wBBMMainOffset), static_cast<int>(m_wBBMBytes));
  m_flashapi_p->EvtLogPost(line);
  std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", static_cast<int>(m_wBBMPage),
                static_cast<int>(m_wBBMPage) + static_cast<int>(m_wBBMPageCnt) - 1);
  m_flashapi_p->EvtLogPost(line);
  m_flashapi_p->EvtLogPost("----------------------------------------------\n");
}

int BBMgr_QMP_spBBM::BB_QueryStyle() { return BBMARK_PAGECHECK; }

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark() {
  if (m_BBTable != nullptr) std::memset(m_BBTable, 0, m_dev_blocks);
  return 1;
}

u32 BBMgr_QMP_spBBM::MarkWords() const {
  if (m_dev_word_size == 1) return m_wBBMBytes;
  if (m_dev_word_size == 2) return (m_wBBMBytes + 1u) / 2;
  BBRaise(*this, 553, __LINE__, _BBFileName, "DEVICE WIDTH not supported!\n");
}

int BBMgr_QMP_spBBM::BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) {
  page = j + m_wBBMPage;
  const u32 words = MarkWords();
  // Every word compared with the erased value and every bit masked (a set mask bit is not
  // compared), the spare words too, which the engine compares as well; then the mark's
  // bytes unmasked.
  std::fill(compData, compData + m_page_sz_words, u16{0xFFFF});
  std::fill(compMask, compMask + m_page_sz_words, u16{0xFFFF});
  for (u32 i = 0; i < words; ++i) {
    // x8: the word's only byte; x16: whole words, the last one a single byte when the
    // mark's length is odd.
    const bool one_byte = m_dev_word_size == 1 || (i + 1 == words && m_wBBMBytes % 2 != 0);
    compMask[m_wBBMMainOffset + i] = one_byte ? 0xFF00 : 0x0000;
  }
  return 1;
}

int BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int j, int blk, u16* result) {
  const u32 words = MarkWords();
  u16 found = 0;
  for (u32 i = 0; i < words; ++i) found = static_cast<u16>(found | result[m_wBBMMainOffset + i]);
  found &= 0x0F;
  if (m_BBTable != nullptr && blk >= 0 && static_cast<u32>(blk) < m_dev_blocks)
    m_BBTable[blk] = static_cast<u8>(m_BBTable[blk] | found);
  return found;
}

int BBMgr_QMP_spBBM::BB_MarkGetNumPages(int blk) { return m_wBBMPageCnt; }

bool BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* table) {
  if (m_BBTable != nullptr) std::memcpy(table, m_BBTable, m_dev_blocks);
  return true;
}
