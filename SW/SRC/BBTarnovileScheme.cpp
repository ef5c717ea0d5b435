// The fixed-region management-page schemes (51 and 65).
#include "BBTarnovileScheme.h"

#include <cstdio>
#include <cstring>

#include "LM_Phapi.h"
#include "LineColumnEcc.h"
#include "byteorder.h"

namespace {

const char* const kKeyLanguageCnt = "Tarnovile2 - language cnt";
const u8 kSignature[10] = {'T', 'a', 'r', 'n', 'o', 'v', 'i', 'l', 'e', '2'};
constexpr u32 kListSlot = 200;
constexpr u32 kListAt = 256;
constexpr u32 kHalfBytes = 128;
// Group offsets that the work space holds, in slot order; 0, 1 and 68 hold addresses whose
// check words go to 2, 3 and 69.
constexpr u32 kGroupCopies[6] = {0, 1, 2, 3, 68, 69};
constexpr u32 kCopySlots = 6;

u32 SlotByte(u32 slot) {
  if (slot < 100) return 10 + 4 * slot;
  if (slot < kListSlot) return 128 + 4 * (slot - 100);
  return kListAt + 4 * (slot - kListSlot);
}

}  // namespace

BBTarnovileScheme::BBTarnovileScheme(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_Skip(BB_SCHEME_CTOR_ARGS),
      m_dwMainBytes(m_page_size * m_dev_word_size),
      m_dwSpareBytes(m_spare_sz_words * m_dev_word_size),
      m_dwPageBytes(m_dwMainBytes + m_dwSpareBytes) {}

BBTarnovileScheme::~BBTarnovileScheme() {
  for (u8*& p : m_MgmtPage_p) {
    if (p != nullptr) m_flashapi_p->MemFree(p);
    p = nullptr;
  }
}

void BBTarnovileScheme::Initialize() {
  const TARNOVILE_PLAN& plan = Plan();
  for (u8*& p : m_MgmtPage_p) {
    if (p == nullptr) p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dwPageBytes));
    if (p == nullptr) PlanRaise(553, __LINE__, "Out of memory");
  }
  m_dwLanguageCnt = plan.fixed_groups;
  if (m_dwLanguageCnt == 0) {
    SFValueGetPrivate(kKeyLanguageCnt, &m_dwLanguageCnt, __LINE__, plan.file);
    if (m_dwLanguageCnt != 4 && m_dwLanguageCnt != 5)
      PlanRaise(553, __LINE__, "Parameter out of range: Tarnovile2 - language cnt ");
  }
  // Every region of the plan must lie on the device, in order, and the page must hold the
  // list of the most bad blocks allowed.
  char msg[140];
  const u64 plan_blocks = RegionE() + 1 + static_cast<u64>(plan.end_region) + kGroupBlocks * m_dwLanguageCnt;
  if (m_dev_blocks < plan_blocks) {
    std::snprintf(msg, sizeof msg, "The region plan needs %u blocks or more, the device has %u",
                  static_cast<unsigned>(plan_blocks), static_cast<unsigned>(m_dev_blocks));
    PlanRaise(552, __LINE__, msg);
  }
  if (m_dwPageBytes < kListAt || m_blk_bad_max > (m_dwPageBytes - kListAt) / 4) {
    std::snprintf(msg, sizeof msg, "A list of %u bad blocks does not fit the management page (%u at most)",
                  static_cast<unsigned>(m_blk_bad_max),
                  static_cast<unsigned>(m_dwPageBytes < kListAt ? 0 : (m_dwPageBytes - kListAt) / 4));
    PlanRaise(552, __LINE__, msg);
  }

  void* space = nullptr;
  const u32 size = m_flashapi_p->WorkSpaceGet(&space);
  const u64 needed = static_cast<u64>(Slots()) * BlockBytes();
  if (space == nullptr || size < needed)
    LM_Phapi::HostExceptionThrow(m_flashapi_p, 545, __LINE__, plan.file, "Work Space not large enough, check Database !!!");
  m_WorkSpace_p = static_cast<u8*>(space);
  const auto read = [&](u32 blk, u8* to) {
    u8* buf = to;
    if (m_flashapi_p->ImageBufGet(static_cast<u64>(blk) * BlockBytes(), &buf, static_cast<u32>(BlockBytes())) !=
        BlockBytes())
      PlanRaise(552, __LINE__, "ImageBufGet Failed");
    if (buf != to) std::memcpy(to, buf, static_cast<std::size_t>(BlockBytes()));
    TargetOrder(to, BlockBytes());
  };
  for (u32 r = 0; r < plan.runs; ++r) {
    const u32 first = RunsImage() + plan.run_length * r;
    read(first, Slot(10 * r));
    read(first + 1, Slot(10 * r + 1));
  }
  for (u32 g = 0; g < m_dwLanguageCnt; ++g) {
    for (u32 i = 0; i < kCopySlots; ++i) read(GroupsStart() + kGroupBlocks * g + kGroupCopies[i], Slot(10 * plan.runs + 30 * g + i));
  }

  m_flashapi_p->BlockEnableSet(BLOCK_OP_PROGRAM, 65, true);
  m_flashapi_p->BlockEnableCommit();
  BadBlockMgr::Initialize();
  // The management pages and the copies are the scheme's own, per socket.
  m_bVLIncompatible = true;
}

