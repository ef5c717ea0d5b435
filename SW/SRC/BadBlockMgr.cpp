// Framework services of the bad-block scheme base class: construction, set-up, the
// per-socket bad-block lists and their failing rules, the default page data, the event-log
// list of bad blocks, the failure of a socket for its bad blocks and the byte-order and
// table-copy services. The skip walk and its users are in BadBlockMgr_Skip.cpp.
#include "BadBlockMgr.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LM_Phapi.h"
#include "byteorder.h"
#include "rtos.h"

namespace {

// Collects the engine's bad-block reports in one list per socket and judges each socket by its
// list. Initialize allocates the lists and has to run first. NewDevicesNotify then empties them,
// ReportBadBlock fills them and BadBlocksReadNotify applies the failing rules, while
// PostBadBlockInfo and GetBadBlockTable read the result. The page services turn an image block and
// page into a pointer inside the data window that the caller supplies. Errors mostly leave through
// Raise, which does not return, so the code after it relies on the condition being met.
const char* const kFile = "BadBlockMgr";

// Longest piece of an event-log line that MgrLogMsg posts.
constexpr u32 kLogPiece = 85;

}  // namespace

const char* BadBlockMgr::m_spec_func_RBA_start = kSFKeyRBAStart;
const char* BadBlockMgr::m_spec_func_RBA_size = kSFKeyRBASize;
const char* BadBlockMgr::m_spec_func_UBA_start = kSFKeyUBAStart;
const char* BadBlockMgr::m_spec_func_BB_type = kSFKeyBBType;
const char* BadBlockMgr::m_spec_func_spare_area_type = kSFKeySpareArea;
const char* BadBlockMgr::m_spec_func_needed_good_blk_start = kSFKeyNeededGoodStart;
const char* BadBlockMgr::m_spec_func_needed_good_blk_size = kSFKeyNeededGoodSize;

