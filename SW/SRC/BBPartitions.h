// Partition tables of the partition schemes, written once for every family that numbers its
// partitions in special features (the QMP schemes here; the SMP and other families may use
// the same pieces):
//
//   BBPartitionKeysRead      the numbered Start, End and Length keys and the End check
//   BBPartitionRoomCheck     set-up refusal of a partition whose data has no room in it
//   BBPartitionGapsDeselect  the program selection cut to the partitions' data, gap by gap
//   BBPartitionSkipMap       one partition on one socket: the count of its bad blocks, the
//                            failure of a socket its reserve cannot serve (BBPartitionCheck),
//                            the assertions and the skip map (BBPartitionWalkMap)
//   BBPartitionMapsAlloc     the per-socket block maps (host memory), BBHostFree
//   BBPartitionMaps<Base>    a scheme class's block maps and special-mark table, the
//                            translation through the maps, and their return to the host
//   BBSelectionTaken         the blocks a power-up took out of a selection for its devices,
//                            given back at the next power-up
//   BBMarkTableAlloc         a special-mark table's host memory; BBMarkTableSpareCheck, the
//                            refusal of a fixed table that judges beyond the spare area
//   BBPartitionMarkRule      the partition schemes' reading of the bad-block mark keys
//
// A scheme keeps its partitions in arrays of its own (the members its definition names) and
// hands them over as a BB_PARTITION_TABLE. Partition p (from 0) carries the number
// p + keys.first in its key texts; event-log lines name it by p. Start and End are
// inclusive block numbers; Size = End - Start + 1 is kept as the schemes keep it (32 bits,
// wrapping when End lies below Start); every loop over a partition is counted in 64 bits,
// so no setting makes one run past a map or wrap around.
//
// A partition scheme's set-up and power-up, in outline:
//
//   BBPartitionKeysRead(*this, BB_QMP_KEYS, t, file);
//   BBPartitionRoomCheck(*this, BB_QMP_KEYS, t, 0, nullptr, file);
//   BBPartitionGapsDeselect(*this, t, m_dwPartitionGap, {/*commit_each=*/true});
//   BBPartitionMapsAlloc(*this, m_dwBlockMap, file);
//   ...
//   for each socket s: map[s][*] = BB_NO_BLOCK, then for each used partition p:
//     const BB_PARTITION_MAP r = BBPartitionSkipMap(*this, s, p, t, m_dwBlockMap[s], rule);
//     if (r.stop) return true;   // the host answered that the job ends: power-up fails
#pragma once

#include "BadBlockMgr.h"

// Start of a partition slot that is not used.
inline constexpr u32 BB_PARTITION_UNUSED = 0xFFFFFFFFu;

// A scheme's partition arrays, `count` entries each.
struct BB_PARTITION_TABLE {
  u32* start;
  u32* end;     // inclusive
  u32* length;  // data blocks, from Start on
  u32* size;    // End - Start + 1 (32 bits)
  u32 count;

  bool used(u32 p) const { return start[p] != BB_PARTITION_UNUSED; }
  // One past the partition's last data block (image numbering), without wrapping.
  u64 data_end(u32 p) const { return static_cast<u64>(start[p]) + length[p]; }
  // Whether image block b is a data block of a used partition.
  bool holds_data(u64 b) const;
};

// A family of numbered partition keys: printf formats of one unsigned number.
struct BB_PARTITION_KEYS {
  const char* start_fmt;
  const char* end_fmt;
  const char* length_fmt;
  u32 first;  // the number that partition 0 carries in its keys
  // The values count pages: Start and End are page numbers (the block is the page number
  // divided by the pages per block, rounded down) and Length counts pages (rounded up to
  // whole blocks). Otherwise they count blocks.
  bool in_pages = false;
};

// The QMP keys, numbered from 1 ("QMP Partition 1 Start") or from 0.
inline constexpr BB_PARTITION_KEYS BB_QMP_KEYS{kSFKeyQMPStartFmt, kSFKeyQMPEndFmt, kSFKeyQMPLengthFmt, 1};
inline constexpr BB_PARTITION_KEYS BB_QMP_KEYS_FROM_0{kSFKeyQMPStartFmt, kSFKeyQMPEndFmt, kSFKeyQMPLengthFmt, 0};
// The SMP keys, numbered from 1, in pages.
inline constexpr BB_PARTITION_KEYS BB_SMP_KEYS{kSFKeySMPStartFmt, kSFKeySMPEndFmt, kSFKeySMPLengthFmt, 1, true};