void BBTarnovileScheme::TargetOrder(u8* buf, u64 len) {
  if (m_dev_word_size != 2 || !m_flashapi_p->JobOptionGet(JOB_OPTION_BYTE_SWAP)) return;
  for (u64 i = 0; i + 1 < len; i += 2) {
    const u8 t = buf[i];
    buf[i] = buf[i + 1];
    buf[i + 1] = t;
  }
}

u8* BBTarnovileScheme::Copy(u32 blk, int s) const {
  const TARNOVILE_PLAN& plan = Plan();
  const u32 own = s < 0 ? 0 : 2 + 2 * static_cast<u32>(s);
  for (u32 r = 0; r < plan.runs; ++r) {
    const u32 first = RunsImage() + plan.run_length * r;
    if (blk == first || blk == first + 1) return Slot(10 * r + own + (blk - first));
  }
  if (blk < GroupsStart() || blk - GroupsStart() >= kGroupBlocks * m_dwLanguageCnt) return nullptr;
  const u32 g = (blk - GroupsStart()) / kGroupBlocks, c = (blk - GroupsStart()) % kGroupBlocks;
  for (u32 i = 0; i < kCopySlots; ++i) {
    if (kGroupCopies[i] == c)
      return Slot(10 * plan.runs + 30 * g + (s < 0 ? 0 : kCopySlots * (static_cast<u32>(s) + 1)) + i);
  }
  return nullptr;
}

u32 BBTarnovileScheme::Walk(int s, u32 pos, u32 start) const {
  return BBSkipWalk(m_bad_blk_table_p[s], m_bad_blk_listed[s], pos, start);
}

bool BBTarnovileScheme::Listed(int s, u32 blk) const {
  return BBListedIn(m_bad_blk_table_p[s], m_bad_blk_listed[s], blk, blk + 1) != 0;
}

u32 BBTarnovileScheme::Search_Valid_Block(int s, u32 blk) const { return Walk(s, blk, blk); }

u32 BBTarnovileScheme::Assign_Dynamic_Region(int s, u32 from, u32 k) const {
  u32 a = from;
  for (;;) {
    u32 last_bad = BB_NO_BLOCK;
    for (u32 i = 0; i < k; ++i)
      if (Listed(s, a + i)) last_bad = a + i;
    if (last_bad == BB_NO_BLOCK) return a;
    a = last_bad + 1;
  }
}