// Allocates nothing: the lists come with Initialize, and m_bad_blk_entries = 0 makes
// ListCapacityCheck refuse until then. Page sizes arrive in bus words and are turned into bytes
// with data_width / 8: 1024 main and 32 spare words on a 16-bit bus give 2048 + 64 = 2112 bytes
// per page.
BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                         u32 page_size, u32 spare_sz_words, FlashProgAPI* api, u8 data_width,
                         u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                         u32 die_image_end, u32 dev_avail_size, u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_start(die_avail_start),
      m_die_image_start(die_image_start),
      m_dev_avail_size(dev_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_image_end(die_image_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_sz_words(page_size),
      m_spare_sz_words(spare_sz_words),
      m_page_sz_words(page_size + spare_sz_words),
      m_mainarea_sz_bytes(page_size * data_width / 8),
      m_spare_sz_bytes(spare_sz_words * data_width / 8),
      m_page_buf_sz_bytes((data_width / 8) * (page_size + spare_sz_words)),
      m_page_sz_bytes((data_width / 8) * (page_size + spare_sz_words)),
      m_dev_word_size(data_width / 8),
      m_data_width(data_width),
      m_use_spare_area(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(false),
      m_flashapi_p(api),
      m_bad_blk_table_p{},
      m_bad_blk_out_p(nullptr),
      m_bad_blk_listed{},
      m_bad_blk_found{},
      m_bb_mark_offset(bb_mark_offset),
      m_post_cnt(0),
      m_bad_blk_entries(0),
      m_bVLIncompatible(false) {}

// Also runs for a scheme that was never initialised, whose list pointers are still null.
BadBlockMgr::~BadBlockMgr() {
  DtorTrace("BadBlockMgr: dtor\n");
  for (auto& list : m_bad_blk_table_p) {
    if (list != nullptr) {
      rtos::heap_free(list);
      list = nullptr;
    }
  }
  rtos::heap_free(m_bad_blk_out_p);
  m_bad_blk_out_p = nullptr;
  // The helper's pointer would dangle once the pool block is reused.
  if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

// Callers have no code for the time after an error and count on control not coming back. The fault
// line is reached only when the host throw returns.
void BadBlockMgr::Raise(u32 code, u16 line, const char* file, const char* msg) const {
  LM_Phapi::HostExceptionThrow(m_flashapi_p, code, line, file, msg);
  rtos::fault("BadBlockMgr: error %u without a host interface\n", static_cast<unsigned>(code));
}

// The text goes through "%s", so a percent sign in it is not taken as a format.
void BadBlockMgr::DtorTrace(const char* text) { rtos::dbgprintf("%s", text); }

bool BadBlockMgr::ListCapacityCheck(u16 line) const {
  // Added in 64 bits, since a maximum of 0xFFFFFFFF would otherwise wrap to 0 and pass. Lists
  // created for a maximum of 20 hold 21 entries; a scheme that later sets 40 needs 41 and is
  // refused here.
  if (static_cast<u64>(m_blk_bad_max) + 1 <= m_bad_blk_entries) return true;
  ExcErrorMsg(32, line, kFile, "assert failed: m_blk_bad_max < m_bad_blk_entries");
  return false;
}

// ---- slot 0 ----

void BadBlockMgr::Initialize() {
  // Cleared before the keys are read, so that absent keys leave an area of size 0, which no block
  // number can fall into.
  m_needed_good_blk_start = 0;
  m_needed_good_blk_size = 0;
  m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_needed_good_blk_start);
  m_flashapi_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_needed_good_blk_size);
  // Summed in 64 bits: a 32-bit sum would let a start near 2^32 wrap past the check.
  if (static_cast<u64>(m_needed_good_blk_start) + m_needed_good_blk_size > m_dev_blocks) {
    // An area that ends exactly at the device's end is accepted: on 1024 blocks, start 1000 with
    // size 24 passes and size 25 raises.
    Raise(553, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
  }

  // Set whatever the spare-area key says; that key only chooses the line logged below.
  // NumWordsProgPerPageGet therefore counts the spare words unless a scheme clears this field
  // afterwards.
  m_use_spare_area = 1;

  u32 spare = 0;
  if (m_flashapi_p->SFValueGet(m_spec_func_spare_area_type, &spare)) {
    static const char* const kNames[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field",
                                         "ecc imx31"};
    char line[64];
    // The comparison with 6 keeps the index inside kNames and has to follow the number of names.
    std::snprintf(line, sizeof line, "Spare Area settings = %s",
                  spare < 6 ? kNames[spare] : "unkonw option");
    m_flashapi_p->EvtLogPost(line);
    rtos::dbgprintf(
        "Please note spare area will normally programmed even set as DISABLED unless BBM has other "
        "handling\n");
  }

  rtos::dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

  // A scheme may run this set-up more than once; the lists of a previous run go back.
  for (auto& list : m_bad_blk_table_p) {
    rtos::heap_free(list);
    list = nullptr;
  }
  rtos::heap_free(m_bad_blk_out_p);
  m_bad_blk_out_p = nullptr;
  // Stays 0 while the lists are rebuilt, so that ListCapacityCheck blocks the list operations if
  // an allocation below raises.
  m_bad_blk_entries = 0;

  // One entry more than the allowed maximum, so that ReportBadBlock can record that a socket
  // exceeded it.
  const u64 entries = static_cast<u64>(m_blk_bad_max) + 1;
  for (auto& list : m_bad_blk_table_p) {
    list = static_cast<BadBlkTable*>(rtos::heap_alloc(entries * sizeof(BadBlkTable)));
    // Lists allocated before the failure stay in the table and are freed by the next Initialize or
    // by the destructor.
    if (list == nullptr) Raise(553, __LINE__, kFile, "No enough memory allocated\n");
    std::memset(list, 0, entries * sizeof(BadBlkTable));
  }
  m_bad_blk_out_p = static_cast<u32*>(rtos::heap_alloc(entries * sizeof(u32)));
  if (m_bad_blk_out_p == nullptr) Raise(553, __LINE__, kFile, "No enough memory allocated\n");
  std::memset(m_bad_blk_out_p, 0, entries * sizeof(u32));
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    m_bad_blk_listed[s] = 0;
    m_bad_blk_found[s] = 0;
  }

  // Written only once all lists and the output buffer exist, because from here on
  // ListCapacityCheck lets callers use them.
  m_bad_blk_entries = entries;
  m_post_cnt = 0;
  m_initialized = true;
  // The helper gets the pointer only after set-up has succeeded; the destructor withdraws it.
  LM_Phapi::m_BBMgr_p = this;
  if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
}

// ---- slots 4 to 7: page data ----

u32 BadBlockMgr::NumWordsProgPerPageGet(u32 blk, u32 page) {
  // The answer is in bus words, not bytes: 1024 main and 32 spare words give 1056, on either bus
  // width.
  return m_page_size + (m_use_spare_area != 0 ? m_spare_sz_words : 0);
}

// The call is virtual, so a scheme that overrides only the programming count changes the reading
// count with it.
u32 BadBlockMgr::NumWordsReadPerPageGet(u32 blk, u32 page) { return NumWordsProgPerPageGet(blk, page); }

void BadBlockMgr::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  ImagePageGet(blk, page, mode, data, info, __LINE__, kFile);
}

void BadBlockMgr::ImagePageGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info, u16 line,
                               const char* file) {
  // Limits the pages to the m_img_blocks blocks of the image; the overload with image_blocks lets
  // a scheme go beyond them.
  ImagePageGet(blk, page, mode, data, info, line, file, m_img_blocks);
}