// Longest key text of a partition.
inline constexpr u32 BB_PARTITION_KEY_CHARS = 64;

// The key of partition p in the format fmt of the family.
void BBPartitionKey(char (&out)[BB_PARTITION_KEY_CHARS], const char* fmt, const BB_PARTITION_KEYS& keys, u32 p);

// Reads, for p = 0 to count - 1 in turn, the required Start, End and Length keys of
// partition p (missing: 553 "Missing parameter: %s" from file), turns values in pages into
// blocks (keys.in_pages), sets Size and refuses an
// End that is not 0xFFFFFFFF and not below the device's blocks with 553 "Partition End
// Address exceeds device size.". The keys of partition p + 1 are read only after partition
// p passed. An End of 0xFFFFFFFF passes; a used partition with it stops the power-up at
// BBPartitionSkipMap's assertion.
void BBPartitionKeysRead(BadBlockMgr& m, const BB_PARTITION_KEYS& keys, const BB_PARTITION_TABLE& t, const char* file);

// Reads the required keys of `attr_fmt` (a printf format of the partition's key number, as
// "QMP Partition %u Attribute") for p = 0 to count - 1 into attr (missing: 553 "Missing
// parameter: %s" from file).
void BBPartitionNumberedKeysRead(BadBlockMgr& m, const char* attr_fmt, const BB_PARTITION_KEYS& keys, u32* attr, u32 count,
                                 const char* file);

// The MBBS keys of partition p, "ALG_MBBS: Partition %u Start", "... Length" and "... Size",
// read in that order up to the first one missing: true when all three are given.
bool BBMbbsPartitionKeysGet(BadBlockMgr& m, u32 p, u32& start, u32& length, u32& size);

// Blocks a used partition offers its data: End - Start + 1 in 64 bits, 0 when End lies
// below Start.
u64 BBPartitionRoom(const BB_PARTITION_TABLE& t, u32 p);

// Refuses at set-up, with 552 from file and a message naming the key, a used partition
// whose data (offset header blocks, then Length blocks, from Start on) does not fit into
// its blocks: the data blocks behind End would be selected for programming with no place
// of their own. offset_key names the setting that gives the offset (null when it is 0).
// With keys in pages the message gives the Length in blocks.
void BBPartitionRoomCheck(BadBlockMgr& m, const BB_PARTITION_KEYS& keys, const BB_PARTITION_TABLE& t, u32 offset,
                          const char* offset_key, const char* file);
// The refusal itself, for a scheme that gives a partition less room than BBPartitionRoom.
[[noreturn]] void BBPartitionRoomRefuse(BadBlockMgr& m, const BB_PARTITION_KEYS& keys, const BB_PARTITION_TABLE& t,
                                        u32 p, u64 room, u32 offset, const char* offset_key, const char* file);

// How a scheme takes the gaps out of the program selection.
struct BB_GAP_RULE {
  bool commit_each;  // FlashProgAPI::BlockEnableCommit after each partition
};

// Takes the blocks around the partitions' data out of the program selection, partition by
// partition from the last slot to the first (BlockEnableSet(BLOCK_OP_PROGRAM, b, false),
// never putting a block back), and records in gap[p] how many blocks slot p's step took out:
//   - used p: the blocks from the data end of slot p - 1 (0 for p = 0) up to Start[p] - 1,
//     from the top down;
//   - unused p behind a used slot p - 1 with no used slot after it: the blocks from the data
//     end of p - 1 to the device's end, from the top down;
//   - the last slot, used: first the blocks from its data end to the device's end (so its
//     reserve too, whose walk may leave the device).
// With the used slots first, ascending and not overlapping, exactly the data blocks
// [Start, Start + Length) of the used partitions stay selected. Layouts outside that form
// never make a step wrap: a step whose neighbour is an unused slot (an unused first slot, an
// unused slot between used ones), or whose partition starts below the data end of the slot
// before it, takes nothing out (gap 0); blocks at or beyond the device are never named; and
// a data block of a used partition is never taken out by another partition's step.
void BBPartitionGapsDeselect(BadBlockMgr& m, const BB_PARTITION_TABLE& t, u32* gap, const BB_GAP_RULE& rule);