u32 BBTarnovileScheme::CappedRegion(u32 blk, u32& last, u32& cap) const {
  const u32 g0 = GroupsStart();
  if (blk >= 1 && blk <= 64) {
    last = cap = 64;
    return 1;
  }
  if (blk >= TailFirst() && blk <= Plan().tail_block) {
    last = cap = Plan().tail_block;
    return TailFirst();
  }
  const u32 starts[3] = {RegionC(), RegionD(), RegionE()};
  const u32 ends[3] = {RegionD() - 1, RegionE() - 1, g0 - 1};
  for (u32 i = 0; i < 3; ++i) {
    if (blk >= starts[i] && blk <= ends[i]) {
      last = cap = ends[i];
      return starts[i];
    }
  }
  if (blk >= g0 && blk - g0 < kGroupBlocks * m_dwLanguageCnt) {
    const u32 g = g0 + (blk - g0) / kGroupBlocks * kGroupBlocks, c = (blk - g0) % kGroupBlocks;
    if (c < 4) return BB_NO_BLOCK;
    const bool low = c < 68;
    last = cap = low ? g + 67 : g + kGroupBlocks - 1;
    return low ? g + 4 : g + 68;
  }
  if (blk >= g0 + kGroupBlocks * m_dwLanguageCnt && blk < m_dev_blocks) {
    last = cap = m_dev_blocks - 1;
    return m_dev_blocks - Plan().end_region;
  }
  return BB_NO_BLOCK;
}

u32 BBTarnovileScheme::Place(int s, u32 blk) const {
  const TARNOVILE_PLAN& plan = Plan();
  const u32* rb = m_dwRegionBBlock[s];
  if (blk == 0) return Walk(s, 0, 0);
  if (plan.single_s0 && blk == 65) return rb[0];
  if (blk >= plan.pair_image && blk < RunsImage()) return rb[1 + (blk - plan.pair_image) / 2] + (blk - plan.pair_image) % 2;
  if (blk >= RunsImage() && blk < TailFirst())
    return rb[8 + (blk - RunsImage()) / plan.run_length] + (blk - RunsImage()) % plan.run_length;
  const u32 g0 = GroupsStart();
  if (blk >= g0 && blk - g0 < kGroupBlocks * m_dwLanguageCnt) {
    const u32 g = (blk - g0) / kGroupBlocks, c = (blk - g0) % kGroupBlocks, base = g0 + kGroupBlocks * g;
    const u32 q1 = m_dwLangPair[s][g][0], q2 = m_dwLangPair[s][g][1];
    if (c < 2) return q1 + c;
    if (c < 4) return q2 + c - 2;
    if (c < 68) {
      const u32 p = Walk(s, q2 + 2 + c - 4, q2 + 2);
      return p < base + 67 ? p : base + 67;
    }
    const u32 p = Walk(s, blk, base + 68);
    return p < base + kGroupBlocks - 1 ? p : base + kGroupBlocks - 1;
  }
  u32 last = 0, cap = 0;
  const u32 first = CappedRegion(blk, last, cap);
  if (first == BB_NO_BLOCK) return blk;
  if (blk >= TailFirst() && blk <= plan.tail_block) return plan.tail_block;
  const u32 p = Walk(s, blk, first);
  return p < cap ? p : cap;
}

bool BBTarnovileScheme::LeftOut(int s, u32 blk) const {
  u32 last = 0, cap = 0;
  const u32 first = CappedRegion(blk, last, cap);
  return first != BB_NO_BLOCK && blk > first && Place(s, blk) == Place(s, blk - 1);
}

void BBTarnovileScheme::BlockNumTranslate(u32 blk, u32* phys) {
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    phys[s] = Place(s, blk);
    // A run that continues past the device's end (such a socket fails at power-up).
    if (phys[s] >= m_dev_blocks && SocketActive(s)) Raise(40, __LINE__, Plan().file, nullptr);
  }
}

void BBTarnovileScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& info) {
  if (page == 0 && (blk == 0 || blk == 65)) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_MgmtPage_p[s];
    return;
  }
  if (Copy(blk, -1) != nullptr) {
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = Copy(blk, s) + static_cast<u64>(page) * m_dwPageBytes;
  } else {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
  }
  // A block that receives several image blocks takes the first of them only.
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!LeftOut(s, blk)) continue;
    mode = DATA_MODE_PER_DUT;
    data[s] = nullptr;
  }
}

