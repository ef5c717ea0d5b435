/*
 * Keeps each distinct page content once and counts its references, with null standing for an
 * erased page. A lookup tries the content found last, then the hash table, then the pages of open
 * shared sources, and copies the bytes only if all of these fail. Equal hashes are never taken as
 * proof; the bytes are compared each time. A shared source lets pages point into a caller's
 * buffer, and it stays until it is closed and its last page is released. Each non-null result of
 * intern or successful retain needs one release.
 */
#include "nand_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sim {

// Bytes shared with the store, and the index of their pages by hash.
struct SharedSource {
  // Stored pages point straight into this buffer, so it must neither change nor go away while
  // pages is above zero.
  std::shared_ptr<const std::vector<u8>> bytes;
  u32 page_size = 0;
  std::vector<std::pair<u64, u64>> index;  // (hash, page number), by hash; empty once closed
  u64 pages = 0;                           // stored pages that refer to the bytes
  bool open = true;                        // new pages may refer to the bytes
};

namespace {

constexpr u64 kPrime1 = 0x9E3779B185EBCA87ull;
constexpr u64 kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr u64 kPrime3 = 0x165667B19E3779F9ull;

inline u64 load64(const u8* p) {
  // Copying avoids an unaligned or wrongly typed read, since b may start at any address.
  u64 v;
  std::memcpy(&v, p, 8);
  return v;
}

// r must be 1 to 63, because a shift by 64 is undefined.
inline u64 rotl(u64 v, int r) { return (v << r) | (v >> (64 - r)); }

inline u64 round(u64 acc, u64 w) { return rotl(acc + w * kPrime2, 31) * kPrime1; }

}  // namespace

// Four independent lanes so that the multiplies overlap: a 4 KB page hashes in a few
// hundred nanoseconds, which keeps a page program cheap.
u64 PageStore::hash(const u8* b, u32 n, bool& all_ones) {
  u64 a0 = kPrime1 + kPrime2, a1 = kPrime2, a2 = 0, a3 = 0 - kPrime1;
  u64 ones = ~0ull;
  u32 i = 0;
  // The three loops take blocks, words and single bytes: 45 bytes are one block of 32, one word of
  // 8 and 5 bytes. With n of 0 none runs and all_ones comes out true.
  for (; i + 32 <= n; i += 32) {
    const u64 w0 = load64(b + i), w1 = load64(b + i + 8), w2 = load64(b + i + 16),
              w3 = load64(b + i + 24);
    ones &= w0 & w1 & w2 & w3;
    a0 = round(a0, w0);
    a1 = round(a1, w1);
    a2 = round(a2, w2);
    a3 = round(a3, w3);
  }
  u64 h = rotl(a0, 1) + rotl(a1, 7) + rotl(a2, 12) + rotl(a3, 18) + n;
  for (; i + 8 <= n; i += 8) {
    const u64 w = load64(b + i);
    ones &= w;
    h = rotl(h ^ round(0, w), 27) * kPrime1 + kPrime3;
  }
  for (; i < n; ++i) {
    // The upper 56 bits are set so that only the byte itself is tested: 0xFF leaves ones as it is,
    // 0xFE clears bit 0.
    ones &= 0xFFFFFFFFFFFFFF00ull | b[i];
    h = rotl(h ^ (b[i] * kPrime3), 11) * kPrime1;
  }
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  all_ones = ones == ~0ull;
  return h;
}

std::shared_ptr<PageStore> PageStore::process_store() {
  static std::shared_ptr<PageStore> store = std::make_shared<PageStore>();
  return store;
}

PageStore::PageStore() = default;

PageStore::~PageStore() {
  // Frees the headers whatever their reference counts, so users must let go of their pages before
  // the store dies.
  for (auto& [hash, page] : table_) {
    while (page) {
      StoredPage* next = page->next;
      ::operator delete(page);
      page = next;
    }
  }
}

PageStore::Sharing& PageStore::Sharing::operator=(Sharing&& other) noexcept {
  if (this != &other) {
    // Closes the source held so far, which would otherwise stay open with nobody to close it.
    // Taking the other's pointer by exchange leaves that one nothing to close.
    end();
    store_ = std::move(other.store_);
    source_ = std::exchange(other.source_, nullptr);
  }
  return *this;
}

void PageStore::Sharing::end() {
  // The source must be closed before the reset, which may destroy the store that owns it. A second
  // call finds both pointers null and does nothing.
  if (store_ && source_) store_->close(source_);
  store_.reset();
  source_ = nullptr;
}