// What tells one scheme's partition map from another's.
struct BB_PARTITION_MAP_RULE {
  const char* file;        // source file that the assertions name
  const char* short_line;  // event-log line of a short partition: printf format of the
                           // partition's index p and the host's socket number
  bool signed_reserve;     // the count minus the reserve is compared as a signed 32-bit value
                           // (else: count > reserve, unsigned)
  u32 line_index_base = 0; // added to p in short_line (1: the partition's key number)
};

// Where a partition's image blocks sit relative to its device blocks.
struct BB_PARTITION_WALK {
  u32 offset = 0;           // header blocks: image block Start + offset + i is data block i
  bool whole_list = false;  // the walk starts at Start - offset and skips every listed block
                            // it meets there; else the header's image blocks lie on the
                            // offset blocks just below Start, unchecked, and the data walk
                            // starts at Start
};

// One partition on one socket.
struct BB_PARTITION_MAP {
  u32 bad = 0;         // the socket's listed bad blocks in [Start, End]
  bool failed = false; // the socket was failed for this partition
  bool stop = false;   // ... and the host answered that the job does not go on
};

// Partition p on socket s: counts the socket's listed bad blocks in [Start, End]; when the
// reserve (Size - Length) is short of them, or the socket's data would not land inside
// [Start, End], posts rule.short_line (p, the host's socket number) and fails the socket
// (SocketFailPost); then error 32 "assert failed: endPart<m_dev_blocks" when End is not
// below the device's blocks and "assert failed: logBlock>=0" when Start is 2^31 or more;
// then, unless Start lies above End, maps the image blocks Start to End: data block i
// (image block Start + offset + i) on the i-th good block from Start, and the partition's
// other image blocks by the same walk (the reserve runs on past End; entries that leave the
// device hold BB_NO_BLOCK, and a reserve index the walk carries past End, which would read
// another partition's block, holds BB_READS_ERASED). The partition is mapped also after its socket failed, but not
// when the host answered that the job ends. map holds the device's blocks; its entries
// outside [Start, End] are left alone. A scheme with a check of its own between the two
// halves calls them one by one: BBPartitionCheck, then BBPartitionWalkMap.
BB_PARTITION_MAP BBPartitionSkipMap(BadBlockMgr& m, int s, u32 p, const BB_PARTITION_TABLE& t, u32* map,
                                    const BB_PARTITION_MAP_RULE& rule, const BB_PARTITION_WALK& walk = {});
BB_PARTITION_MAP BBPartitionCheck(BadBlockMgr& m, int s, u32 p, const BB_PARTITION_TABLE& t,
                                  const BB_PARTITION_MAP_RULE& rule, const BB_PARTITION_WALK& walk = {});
void BBPartitionWalkMap(BadBlockMgr& m, int s, u32 p, const BB_PARTITION_TABLE& t, u32* map,
                        const BB_PARTITION_MAP_RULE& rule, const BB_PARTITION_WALK& walk = {});

// The reserve test of BBPartitionSkipMap: whether bad blocks exceed the reserve.
bool BBPartitionShort(u32 bad, u32 size, u32 length, bool signed_reserve);

// The per-socket block maps: each null map gets m_dev_blocks entries of host memory. A
// failed allocation raises 553 "Out of memory" from file.
void BBPartitionMapsAlloc(BadBlockMgr& m, u32** maps, const char* file);

// Gives a host-memory block back and forgets it.
template <class T>
void BBHostFree(BadBlockMgr& m, T*& p) {
  if (p != nullptr) m.m_flashapi_p->MemFree(p);
  p = nullptr;
}

// The blocks of [first, first + count) that a power-up took out of a selection (op) because
// its devices cannot hold them, so that the next power-up, with other devices, starts from
// the job's own selection again: one byte per block in host memory, 1 where the scheme
// cleared a block the job had selected. Blocks the job left out stay out.
struct BBSelectionTaken {
  u8* taken = nullptr;  // null until Alloc
  u32 first = 0;
  u32 count = 0;