void BBTarnovileScheme::Store_Address_Into_Managment_Block(int s, u32 slot, u32 block) {
  put_be32(m_MgmtPage_p[s] + SlotByte(slot), FlashAddress(block));
}

void BBTarnovileScheme::Store_ECC_Into_Managment_Block(int s, u32 half, u32 value) {
  put_be32(m_MgmtPage_p[s] + (half == 0 ? 124 : 252), value);
}

u32 BBTarnovileScheme::tools_calculate_ecc(const u8* data, u32 n) {
  const LineColumnEcc::Parities p = LineColumnEcc::Compute(data, n);
  return (p.LineParities() & 0x3FFF) | p.ColumnParities() << 16;
}

void BBTarnovileScheme::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  const TARNOVILE_PLAN& plan = Plan();
  const u32 fixed_at = (plan.single_s0 ? 3 : 2) + 14 + 2 * plan.runs + 1;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    u8* page = m_MgmtPage_p[s];
    if (page == nullptr) continue;
    std::memset(page, 0xFF, m_dwPageBytes);
    std::memcpy(page, kSignature, sizeof kSignature);
    Store_Address_Into_Managment_Block(s, 1, 65);
    Store_Address_Into_Managment_Block(s, fixed_at, RegionC());
    Store_Address_Into_Managment_Block(s, fixed_at + 2, RegionD());
    Store_Address_Into_Managment_Block(s, fixed_at + 4, RegionE());
    if (plan.end_region != 0) {
      Store_Address_Into_Managment_Block(s, fixed_at + 5, m_dev_blocks - plan.end_region);
      Store_Address_Into_Managment_Block(s, fixed_at + 6, m_dev_blocks);
    }
  }
  if (m_WorkSpace_p == nullptr) return;
  for (u32 r = 0; r < plan.runs; ++r) {
    for (u32 i = 0; i < 2; ++i) {
      const u32 blk = RunsImage() + plan.run_length * r + i;
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Copy(blk, s), Copy(blk, -1), static_cast<std::size_t>(BlockBytes()));
    }
  }
  for (u32 g = 0; g < m_dwLanguageCnt; ++g) {
    for (u32 i = 0; i < kCopySlots; ++i) {
      const u32 blk = GroupsStart() + kGroupBlocks * g + kGroupCopies[i];
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(Copy(blk, s), Copy(blk, -1), static_cast<std::size_t>(BlockBytes()));
    }
  }
}