PageStore::Sharing PageStore::share(std::shared_ptr<PageStore> store, std::shared_ptr<const std::vector<u8>> bytes,
                                    u32 page_size) {
  Sharing sharing;
  if (!store || !bytes || page_size == 0) return sharing;
  auto source = std::make_unique<SharedSource>();
  source->page_size = page_size;
  // A partial page at the end is left out: 10000 bytes in pages of 4096 give 2 pages, and the last
  // 1808 bytes are not indexed.
  const u64 pages = bytes->size() / page_size;
  source->index.reserve(pages);
  for (u64 k = 0; k < pages; ++k) {
    bool all_ones = false;
    const u64 h = hash(bytes->data() + k * page_size, page_size, all_ones);
    if (!all_ones) source->index.emplace_back(h, k);  // an erased page is never stored
  }
  // shared_page searches by bisection and needs this order.
  std::sort(source->index.begin(), source->index.end());
  source->bytes = std::move(bytes);
  sharing.source_ = source.get();
  store->sources_.push_back(std::move(source));
  sharing.store_ = std::move(store);
  return sharing;
}

void PageStore::close(SharedSource* source) {
  source->open = false;
  // Only new lookups use the index, so its memory can go now, while the bytes stay for the pages
  // that still refer to them.
  source->index.clear();
  source->index.shrink_to_fit();
  drop_if_unused(source);
}

void PageStore::drop_if_unused(SharedSource* source) {
  if (source->open || source->pages != 0) return;
  // Destroys the source, so callers must not touch the pointer afterwards.
  std::erase_if(sources_, [source](const std::unique_ptr<SharedSource>& s) { return s.get() == source; });
}

// A header for a page of shared bytes with this content; null when no open source has one.
StoredPage* PageStore::shared_page(u64 h, const u8* bytes, u32 size) {
  for (const auto& source : sources_) {
    if (!source->open || source->page_size != size) continue;
    const auto& index = source->index;
    // Page number 0 sorts lowest, so the search lands on the first entry with this hash, and the
    // loop walks on through duplicates and collisions.
    for (auto it = std::lower_bound(index.begin(), index.end(), std::pair<u64, u64>{h, 0});
         it != index.end() && it->first == h; ++it) {
      const u8* at = source->bytes->data() + it->second * size;
      if (std::memcmp(at, bytes, size) != 0) continue;
      auto* p = static_cast<StoredPage*>(::operator new(sizeof(StoredPage)));
      *p = StoredPage{h, 1, size, nullptr, at, source.get()};
      ++source->pages;
      return p;
    }
  }
  return nullptr;
}

const StoredPage* PageStore::intern(const u8* bytes, u32 size) {
  ++stats_.interns;
  // The sockets of a gang take the same content one after another: the content interned
  // last is compared first, which spares them the hash.
  if (last_ && last_->size == size && std::memcmp(last_->bytes(), bytes, size) == 0) {
    ++last_->refs;
    ++stats_.shared_hits;
    return last_;
  }
  bool all_ones = false;
  const u64 h = hash(bytes, size, all_ones);
  // Callers must read null as erased, not as a failure.
  if (all_ones) return nullptr;
  StoredPage*& head = table_[h];
  for (StoredPage* p = head; p; p = p->next) {
    if (p->size == size && std::memcmp(p->bytes(), bytes, size) == 0) {
      ++p->refs;
      ++stats_.shared_hits;
      last_ = p;
      return p;
    }
  }
  StoredPage* p = shared_page(h, bytes, size);
  if (p) {
    ++stats_.shared_pages;
  } else {
    // Header and bytes share one allocation, with the bytes right behind the header at p + 1, so a
    // single delete frees both.
    p = static_cast<StoredPage*>(::operator new(sizeof(StoredPage) + size));
    *p = StoredPage{h, 1, size, nullptr, reinterpret_cast<const u8*>(p + 1), nullptr};
    std::memcpy(p + 1, bytes, size);
    stats_.bytes_held += size;
  }
  p->next = head;
  head = p;
  ++stats_.unique_pages;
  last_ = p;
  return p;
}

void PageStore::retain(const StoredPage* page) {
  if (page) ++const_cast<StoredPage*>(page)->refs;
}

void PageStore::release(const StoredPage* page) {
  if (!page) return;
  auto* p = const_cast<StoredPage*>(page);
  if (--p->refs != 0) return;
  // Otherwise the next intern would compare against freed memory.
  if (p == last_) last_ = nullptr;
  auto it = table_.find(p->hash);
  if (it != table_.end()) {
    // Following the links themselves, not the pages, lets the head and a middle page be unlinked
    // the same way.
    StoredPage** link = &it->second;
    while (*link && *link != p) link = &(*link)->next;
    if (*link) *link = p->next;
    if (!it->second) table_.erase(it);
  }
  --stats_.unique_pages;
  // Read now because p is freed before the source is checked. The page count must also drop first,
  // or a closed source would never be removed.
  SharedSource* source = p->source;
  if (source) {
    --stats_.shared_pages;
    --source->pages;
  } else {
    stats_.bytes_held -= p->size;
  }
  ::operator delete(p);
  if (source) drop_if_unused(source);
}

}  // namespace sim
