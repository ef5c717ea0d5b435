#include "nand_store.h"

#include <cstring>
#include <new>

namespace sim {

namespace {

constexpr u64 kPrime1 = 0x9E3779B185EBCA87ull;
constexpr u64 kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr u64 kPrime3 = 0x165667B19E3779F9ull;

inline u64 load64(const u8* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  return v;
}

inline u64 rotl(u64 v, int r) { return (v << r) | (v >> (64 - r)); }

inline u64 round(u64 acc, u64 w) { return rotl(acc + w * kPrime2, 31) * kPrime1; }

}  // namespace

// Four independent lanes so that the multiplies overlap: a 4 KB page hashes in a few
// hundred nanoseconds, which keeps a page program cheap.
u64 PageStore::hash(const u8* b, u32 n, bool& all_ones) {
  u64 a0 = kPrime1 + kPrime2, a1 = kPrime2, a2 = 0, a3 = 0 - kPrime1;
  u64 ones = ~0ull;
  u32 i = 0;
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

PageStore::~PageStore() {
  for (auto& [hash, page] : table_) {
    while (page) {
      StoredPage* next = page->next;
      ::operator delete(page);
      page = next;
    }
  }
}

const StoredPage* PageStore::intern(const u8* bytes, u32 size) {
  ++stats_.interns;
  bool all_ones = false;
  const u64 h = hash(bytes, size, all_ones);
  if (all_ones) return nullptr;
  StoredPage*& head = table_[h];
  for (StoredPage* p = head; p; p = p->next) {
    if (p->size == size && std::memcmp(p->bytes(), bytes, size) == 0) {
      ++p->refs;
      ++stats_.shared_hits;
      return p;
    }
  }
  auto* p = static_cast<StoredPage*>(::operator new(sizeof(StoredPage) + size));
  p->hash = h;
  p->refs = 1;
  p->size = size;
  p->next = head;
  std::memcpy(const_cast<u8*>(p->bytes()), bytes, size);
  head = p;
  ++stats_.unique_pages;
  stats_.bytes_held += size;
  return p;
}

void PageStore::retain(const StoredPage* page) {
  if (page) ++const_cast<StoredPage*>(page)->refs;
}

void PageStore::release(const StoredPage* page) {
  if (!page) return;
  auto* p = const_cast<StoredPage*>(page);
  if (--p->refs != 0) return;
  auto it = table_.find(p->hash);
  if (it != table_.end()) {
    StoredPage** link = &it->second;
    while (*link && *link != p) link = &(*link)->next;
    if (*link) *link = p->next;
    if (!it->second) table_.erase(it);
  }
  --stats_.unique_pages;
  stats_.bytes_held -= p->size;
  ::operator delete(p);
}

}  // namespace sim
