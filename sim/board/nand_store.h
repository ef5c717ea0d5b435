// The page store of the simulated NAND devices: every page content is held once, however
// many pages of however many sockets hold it (copy on write: a stored page never changes;
// programming a page interns its new content and lets go of the old one). An erased page
// (all 0xFF) holds no storage at all.
#pragma once

#include <memory>
#include <unordered_map>

#include "nandtypes.h"

namespace sim {

// One interned page content. Immutable while interned; the bytes follow the header.
struct StoredPage {
  u64 hash;
  u32 refs;
  u32 size;
  StoredPage* next;  // another content with the same hash (rare)
  const u8* bytes() const { return reinterpret_cast<const u8*>(this + 1); }
};

struct PageStoreStats {
  u64 unique_pages = 0;  // contents held now
  u64 bytes_held = 0;    // their page bytes (headers not counted)
  u64 interns = 0;       // intern calls
  u64 shared_hits = 0;   // intern calls answered by a content already held
};

class PageStore {
 public:
  PageStore() = default;
  ~PageStore();
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // The store that packages use when the board passes none: one per process.
  static std::shared_ptr<PageStore> process_store();

  // The page holding these bytes, with one more reference; null for an all-0xFF content
  // (erased pages hold nothing).
  const StoredPage* intern(const u8* bytes, u32 size);
  void retain(const StoredPage* page);
  void release(const StoredPage* page);  // null is allowed

  const PageStoreStats& stats() const { return stats_; }

  // 64-bit hash of a page; all_ones tells whether every byte is 0xFF.
  static u64 hash(const u8* bytes, u32 size, bool& all_ones);

 private:
  std::unordered_map<u64, StoredPage*> table_;
  PageStoreStats stats_;
};

}  // namespace sim
