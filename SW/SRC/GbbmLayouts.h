// The control pages of the GBBM schemes, as data: per main-area size, what each page of
// each control block carries (GbbmScheme.h). Blocks are counted from the first control
// block; pages no row names are blank. Kinds are those of GbbmPages.h.
#pragma once

#include "GbbmScheme.h"

namespace GbbmLayouts {

using namespace Gbbm;

constexpr u8 kLast = kGbbmLastPage;
constexpr GBBM_PART kFF{GBBM_FF, 0, 0};
constexpr GBBM_PART Kind(u32 kind, u8 sector = 0) { return {GBBM_KIND, static_cast<u8>(kind), sector}; }
constexpr GBBM_PART Image(u8 sector) { return {GBBM_IMAGE, 0, sector}; }
constexpr GBBM_PART Header(u32 kind) { return {GBBM_HDR, static_cast<u8>(kind), 0}; }

constexpr GBBM_CTRL_PAGE Whole(u8 block, u8 first, u8 last, u32 kind) {
  return {block, first, last, GBBM_WHOLE, static_cast<u8>(kind), {}, {}, 0};
}
constexpr GBBM_CTRL_PAGE Doubled(u8 block, u8 first, u8 last, u32 kind) {
  return {block, first, last, GBBM_DOUBLED, static_cast<u8>(kind), {}, {}, 0};
}
constexpr GBBM_CTRL_PAGE ImagePage(u8 block, u8 first, u8 last) {
  return {block, first, last, GBBM_IMAGE_PAGE, 0, {}, {}, 0};
}
constexpr GBBM_CTRL_PAGE Sectors(u8 block, u8 page, GBBM_PART s0, GBBM_PART s1, GBBM_PART s2, GBBM_PART s3,
                                 GBBM_PART c0, GBBM_PART c1, GBBM_PART c2, GBBM_PART c3, u8 flags = 0) {
  return {block, page, page, GBBM_SECTORS, 0, {s0, s1, s2, s3}, {c0, c1, c2, c3}, flags};
}
// A block map in map form: the map's first sector twice, then two header sectors; its
// spare chunk four times.
constexpr GBBM_CTRL_PAGE MapForm(u8 block, u8 page, u32 map, u8 flags = 0) {
  return Sectors(block, page, Kind(map), Kind(map), Header(map), Header(map), Kind(map), Kind(map), Kind(map), Kind(map),
                 flags);
}
// A page of two generated pages, each twice with its chunk (blank: kFF), with the sector ECC.
constexpr GBBM_CTRL_PAGE Pairs(u8 block, u8 page, GBBM_PART a, GBBM_PART b, u8 flags = GBBM_SECTOR_ECC) {
  const GBBM_PART ca = a.from == GBBM_KIND ? Kind(a.kind) : kFF;
  const GBBM_PART cb = b.from == GBBM_KIND ? Kind(b.kind) : kFF;
  return Sectors(block, page, a, a, b, b, ca, ca, cb, cb, flags);
}

// ---- Samsung GBBM2 (33) and GBBM2_UPCB (28) ----
// Blocks: 0 the first unlocked control block, 1 the second, 2 the locked one.

// 512 words: pages 0-1 the PCB page, 4 on the map; the locked block carries its own image
// block's data in pages 2-3.
constexpr GBBM_CTRL_PAGE kGbbm2Small[] = {
    Whole(0, 0, 1, GBBM_UNLOCKED_PCB), Whole(0, 4, kLast, GBBM_UNLOCKED_MAP),
    Whole(2, 0, 1, GBBM_LOCKED_PCB),   ImagePage(2, 2, 3),
    Whole(2, 4, kLast, GBBM_LOCKED_MAP),
};

// 1,024 words (2,048 + 64 bytes): page 0 the PCB page twice, page 1 the map in map form;
// the locked block keeps sectors 2 and 3 of its own image page.
constexpr GBBM_CTRL_PAGE kGbbm2Large[] = {
    Sectors(0, 0, Kind(GBBM_UNLOCKED_PCB), Kind(GBBM_UNLOCKED_PCB), kFF, kFF, Kind(GBBM_UNLOCKED_PCB),
            Kind(GBBM_UNLOCKED_PCB), kFF, kFF),
    MapForm(0, 1, GBBM_UNLOCKED_MAP),
    Sectors(2, 0, Kind(GBBM_LOCKED_PCB), Kind(GBBM_LOCKED_PCB), Image(2), Image(3), Kind(GBBM_LOCKED_PCB),
            Kind(GBBM_LOCKED_PCB), Image(2), Image(3)),
    MapForm(2, 1, GBBM_LOCKED_MAP),
};

// GBBM2_UPCB, 1,024 and 2,048 words: both unlocked blocks carry the unlocked PCB page over
// their own image page (the second's linking back to the first) and the map; the locked
// block the locked PCB page over its image data (GbbmImagePage) and its map.
constexpr GBBM_CTRL_PAGE kUpcbLarge[] = {
    Sectors(0, 0, Kind(GBBM_UNLOCKED_PCB), Kind(GBBM_UNLOCKED_PCB), Image(2), Image(3), Kind(GBBM_UNLOCKED_PCB),
            Kind(GBBM_UNLOCKED_PCB), Image(2), Image(3)),
    Sectors(1, 0, Kind(GBBM_UNLOCKED_PCB), Kind(GBBM_UNLOCKED_PCB), Image(2), Image(3), Kind(GBBM_UNLOCKED_PCB),
            Kind(GBBM_UNLOCKED_PCB), Image(2), Image(3), GBBM_LINK_FIRST),
    MapForm(0, 1, GBBM_UNLOCKED_MAP),
    MapForm(1, 1, GBBM_UNLOCKED_MAP),
    Sectors(2, 0, Kind(GBBM_LOCKED_PCB), Kind(GBBM_LOCKED_PCB), Image(2), Image(3), Kind(GBBM_LOCKED_PCB),
            Kind(GBBM_LOCKED_PCB), Image(2), Image(3)),
    MapForm(2, 1, GBBM_LOCKED_MAP),
};

// ---- GBBM v2.2 for SMD Image Format (95) and FENWIX GBBM v2.2 (112) ----
// Blocks: 0 and 1 blank, 2 the first unlocked control block, 3 the second, 4 the first
// locked one, 5 the second (blank).

constexpr GBBM_CTRL_PAGE kSmd512x8[] = {
    Whole(2, 0, 1, GBBM_UNLOCKED_PCB), Whole(2, 4, kLast, GBBM_UNLOCKED_MAP),
    Whole(4, 0, 1, GBBM_LOCKED_PCB),   Whole(4, 2, 3, GBBM_XSR_TABLE),
    Whole(4, 4, kLast, GBBM_LOCKED_MAP),
};

// 512 words on 16-bit devices: the 512 bytes of content twice in the 1,024-byte main area.
constexpr GBBM_CTRL_PAGE kSmd512x16[] = {
    Doubled(2, 0, 0, GBBM_UNLOCKED_PCB), Doubled(2, 2, 3, GBBM_UNLOCKED_MAP),
    Doubled(4, 0, 0, GBBM_LOCKED_PCB),   Doubled(4, 1, 1, GBBM_XSR_TABLE),
    Doubled(4, 2, 3, GBBM_LOCKED_MAP),
};

constexpr GBBM_CTRL_PAGE kSmd1024[] = {
    Pairs(2, 0, Kind(GBBM_UNLOCKED_PCB), kFF),
    Pairs(2, 1, Kind(GBBM_UNLOCKED_MAP, 0), Kind(GBBM_UNLOCKED_MAP, 1)),
    Pairs(4, 0, Kind(GBBM_LOCKED_PCB), Kind(GBBM_XSR_TABLE)),
    Pairs(4, 1, Kind(GBBM_LOCKED_MAP, 0), Kind(GBBM_LOCKED_MAP, 1)),
};

// 2,048 words: the EPIA page beside the PCB pages; map sectors 2 and 3 on page 2 only for
// a socket whose map the first two sectors do not hold.
constexpr GBBM_CTRL_PAGE kSmd2048[] = {
    Pairs(2, 0, Kind(GBBM_UNLOCKED_PCB), Kind(GBBM_EPIA_PAGE)),
    Pairs(2, 1, Kind(GBBM_UNLOCKED_MAP, 0), Kind(GBBM_UNLOCKED_MAP, 1)),
    Pairs(2, 2, Kind(GBBM_UNLOCKED_MAP, 2), Kind(GBBM_UNLOCKED_MAP, 3), GBBM_SECTOR_ECC | GBBM_BEYOND_SECTOR1),
    Pairs(3, 0, Kind(GBBM_SECOND_UNLOCKED_PCB), Kind(GBBM_EPIA_PAGE)),
    Pairs(3, 1, Kind(GBBM_UNLOCKED_MAP, 0), Kind(GBBM_UNLOCKED_MAP, 1)),
    Pairs(3, 2, Kind(GBBM_UNLOCKED_MAP, 2), Kind(GBBM_UNLOCKED_MAP, 3), GBBM_SECTOR_ECC | GBBM_BEYOND_SECTOR1),
    Pairs(4, 0, Kind(GBBM_LOCKED_PCB), Kind(GBBM_XSR_TABLE)),
    Pairs(4, 1, Kind(GBBM_LOCKED_MAP, 0), Kind(GBBM_LOCKED_MAP, 1)),
    Pairs(4, 2, Kind(GBBM_LOCKED_MAP, 2), Kind(GBBM_LOCKED_MAP, 3), GBBM_SECTOR_ECC | GBBM_BEYOND_SECTOR1),
};

// ---- GBBM v2.2 for PIA files (77) and XSR with ADI solution (172) ----
// Blocks as in the v2.2 image format; their 512-word pages are those of kSmd512x8 and
// kSmd512x16. Every sector of a large control page carries the scheme's sector code over
// its own bytes.

// 1,024 and 2,048 words: page 0 the PCB page twice (the locked one beside the XSR table),
// page 1 the map in map form, whose header sectors are coded over their own bytes.
constexpr GBBM_CTRL_PAGE kPiaLarge[] = {
    Pairs(2, 0, Kind(GBBM_UNLOCKED_PCB), kFF),
    MapForm(2, 1, GBBM_UNLOCKED_MAP, GBBM_SECTOR_ECC),
    Pairs(4, 0, Kind(GBBM_LOCKED_PCB), Kind(GBBM_XSR_TABLE)),
    MapForm(4, 1, GBBM_LOCKED_MAP, GBBM_SECTOR_ECC),
};

// The sixth generated page of the ADI scheme: a block map without entries.
constexpr u32 kAdiEmptyMap = 5;

// As kPiaLarge, but the map page holds the empty map in sectors 2 and 3.
constexpr GBBM_CTRL_PAGE kAdiLarge[] = {
    Pairs(2, 0, Kind(GBBM_UNLOCKED_PCB), kFF),
    Pairs(2, 1, Kind(GBBM_UNLOCKED_MAP), Kind(kAdiEmptyMap)),
    Pairs(4, 0, Kind(GBBM_LOCKED_PCB), Kind(GBBM_XSR_TABLE)),
    Pairs(4, 1, Kind(GBBM_LOCKED_MAP), Kind(kAdiEmptyMap)),
};

}  // namespace GbbmLayouts
