// The page store of the simulated NAND devices: every page content is held once, however
// many pages of however many sockets hold it (copy on write: a stored page never changes;
// programming a page interns its new content and lets go of the old one). An erased page
// (all 0xFF) holds no storage at all.
//
// Bytes that the host holds anyway (the job's image) can be shared with the store: a page
// programmed with the content of one of their pages then refers to those bytes instead of
// holding a copy, so that a job that programs its image into four sockets holds about one
// copy of the image. The shared bytes never change and stay alive while a page refers to them.
#pragma once

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nandtypes.h"

namespace sim {

struct SharedSource;

// One interned page content. Immutable while interned.
struct StoredPage {
  u64 hash;
  u32 refs;
  u32 size;
  StoredPage* next;      // another content with the same hash (rare)
  const u8* data;        // the bytes: right after this header, or in a shared source
  SharedSource* source;  // the shared source data lies in; null for a copy of its own
  const u8* bytes() const { return data; }
};

struct PageStoreStats {
  u64 unique_pages = 0;  // contents held now
  u64 bytes_held = 0;    // bytes of the copies the store holds (headers not counted)
  u64 shared_pages = 0;  // contents held now that refer to shared bytes instead of a copy
  u64 interns = 0;       // intern calls
  u64 shared_hits = 0;   // intern calls answered by a content already held
};

class PageStore {
 public:
  PageStore();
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

  // While a Sharing lives, pages interned with the content of one of the page_size pages
  // of its bytes (page k at byte k x page_size; a short tail is no page) refer to them.
  class Sharing {
   public:
    Sharing() = default;
    Sharing(Sharing&& other) noexcept { *this = std::move(other); }
    Sharing& operator=(Sharing&& other) noexcept;
    ~Sharing() { end(); }
    // Pages interned from now on hold copies; pages already referring keep the bytes.
    void end();

   private:
    friend class PageStore;
    std::shared_ptr<PageStore> store_;
    SharedSource* source_ = nullptr;
  };
  static Sharing share(std::shared_ptr<PageStore> store, std::shared_ptr<const std::vector<u8>> bytes, u32 page_size);

  const PageStoreStats& stats() const { return stats_; }

  // 64-bit hash of a page; all_ones tells whether every byte is 0xFF.
  static u64 hash(const u8* bytes, u32 size, bool& all_ones);

 private:
  StoredPage* shared_page(u64 hash, const u8* bytes, u32 size);
  void close(SharedSource* source);
  void drop_if_unused(SharedSource* source);

  std::unordered_map<u64, StoredPage*> table_;
  StoredPage* last_ = nullptr;  // the content interned last (null once it is freed)
  std::vector<std::unique_ptr<SharedSource>> sources_;
  PageStoreStats stats_;
};

}  // namespace sim
