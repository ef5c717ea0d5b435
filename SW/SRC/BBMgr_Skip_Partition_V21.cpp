// Skip with partition V21 style (identifier 215).
#include "BBMgr_Skip_Partition_V21.h"

BB_SCHEME(BBMgr_SkipMPF_V21, 215, "Skip with Partition V21 style", "BBMgr_Skip_Partition_V21");

namespace {

constexpr const char* kKeySWPStart = "SWP: Special Range Start Block";
constexpr const char* kKeySWPEnd = "SWP: Special Range End Block";

}  // namespace

void BBMgr_SkipMPF_V21::Initialize() {
  BadBlockMgr::Initialize();
  m_dwSWPStart = 509;
  m_dwSWPEnd = 3708;
  m_flashapi_p->SFValueGet(kKeySWPStart, &m_dwSWPStart);
  m_flashapi_p->SFValueGet(kKeySWPEnd, &m_dwSWPEnd);
  // The count's parity survives a 32-bit wrap, so a range whose end lies before its start
  // passes; it holds no image block and pairs nothing.
  if ((m_dwSWPEnd - m_dwSWPStart + 1) % 2 != 0)
    BBRaise(*this, 553, __LINE__, _BBFileName, "The special Range must have even number of blocks!");
  SmpSetUp(kSmpRule);
}

BB_PARTITION_MAP BBMgr_SkipMPF_V21::SmpPartitionMap(int s, u32 p, const BB_PARTITION_TABLE& t, const BB_SMP_RULE& r) {
  const u32 start = t.start[p];
  const u32 end = t.end[p];
  if (start > m_dwSWPStart || m_dwSWPEnd > end) return BBSmpModel::SmpPartitionMap(s, p, t, r);

  // Set-up keeps Start <= End < the device's blocks.
  const BadBlkTable* list = m_bad_blk_table_p[s];
  const u32 listed = m_bad_blk_listed[s];
  const auto bad = [&](u64 b) { return b >= m_dev_blocks || BBListedIn(list, listed, static_cast<u32>(b), static_cast<u32>(b) + 1) != 0; };
  const auto home = [&](u64 q) { return q < m_dev_blocks ? static_cast<u32>(q) : BB_NO_BLOCK; };
  u32* map = m_dwBlockMap[s];
  u64 q = start;  // the next physical block the walk may take
  for (u64 b = start; b <= end; ++b) {
    if (b >= m_dwSWPStart && b <= m_dwSWPEnd) {
      // b opens a pair (the range holds an even number of blocks): the next two good
      // neighbours, a rejected pair costing both its blocks.
      while (q < m_dev_blocks && (bad(q) || bad(q + 1))) q += 2;
      map[b] = home(q);
      map[b + 1] = home(q + 1);
      q += 2;
      ++b;
      continue;
    }
    while (q < m_dev_blocks && bad(q)) ++q;
    map[b] = home(q);
    ++q;
  }

  BB_PARTITION_MAP out;
  out.bad = BBListedIn(list, listed, start, end + 1);
  const u32 length = t.length[p];
  // Rejected pairs lose good blocks that the count of bad blocks does not see.
  const bool spills = length > 0 && map[start + length - 1] > end;
  if (BBPartitionShort(out.bad, t.size[p], length, false) || spills) {
    out.failed = true;
    out.stop = SocketFailPost(s, kShortLine, static_cast<int>(p), static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
  }
  return out;
}