void BadBlockMgr::ImagePageGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info, u16 line,
                               const char* file, u64 image_blocks) {
  mode = DATA_MODE_COMMON;
  // Checked on its own, because a page number past the block's end would still give a valid
  // offset, but in the next block's data.
  if (page >= m_pages_per_blk) Raise(40, line, file, nullptr);
  // The image holds whole pages, spare bytes included, one after another. With 64 pages per block
  // and 2112 bytes per page, block 2, page 3 begins at (2 * 64 + 3) * 2112 = 276672.
  const u64 offset = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
  const u64 image_end = image_blocks * m_pages_per_blk * m_page_sz_bytes;
  if (offset >= image_end) Raise(40, line, file, nullptr);
  // Raises only when the block is outside both ranges, since programming and reading share this
  // function and a scheme may serve different counts for the two.
  if (blk >= NumBlocksProgGet() && blk >= NumBlocksReadGet()) Raise(40, line, file, nullptr);

  // The window begins at image byte data_offset_lo. The page's place in it is worked out
  // as a number first, so that a page before the window (a wrapped difference) or beyond
  // it never forms a pointer outside the window.
  if (info.beg_data_p == nullptr || info.end_data_p == nullptr || info.end_data_p < info.beg_data_p) {
    Raise(40, line, file, nullptr);
  }
  // end_data_p points at the last byte of the window, not behind it, hence the + 1.
  const u64 window = static_cast<u64>(info.end_data_p - info.beg_data_p) + 1;
  // The difference is taken modulo 2^32, which still gives the right distance when the page lies
  // past 4 GiB: offset 0x100000800 in a window that begins at 0xFFFFF000 gives 0x1800.
  const u64 rel = static_cast<u32>(static_cast<u32>(offset) - info.data_offset_lo);
  // The first test has to come first, because window - rel would wrap for a larger rel. In a
  // window of 4224 bytes a page of 2112 bytes fits at rel 2112, but no longer at 2113.
  if (rel > window || m_page_sz_bytes > window - rel) Raise(40, line, file, nullptr);

  u8* p = info.beg_data_p + rel;
  // The common mode promises the same pointer in all entries, so the caller's array needs
  // MAX_SOCKET_NUM elements.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = p;
}

void BadBlockMgr::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
  DATA_MODE_E mode;
  u8* data[MAX_SOCKET_NUM] = {};
  // The qualified call passes by a scheme's own PageDataGet, so reads are compared with the plain
  // image page. Entry 0 is enough because this default fills all entries alike.
  BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  out = data[0];
}

// ---- slots 8 to 14: the report sequence ----

u32 BadBlockMgr::ReportBadBlock(u16 mask, u32 blk) {
  if (!m_initialized) Raise(32, __LINE__, kFile, "not intialized");
  if (!ListCapacityCheck(__LINE__)) return 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // One call can enter the block for several sockets: mask 0x5 adds it to the lists of sockets 0
    // and 2. Blocks are kept in the order reported, and a block reported twice is entered twice.
    if ((mask & (1u << s)) == 0) continue;
    // The list has one entry beyond the maximum: it records that the socket has too many.
    if (m_bad_blk_listed[s] <= m_blk_bad_max) {
      m_bad_blk_table_p[s][m_bad_blk_listed[s]].blk_num = blk;
      ++m_bad_blk_listed[s];
    }
    // Counts on after the list is full: with a maximum of 20, 25 reports leave 21 listed and 25
    // found.
    ++m_bad_blk_found[s];
  }
  return 0;
}

u32 BadBlockMgr::ReportBackBadBlock(u8* table) { return 0; }