void BBTarnovileScheme::PageBuild(int s) {
  const TARNOVILE_PLAN& plan = Plan();
  u8* page = m_MgmtPage_p[s];
  u32* rb = m_dwRegionBBlock[s];
  Store_Address_Into_Managment_Block(s, 0, Search_Valid_Block(s, 1));
  u32 slot = 2;
  u32 from = 65;
  if (plan.single_s0) {
    rb[0] = Search_Valid_Block(s, 65);
    Store_Address_Into_Managment_Block(s, slot++, rb[0]);
    from = rb[0] + 1;
  }
  for (u32 k = 0; k < 7; ++k) {
    rb[1 + k] = Assign_Dynamic_Region(s, from, 2);
    Store_Address_Into_Managment_Block(s, slot++, rb[1 + k]);
    Store_Address_Into_Managment_Block(s, slot++, rb[1 + k] + 2);
    from = rb[1 + k] + 2;
  }
  for (u32 r = 0; r < plan.runs; ++r) {
    rb[8 + r] = Assign_Dynamic_Region(s, from, plan.run_length);
    from = rb[8 + r] + plan.run_length;
    Store_Address_Into_Managment_Block(s, slot++, rb[8 + r]);
    Store_Address_Into_Managment_Block(s, slot++, from);
  }
  Store_Address_Into_Managment_Block(s, slot++, from);
  Store_Address_Into_Managment_Block(s, slot + 1, Search_Valid_Block(s, RegionC()));
  Store_Address_Into_Managment_Block(s, slot + 3, Search_Valid_Block(s, RegionD()));
  Store_ECC_Into_Managment_Block(s, 0, 0xFFFFFFFFu);
  Store_ECC_Into_Managment_Block(s, 0, tools_calculate_ecc(page, kHalfBytes));
  for (u32 g = 0; g < m_dwLanguageCnt; ++g) {
    const u32 base = GroupsStart() + kGroupBlocks * g;
    const u32 q1 = Assign_Dynamic_Region(s, base, 2), q2 = Assign_Dynamic_Region(s, q1 + 2, 2);
    m_dwLangPair[s][g][0] = q1;
    m_dwLangPair[s][g][1] = q2;
    const u32 good = Search_Valid_Block(s, base + 68);
    Store_Address_Into_Managment_Block(s, 100 + 6 * g, q1);
    Store_Address_Into_Managment_Block(s, 101 + 6 * g, q2);
    Store_Address_Into_Managment_Block(s, 102 + 6 * g, base + 68);
    Store_Address_Into_Managment_Block(s, 103 + 6 * g, good);
    Store_Address_Into_Managment_Block(s, 104 + 6 * g, Search_Valid_Block(s, good + 1));
    Store_Address_Into_Managment_Block(s, 105 + 6 * g, base + kGroupBlocks);
  }
  Store_ECC_Into_Managment_Block(s, 1, 0xFFFFFFFFu);
  Store_ECC_Into_Managment_Block(s, 1, tools_calculate_ecc(page + kHalfBytes, kHalfBytes));
  // Initialize held the maximum, and so the list, to the page's room.
  for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) Store_Address_Into_Managment_Block(s, kListSlot + i, m_bad_blk_table_p[s][i].blk_num);
}

bool BBTarnovileScheme::SocketRulesRun() {
  const TARNOVILE_PLAN& plan = Plan();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    if (!SocketActive(s)) continue;
    const u32 dut = SocketNumChange(static_cast<u32>(s) + 1);
    const u32 runs_end = m_dwRegionBBlock[s][8 + plan.runs - 1] + plan.run_length;
    bool stop = false;
    bool failed = false;
    if (runs_end > plan.tail_block) {
      stop = SocketFailPost(s, "Region B runs reach block %u on DUT%u", static_cast<unsigned>(runs_end - 1),
                            static_cast<unsigned>(dut));
      failed = true;
    }
    for (u32 g = 0; g < m_dwLanguageCnt && !failed; ++g) {
      const u32 base = GroupsStart() + kGroupBlocks * g;
      if (m_dwLangPair[s][g][1] + 2 <= base + 67) continue;
      stop = SocketFailPost(s, "Language group %u pairs reach block %u on DUT%u", static_cast<unsigned>(g),
                            static_cast<unsigned>(m_dwLangPair[s][g][1] + 1), static_cast<unsigned>(dut));
      failed = true;
    }
    // A capped region whose last block is bad and receives image blocks.
    for (u32 blk = 1; blk < m_dev_blocks && !failed; ++blk) {
      u32 last = 0, cap = 0;
      const u32 first = CappedRegion(blk, last, cap);
      if (first == BB_NO_BLOCK || blk != first) continue;
      if (!Listed(s, cap)) continue;
      if (Place(s, last) != cap) continue;
      stop = SocketFailPost(s, "Bad block %u receives image blocks on DUT%u", static_cast<unsigned>(cap),
                            static_cast<unsigned>(dut));
      failed = true;
    }
    if (stop) return true;
  }
  return false;
}