  // Host memory for count blocks from first (a count of 0 takes none); a failed allocation
  // raises 553 "Out of memory" from file. Nothing happens when the record exists already.
  void Alloc(BadBlockMgr& m, u32 from, u32 blocks, const char* file);
  // Puts back every block the last power-up took; true when one was.
  bool GiveBack(BadBlockMgr& m, int op);
  // Takes block b (inside the range) out of the selection when it is selected; true when it was.
  bool Take(BadBlockMgr& m, int op, u32 b);
  // A power-up's whole turn for schemes whose maps hold BB_NO_BLOCK where a socket has no
  // block: gives the last power-up's blocks back, then takes every block of the range that
  // some active socket's map leaves without a block, each with the event-log line "Image
  // block %u has no block of its own: left out of programming\n", and commits when the
  // selection changed.
  void TakeUnmapped(BadBlockMgr& m, int op, u32* const* maps);
  void Free(BadBlockMgr& m) { BBHostFree(m, taken); }
};

// What a partition scheme keeps besides its partitions: per socket one u32 per device block
// (host memory, BBPartitionMapsAlloc), the physical block of each image block, BB_NO_BLOCK
// where there is none; its special-mark table (host memory, null while it holds none); the
// translation through the maps. The destructor gives both back to the host and prints no
// line of its own. Base is the scheme's base class (BadBlockMgr or a scheme class).
template <class Base>
class BBPartitionMaps : public Base {
 public:
  using Base::Base;
  using Base::BlockNumTranslate;
  ~BBPartitionMaps() override {
    for (u32*& map : m_dwBlockMap) BBHostFree(*this, map);
    BBHostFree(*this, m_SpecialBBmark_p);
  }

  // phys[s] = the socket's map entry, no range check (the engine asks below NumBlocksProgGet).
  /* 1 */ void BlockNumTranslate(u32 blk, u32* phys) override {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = m_dwBlockMap[s][blk];
  }
  /* 20 */ u16* GetSpecialBBmark() override { return m_SpecialBBmark_p; }

  u16* m_SpecialBBmark_p = nullptr;
  u32* m_dwBlockMap[MAX_SOCKET_NUM] = {};
};

// Host memory for a table of `entries` 16-bit codes; a failed allocation raises 553 "Out of
// memory" from file, so that a scheme never answers that it has a table it does not hold.
u16* BBMarkTableAlloc(BadBlockMgr& m, u32 entries, const char* file);

// The partition schemes' reading of the bad-block mark keys: positions 0 and 5 (5 only on
// main areas of 512 bytes) and, when "Special BB Mark Valid" is not 0, "Bad Block Marker
// Offset"; on 16-bit devices "Bad Block Mark Masks" 1 and 2 choose the low and the high byte,
// any other value the whole word.
inline constexpr BB_MARK_KEY_RULE BBPartitionMarkRule(const char* file) {
  return {file, /*offset_required=*/false, /*valid_key=*/true, /*fifth_small_only=*/true,
          /*other_mask_code=*/BB_SPMARK_WORD_GOOD};
}

// The fixed special-mark table of the i.MX NAND controller's partition schemes, 64 codes: on
// 8-bit devices the low byte of spare words 0 and 53 (the end code at 54), on 16-bit devices
// the whole spare words 0 and 5 (the end code at 6). Fills a table of BB_NFC_MARK_ENTRIES;
// a bus of another width raises 553 "device data width specified niether 16 nor 8!?" from
// file before the table is touched.
inline constexpr u32 BB_NFC_MARK_ENTRIES = 64;
void BBNfcMarkTableFill(const BadBlockMgr& m, u16* table, const char* file);

// Refuses at set-up, with 552 from file, a fixed special-mark table that judges a position
// beyond the device's spare area: the engine reads only the spare words, so such a position
// could never vouch for a block.
void BBMarkTableSpareCheck(BadBlockMgr& m, const u16* table, u32 entries, const char* file);

// A scheme's raise: the host's error, from file; never returns.
[[noreturn]] void BBRaise(const BadBlockMgr& m, u32 code, u16 line, const char* file, const char* msg);