// Has to come before the reports for a new set of devices; otherwise ReportBadBlock would append
// to the lists of the previous set.
void BadBlockMgr::NewDevicesNotify() {
  if (!m_initialized) Raise(32, __LINE__, kFile, "not intialized");
  if (!ListCapacityCheck(__LINE__)) return;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Clears the whole entries, so replacement blocks that a scheme noted for the previous devices
    // go as well.
    std::memset(m_bad_blk_table_p[s], 0, m_bad_blk_entries * sizeof(BadBlkTable));
    m_bad_blk_listed[s] = 0;
    m_bad_blk_found[s] = 0;
  }
}

bool BadBlockMgr::BadBlocksReadNotify() { return FailingRulesRun(true, nullptr); }

// Gives each socket at most one message: the list is searched only when its length is within the
// maximum, and the search ends at the first block that breaks a rule. A message left empty means
// the socket passed.
bool BadBlockMgr::FailingRulesRun(bool block0_fails, u8* failed) {
  bool stop = false;
  if (failed != nullptr) *failed = 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Messages carry the host's socket number, which runs the other way: index 0 is socket 4 and
    // index 3 is socket 1.
    const int k = static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1));
    char msg[100];
    msg[0] = '\0';
    if (m_bad_blk_listed[s] > m_blk_bad_max) {
      std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", k,
                    static_cast<int>(m_bad_blk_listed[s] + 1));
      // Schemes that use the list afterwards see at most the allowed number of entries.
      m_bad_blk_listed[s] = m_blk_bad_max;
    } else {
      // The end is exclusive and held in 64 bits, so an area reaching up to 2^32 does not wrap.
      // With size 0 the end equals the start and no block matches.
      const u64 rgb_end = static_cast<u64>(m_needed_good_blk_start) + m_needed_good_blk_size;
      for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
        const u32 b = m_bad_blk_table_p[s][i].blk_num;
        if (b == 0 && !block0_fails) continue;
        if (b == 0) {
          std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%d", k);
          break;
        }
        if (b >= m_needed_good_blk_start && b < rgb_end) {
          std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%d", k);
          break;
        }
      }
    }
    if (msg[0] == '\0') continue;
    // Marked before the host is asked, so the bit is set whatever the host answers.
    if (failed != nullptr) *failed = static_cast<u8>(*failed | (1u << s));
    // The loop goes on after a stop answer, so that the remaining failing sockets also get their
    // line and report.
    if (SocketFailPost(s, "%s", msg)) stop = true;
  }
  return stop;
}

// The shift is done before the mask: with an active mask of 0x6, sockets 1 and 2 are active and
// socket 0 is not.
bool BadBlockMgr::SocketActive(int s) const { return (ActiveDUTMaskGet() >> s & 1u) != 0; }

bool BadBlockMgr::SocketFailPost(int s, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // A line longer than 255 characters is cut to fit the buffer.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_flashapi_p->EvtLogPost(line);
  // The host's answer is turned round: SocketFailSet gives false when the job is to stop, and this
  // function then gives true.
  return !m_flashapi_p->SocketFailSet(AlgorithmTypes::DEV_OP_READ, static_cast<u8>(1u << s), 0, 1);
}

void BadBlockMgr::NewImageDataNotify() {}

u32 BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }

void BadBlockMgr::PostBadBlockInfo() {
  ++m_post_cnt;
  u32 most = 0;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (m_bad_blk_listed[s] > most) most = m_bad_blk_listed[s];
  }
  // One buffer sized for the longest list serves all sockets: 60 bytes for the head and 8 per
  // entry, so 20 listed blocks give 220 bytes.
  const std::size_t buf_len = 8 * static_cast<std::size_t>(most) + 60;
  char* msg = static_cast<char*>(rtos::heap_alloc(buf_len));
  if (msg == nullptr) Raise(553, __LINE__, kFile, "No enough memory allocated\n");
  const u16 active = ActiveDUTMaskGet();

  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    // Starting at 0 overwrites the previous socket's line.
    std::size_t len = 0;
    // Appends within the buffer: a head longer than the buffer is cut, never overrun.
    const auto append = [&](const char* format, auto value) {
      if (len + 1 >= buf_len) return;
      const int n = std::snprintf(msg + len, buf_len - len, format, value);
      // snprintf returns the length the text would have needed, which can exceed what was written;
      // the limit keeps len on the terminator.
      if (n > 0) len = std::min(len + static_cast<std::size_t>(n), buf_len - 1);
    };
    append("Skt%d bad blocks= ", static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
    if ((active & (1u << s)) == 0) {
      append("%s", "<disabled> ");
    } else {
      append("<%2d>", static_cast<int>(m_bad_blk_found[s]));
      // The two counts differ when reports came in after the list was full, or when
      // FailingRulesRun cut the list to the maximum.
      if (m_bad_blk_found[s] > m_bad_blk_listed[s]) {
        append(" found(only %2d listed)", static_cast<int>(m_bad_blk_listed[s]));
      }
    }
    // Runs for disabled sockets too, so blocks listed before a socket dropped out still appear
    // after its "<disabled>" head.
    for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
      char entry[16];
      const int n = std::snprintf(entry, sizeof entry, " %d,", static_cast<int>(m_bad_blk_table_p[s][i].blk_num));
      // Besides the rule of six characters per entry, an entry of more digits than the
      // buffer's allowance of eight characters stops here instead of running past it.
      if (!(len + 6 < buf_len) || len + static_cast<std::size_t>(n) >= buf_len) {
        // Freed before the error is reported, since that call may not come back.
        rtos::heap_free(msg);
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
        return;
      }
      // The extra byte copies the terminator, so msg is a complete string after each entry.
      std::memcpy(msg + len, entry, static_cast<std::size_t>(n) + 1);
      len += static_cast<std::size_t>(n);
    }
    MgrLogMsg(msg, static_cast<int>(buf_len));
  }
  rtos::heap_free(msg);
}

// ---- slots 15 to 22: defaults ----

int BadBlockMgr::GetBlocksToMarkBad(int* counts, u32** lists, u8* markPage, int* markPages) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {}
bool BadBlockMgr::FillBadBlocksWithZeros() { return false; }
bool BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return false; }
bool BadBlockMgr::HasSpecialBBmark() { return false; }
u16* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
u32 BadBlockMgr::GetNumBlocksPreProg() { return 0; }
// The answer has the value of BB_NO_BLOCK, and phys is left unwritten. It goes with the count of 0
// above, so a scheme that overrides one needs to override both.
u32 BadBlockMgr::GetPreProgBlock(u32 i, u32* phys) { return 0xFFFFFFFFu; }

// ---- the bad-block mark keys ----

void BadBlockMgr::SpecialBBmarkBuild(u16* table, u32 entries, const BB_MARK_KEY_RULE& rule, u16 line) {
  if (table == nullptr || entries == 0) return;
  for (u32 k = 0; k + 1 < entries; ++k) table[k] = BB_SPMARK_SKIP;
  // The end code goes in the last entry, and the writes below have to leave it there, because the
  // table's reader stops at it.
  table[entries - 1] = BB_SPMARK_END;

  u32 valid = 0, offset = 0, masks = 0;
  // Stays 0 when the key is absent, which then counts as not valid.
  if (rule.valid_key) m_flashapi_p->SFValueGet(kBBMarkKeyValid, &valid);
  if (rule.offset_required) {
    SFValueGetPrivate(kBBMarkKeyOffset, &offset, line, rule.file);
  } else {
    m_flashapi_p->SFValueGet(kBBMarkKeyOffset, &offset);
  }
  m_flashapi_p->SFValueGet(kBBMarkKeyMasks, &masks);

  u16 code;
  if (m_dev_word_size == 1) {
    code = BB_SPMARK_LOW_GOOD;  // an 8-bit bus word is one byte
  } else if (m_dev_word_size == 2) {
    const bool keyed = !rule.valid_key || valid != 0;
    // When the rule reads the valid key and it is 0, the masks setting is ignored and the whole
    // word is judged.
    switch (keyed ? masks : 0) {
      case 0: code = BB_SPMARK_WORD_GOOD; break;
      case 1: code = BB_SPMARK_LOW_GOOD; break;
      case 2: code = BB_SPMARK_HIGH_GOOD; break;
      default: code = rule.other_mask_code; break;
    }
  } else {
    Raise(553, line, rule.file, "device data width specified niether 16 nor 8!?");
  }

  const bool with_offset = !rule.valid_key || valid != 0;
  // The position has to lie before the end code and inside the spare area. With 33 entries and 32
  // spare words, offsets 0 to 31 pass and 32 raises.
  if (with_offset && (static_cast<u64>(offset) + 1 >= entries || offset >= m_spare_sz_words)) {
    const u32 last = std::min(entries - 1, m_spare_sz_words);
    char msg[120];
    std::snprintf(msg, sizeof msg, "%s %u lies outside the special bad block mark table (0 to %d)",
                  kBBMarkKeyOffset, static_cast<unsigned>(offset), static_cast<int>(last) - 1);
    Raise(552, line, rule.file, msg);
  }

  // Main area of 512 bytes: 512 words on an 8-bit bus, 256 on a 16-bit bus.
  const bool small_page = m_page_size * m_dev_word_size == 512;
  table[0] = code;
  // The bound keeps position 5 off the end code in a table of six entries or fewer.
  if ((!rule.fifth_small_only || small_page) && 5 + 1 < entries) table[5] = code;
  // All positions share one code, so an offset of 0 or 5 merely writes the same value again.
  if (with_offset) table[offset] = code;
}