bool BBTarnovileScheme::TailDataCheck() {
  u8* buf = nullptr;
  bool stop = false;
  for (u32 blk = 1; blk < m_dev_blocks && !stop; ++blk) {
    u8 left_out = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
      if (SocketActive(s) && LeftOut(s, blk)) left_out = static_cast<u8>(left_out | 1u << s);
    if (left_out == 0) continue;
    if (buf == nullptr) buf = static_cast<u8*>(m_flashapi_p->MemAlloc(static_cast<u32>(BlockBytes())));
    if (buf == nullptr) PlanRaise(553, __LINE__, "Out of memory");
    u8* got = buf;
    if (m_flashapi_p->ImageBufGet(static_cast<u64>(blk) * BlockBytes(), &got, static_cast<u32>(BlockBytes())) !=
        BlockBytes()) {
      m_flashapi_p->MemFree(buf);
      PlanRaise(552, __LINE__, "ImageBufGet Failed");
    }
    bool erased = true;
    for (u64 i = 0; i < BlockBytes() && erased; ++i) erased = got[i] == 0xFF;
    if (erased) continue;
    for (int s = 0; s < MAX_SOCKET_NUM && !stop; ++s) {
      if ((left_out & (1u << s)) == 0) continue;
      stop = SocketFailPost(s, "Image block %u left out of block %u carries data on DUT%u", static_cast<unsigned>(blk),
                            static_cast<unsigned>(Place(s, blk)), static_cast<unsigned>(SocketNumChange(static_cast<u32>(s) + 1)));
    }
  }
  if (buf != nullptr) m_flashapi_p->MemFree(buf);
  return stop;
}

void BBTarnovileScheme::AddressRewrite(int s, u8* copy, u8* checks, u32 at, u32 value) {
  put_be32(copy + at, value);
  u8 bytes[4];
  put_be32(bytes, value);
  put_be32(checks + at, tools_calculate_ecc(bytes, 4));
}

void BBTarnovileScheme::GroupsRewrite() {
  const u32 unit = m_pages_per_blk * m_dwMainBytes;
  for (u32 g = 0; g < m_dwLanguageCnt; ++g) {
    const u32 base = GroupsStart() + kGroupBlocks * g;
    const u32 sources[3][2] = {{0, 2}, {1, 3}, {68, 69}};
    for (const auto& pair : sources) {
      const u8* image = Copy(base + pair[0], -1);
      for (u32 at = 0; at + 4 <= BlockBytes(); at += 4) {
        if (!InMainArea(at)) continue;
        const u32 word = get_be32(image + at);
        if (word == 0xFFFFFFFFu) continue;
        const u32 blk = word / unit;
        // A word that names no block of the device is not a flash address of it.
        if (blk >= m_dev_blocks) continue;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
          const u32 phys = Place(s, blk);
          if (phys == blk || phys >= m_dev_blocks) continue;
          AddressRewrite(s, Copy(base + pair[0], s), Copy(base + pair[1], s), at, word + (phys - blk) * unit);
        }
      }
    }
  }
}

void BBTarnovileScheme::RunsRewrite() {
  const u32 unit = m_pages_per_blk * m_dwMainBytes;
  for (u32 r = 0; r < Plan().runs; ++r) {
    const u32 first = RunsImage() + Plan().run_length * r;
    const u8* image = Copy(first, -1);
    for (u32 at = 0; at + 4 <= BlockBytes(); at += 4) {
      if (!InMainArea(at)) continue;
      const u32 word = get_be32(image + at);
      if (word == 0xFFFFFFFFu) continue;
      for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 target = m_dwRegionBBlock[s][8 + r] + 2;
        if (word / unit == target) continue;
        AddressRewrite(s, Copy(first, s), Copy(first + 1, s), at, target * unit + word % unit);
      }
    }
  }
}

bool BBTarnovileScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) PageBuild(s);
  if (SocketRulesRun() || TailDataCheck()) return true;
  GroupsRewrite();
  RunsRewrite();
  for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
    TargetOrder(m_MgmtPage_p[s], m_dwPageBytes);
    for (u32 r = 0; r < Plan().runs; ++r)
      for (u32 i = 0; i < 2; ++i) TargetOrder(Copy(RunsImage() + Plan().run_length * r + i, s), BlockBytes());
    for (u32 g = 0; g < m_dwLanguageCnt; ++g)
      for (u32 c : kGroupCopies) TargetOrder(Copy(GroupsStart() + kGroupBlocks * g + c, s), BlockBytes());
  }
  return false;
}
