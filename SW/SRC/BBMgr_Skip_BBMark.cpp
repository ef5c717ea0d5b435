// Skip with special bad-block marks (identifier 60).
#include "BBMgr_Skip_BBMark.h"

BB_SCHEME_REGISTER(BBMgr_Skip_BBMark, 60, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark");

namespace {

// Marks at spare words 0, 5 and the required "Bad Block Marker Offset"; on 16-bit devices
// a "Bad Block Mark Masks" other than 0, 1 and 2 leaves every position unjudged.
const BB_MARK_KEY_RULE kMarkRule = {
    _BBFileName, /*offset_required=*/true, /*valid_key=*/false, /*fifth_small_only=*/false,
    /*other_mask_code=*/BB_SPMARK_SKIP};

}  // namespace

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() {
  DtorTrace("BBMgr_Skip_BBMark: dtor\n");
  SpecialBBmarkFree(m_SpecialBBmark_p);
}

// The keys are read and the table built once per object: a later Initialize keeps the
// table even when the keys changed in between.
void BBMgr_Skip_BBMark::Initialize() {
  BadBlockMgr::Initialize();
  if (m_SpecialBBmark_p != nullptr) return;
  m_SpecialBBmark_p = SpecialBBmarkNew(kSpecialBBmarkEntries, kSpecialBBmarkEntries - 1, __LINE__, _BBFileName);
  SpecialBBmarkBuild(m_SpecialBBmark_p, kSpecialBBmarkEntries, kMarkRule, __LINE__);
}

bool BBMgr_Skip_BBMark::HasSpecialBBmark() { return true; }

u16* BBMgr_Skip_BBMark::GetSpecialBBmark() { return m_SpecialBBmark_p; }