u16* BadBlockMgr::SpecialBBmarkNew(u32 entries, u32 end, u16 line, const char* file) {
  // The memory comes from the host interface, so it has to go back through SpecialBBmarkFree and
  // not through rtos::heap_free.
  u16* table = static_cast<u16*>(m_flashapi_p->MemAlloc(entries * static_cast<u32>(sizeof(u16))));
  if (table == nullptr) Raise(553, line, file, "Out of memory");
  // With 8 entries and end 6, codes 0 to 5 are not judged and 6 and 7 are end codes. At least one
  // end code requires end to be below entries.
  for (u32 k = 0; k < entries; ++k) table[k] = k < end ? BB_SPMARK_SKIP : BB_SPMARK_END;
  return table;
}

void BadBlockMgr::SpecialBBmarkFree(u16*& table) {
  if (table == nullptr) return;
  m_flashapi_p->MemFree(table);
  // Clears the caller's own pointer, so a second call does nothing.
  table = nullptr;
}

void BadBlockMgr::LargePageMarkOffsetSelect(u32 offset, u16 line, const char* file) {
  u32 setting = 0;
  if (!m_flashapi_p->SFValueGet(kBBMarkKeyOffset, &setting) || setting != 1) return;
  // The page size is in bus words, so a page of 2048 main bytes on a 16-bit bus counts as 1024 and
  // raises.
  if (m_page_size != 2048) Raise(553, line, file, "Invalid setting for \"BB Marker Offset\"");
  m_bb_mark_offset = offset;
}

// ---- slots 24 to 26 ----

void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width) {
  // A missing source cannot be read from, with or without a destination.
  if (src == nullptr) Raise(553, __LINE__, kFile, "wrong parameters 1\n");
  // Without a destination the bytes are exchanged in place.
  if (dst == nullptr) dst = src;
  if (width == 0) width = static_cast<u8>(m_dev_word_size * 8);
  // Length 0 stands for a whole page, spare bytes included.
  if (len == 0) len = m_page_sz_bytes;
  switch (width) {
    case 8:
      // memmove, because the two ranges may overlap.
      if (dst != src) std::memmove(dst, src, len);
      break;
    case 16:
      // An odd length would make the loop read and write one byte beyond the end.
      if (len % 2 != 0) Raise(553, __LINE__, kFile, "wrong parameters A\n");
      for (u32 i = 0; i < len; i += 2) {
        // Both bytes are read before either is written, which the in-place case depends on.
        const u8 a = src[i], b = src[i + 1];
        dst[i] = b;
        dst[i + 1] = a;
      }
      break;
    case 32:
      if (len % 4 != 0) Raise(553, __LINE__, kFile, "wrong parameters A\n");
      for (u32 i = 0; i < len; i += 4) {
        // Reverses each group of four, so 11 22 33 44 becomes 44 33 22 11; again all are read
        // before the first write.
        const u8 a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        dst[i] = d;
        dst[i + 1] = c;
        dst[i + 2] = b;
        dst[i + 3] = a;
      }
      break;
    default:
      Raise(553, __LINE__, kFile, "wrong parameters 2\n");
  }
}

bool BadBlockMgr::GeneratedPageSwaps() const {
  return m_dev_word_size == 2 && !m_flashapi_p->JobOptionGet(JOB_OPTION_BYTE_SWAP);
}

void BadBlockMgr::GeneratedPageOrder(u8* buf, u32 len) {
  if (!GeneratedPageSwaps()) return;
  // Qualified: the rule is the framework's, whatever a scheme makes of slot 24.
  BadBlockMgr::BBMgr_SwapEndian(buf, len, nullptr, 16);
}

bool BadBlockMgr::BBMDisturbBlankCheck() { return false; }

// src holds the engine's table-scan buffer: one 16-bit unit per bus word, in memory. The
// target lays a unit out most significant byte first, so width 16 gives each unit as a
// big-endian byte pair; width 8 keeps the unit's low byte, the only one an 8-bit bus carries.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 count, u8 width) {
  if (width == 0) width = static_cast<u8>(m_dev_word_size * 8);
  // The count is in bus words, so at width 16 the destination needs twice as many bytes; the
  // source holds two bytes per unit at either width.
  if (count == 0) count = m_page_size + m_spare_sz_words;
  if (width != 8 && width != 16) Raise(553, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
  for (u32 k = 0; k < count; ++k) {
    u16 unit;
    // Copied bytewise, since src is a byte pointer and need not be aligned for a 16-bit read.
    std::memcpy(&unit, src + 2 * static_cast<std::size_t>(k), sizeof unit);
    if (width == 16) {
      // A unit of 0x1234 is stored as 12 34.
      put_be16(dst + 2 * static_cast<std::size_t>(k), unit);
    } else {
      // A unit of 0x1234 is stored as 34.
      dst[k] = static_cast<u8>(unit & 0xFF);
    }
  }
}

// ---- slots 27 to 40: defaults ----

int BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
// Writes neither page nor the compare patterns, so a scheme that answers BBMARK_PAGECHECK has to
// supply its own version.
int BadBlockMgr::BB_MarkQueryPage(int j, int blk, int& page, u16* compData, u16* compMask) { return 0; }
int BadBlockMgr::BB_MarkAnalyzePageResult(int j, int blk, u16* result) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int blk) { return 0; }
// Names no table page and leaves blk and page unwritten; a scheme with the table style has to
// override it together with its companions below.
int BadBlockMgr::BB_TableQueryPage(int i, int& blk, int& page) { return 0; }
int BadBlockMgr::BB_TableAnalyzeResult(int i, u16** data) { return 0; }
int BadBlockMgr::BB_TableGetNumPages() { return 0; }
bool BadBlockMgr::BB_GetBadBlockInfo(u8* table) { return false; }
u32 BadBlockMgr::GetPIValue(u32* value, u32 index) { return 0; }
u8 BadBlockMgr::QueryExpOnChipECCState(int blk) { return 0; }
bool BadBlockMgr::NeedBBMStyleErase() { return false; }
u32 BadBlockMgr::ErrorBitsAllowedPerSector(int blk) { return 0xFFFFFFFFu; }
u32 BadBlockMgr::TotallyErrorBitsAllowedInBlock(int blk) { return 0xFFFFFFFFu; }

// ---- services ----

void BadBlockMgr::SFValueGetPrivate(const char* key, u32* value, u16 line, const char* file) {
  if (m_flashapi_p->SFValueGet(key, value)) return;
  char msg[160];
  // A null key is printed as empty text, since "%s" needs a valid string.
  std::snprintf(msg, sizeof msg, "Missing parameter: %s", key != nullptr ? key : "");
  Raise(553, line, file, msg);
}

void BadBlockMgr::MgrLogMsg(const char* text, int bufLen) {
  if (text == nullptr) return;
  // Without a buffer length the text is posted whole, not split into pieces.
  if (bufLen <= 0) {
    m_flashapi_p->EvtLogPost(text);
    return;
  }
  // The text's length counts to its terminator, but never beyond the caller's buffer.
  const u32 length = static_cast<u32>(strnlen(text, static_cast<std::size_t>(bufLen)));
  char piece[kLogPiece + 1];
  auto post = [&](u32 from, u32 count) {
    std::memcpy(piece, text + from, count);
    piece[count] = '\0';
    m_flashapi_p->EvtLogPost(piece);
  };
  u32 pos = 0;
  // pos never passes length, so the unsigned difference cannot wrap.
  while (length - pos > kLogPiece) {
    u32 cut = 0;
    // Searches back from the last character of a full piece for a comma, which then ends the
    // piece: a comma at index 80 gives a first piece of 81 characters. Stopping above pos means a
    // found cut is never 0, so 0 can stand for none.
    for (u32 i = pos + kLogPiece - 1; i > pos; --i) {
      if (text[i] == ',') {
        cut = i;
        break;
      }
    }
    // A stretch without a comma within reach is cut at the longest piece.
    const u32 count = cut != 0 ? cut - pos + 1 : kLogPiece;
    post(pos, count);
    pos += count;
  }
  // The rest has 1 to 85 characters; an empty text is posted as one empty line.
  post(pos, length - pos);
}

// Read in 64 bits: an image of 4 GiB or more must not wrap into a small size.
u64 BadBlockMgr::JobImageBytes() const {
  const char* text = m_flashapi_p->JobInfoGet(JOB_INFO_IMAGE_SIZE);
  // strtoull stops at the first character that is not a digit and gives 0 when there is no number.
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 0;
}

u64 BadBlockMgr::JobImageBlocks() const {
  const u64 block_bytes = static_cast<u64>(m_pages_per_blk) * m_page_sz_bytes;
  // Rounds up: with blocks of 135168 bytes, an image of 135169 bytes counts as 2 blocks. A block
  // size of 0 gives 0 instead of a division by zero.
  return block_bytes != 0 ? (JobImageBytes() + block_bytes - 1) / block_bytes : 0;
}

void BadBlockMgr::ImageReachCheck(u32 first, u32 count, const char* what, u16 line, const char* file) const {
  // With count 0 there is no last block to check, and the subtraction below would give first - 1.
  if (count == 0) return;
  const u64 blocks = JobImageBlocks();
  const u64 last = static_cast<u64>(first) + count - 1;
  // Blocks count from 0, so reaching block 1003 (first 1000, count 4) takes an image of at least
  // 1004 blocks.
  if (blocks > last) return;
  char msg[160];
  std::snprintf(msg, sizeof msg, "Image blks (%" PRIu64 ") do not reach the %s at image blocks %" PRIu64 " to %" PRIu64,
                blocks, what, static_cast<u64>(first), last);
  Raise(553, line, file, msg);
}

u64 BadBlockMgr::UserDataSizeCheck(u64 maxBytes) {
  const u64 size = JobImageBytes();
  const char* why = nullptr;
  s64 provided = 0, max = 0;
  // Without a device size the die figures are not consulted and the image is held against maxBytes
  // alone.
  if (m_dev_avail_size == 0) {
    if (size > maxBytes) {
      why = "User data image size exceeds maximum available size";
      provided = static_cast<s64>(size);
      max = static_cast<s64>(maxBytes);
    }
  } else {
    const u32 die_image = m_die_image_end - m_die_image_start;
    const u32 die_avail = m_die_avail_end - m_die_avail_start;
    // The rules run from the whole device down to the die, and only the first one broken is
    // reported. Equal sizes pass in each of them.
    if (size > m_dev_avail_size) {
      why = "Whole user data image size exceeds whole maximum available size on the devic";
      provided = static_cast<s64>(size);
      max = m_dev_avail_size;
    } else if (die_image > die_avail) {
      why = "User data image size for the Die exceeds maximum available size on the Die";
      provided = die_image;
      max = die_avail;
    } else if (die_avail > maxBytes) {
      why = "User data image size exceeds maximum available size on the Die for the requirement of the "
            "BadBlockScheme";
      provided = die_avail;
      max = static_cast<s64>(maxBytes);
    }
  }
  if (why != nullptr) {
    char msg[200];
    std::snprintf(msg, sizeof msg, "%s (%" PRId64 " bytes provided, %" PRId64 " bytes max)", why, provided, max);
    Raise(41, __LINE__, kFile, msg);
  }
  return size;
}

// All sockets share one output buffer, which the object owns: the next call overwrites it and
// Initialize or the destructor frees it, so a caller that needs two sockets' lists has to copy the
// first.
u32 BadBlockMgr::GetBadBlockTable(u32 socket, u32** out) {
  if (out == nullptr) {
    ExcErrorMsg(32, __LINE__, kFile, "assert failed: pBBTable != NULL");
    return 0;
  }
  if (socket >= MAX_SOCKET_NUM) {
    ExcErrorMsg(32, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
    return 0;
  }
  if (!ListCapacityCheck(__LINE__)) return 0;
  // Clears what an earlier call left, so entries past the count read 0. As 0 is also a valid block
  // number, callers have to go by the count.
  std::memset(m_bad_blk_out_p, 0, (static_cast<u64>(m_blk_bad_max) + 1) * sizeof(u32));
  for (u32 i = 0; i < m_bad_blk_listed[socket]; ++i) m_bad_blk_out_p[i] = m_bad_blk_table_p[socket][i].blk_num;
  *out = m_bad_blk_out_p;
  return m_bad_blk_listed[socket];
}
