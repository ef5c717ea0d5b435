// The shared page store: identical pages held once across sockets, copy on write,
// erased pages without storage.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "nand_bus.h"

namespace nandtest {
namespace {

TEST(PageStore, InternSharesEqualContentAndFreesOnLastRelease) {
  sim::PageStore store;
  const auto a = pattern(528, 1), b = pattern(528, 2);
  const sim::StoredPage* p1 = store.intern(a.data(), 528);
  const sim::StoredPage* p2 = store.intern(a.data(), 528);
  const sim::StoredPage* p3 = store.intern(b.data(), 528);
  EXPECT_EQ(p1, p2);
  EXPECT_NE(p1, p3);
  EXPECT_EQ(store.stats().unique_pages, 2u);
  EXPECT_EQ(store.stats().bytes_held, 2u * 528);
  EXPECT_EQ(store.stats().shared_hits, 1u);
  store.release(p1);
  EXPECT_EQ(store.stats().unique_pages, 2u);
  store.release(p2);
  store.release(p3);
  EXPECT_EQ(store.stats().unique_pages, 0u);
  EXPECT_EQ(store.stats().bytes_held, 0u);
  const std::vector<u8> ones(528, 0xFF);
  EXPECT_EQ(store.intern(ones.data(), 528), nullptr) << "an erased page holds nothing";
}

TEST(PageStore, SameBytesOfAnotherSizeAreAnotherPage) {
  sim::PageStore store;
  const std::vector<u8> zeros(1056, 0x00);
  const sim::StoredPage* small = store.intern(zeros.data(), 528);
  const sim::StoredPage* large = store.intern(zeros.data(), 1056);
  EXPECT_NE(small, large);
  EXPECT_EQ(small->size, 528u);
  EXPECT_EQ(large->size, 1056u);
  store.release(small);
  store.release(large);
}

TEST(PageStore, HashSeesEveryByteAndTheTail) {
  std::vector<u8> a = pattern(4224 + 5, 3);
  bool ones = true;
  const u64 h = sim::PageStore::hash(a.data(), static_cast<u32>(a.size()), ones);
  EXPECT_FALSE(ones);
  for (std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{4223}, a.size() - 1}) {
    auto b = a;
    b[at] ^= 0x01;
    EXPECT_NE(sim::PageStore::hash(b.data(), static_cast<u32>(b.size()), ones), h) << at;
  }
  std::vector<u8> all(4229, 0xFF);
  sim::PageStore::hash(all.data(), 4229, ones);
  EXPECT_TRUE(ones);
  all.back() = 0xFE;
  sim::PageStore::hash(all.data(), 4229, ones);
  EXPECT_FALSE(ones);
}

struct FourSockets {
  explicit FourSockets(const NandGeometry& g, sim::SocketSetup setup = {}) {
    for (u32 i = 0; i < 4; ++i) {
      pkg[i] = std::make_unique<NandPackage>(g, setup, checkers, cycles[i], i, store);
      pkg[i]->chip_enable(0, true);
    }
  }
  std::shared_ptr<sim::PageStore> store = std::make_shared<sim::PageStore>();
  sim::Checkers checkers;
  std::array<sim::DeviceCycles, 4> cycles;
  std::array<std::unique_ptr<NandPackage>, 4> pkg;
};

TEST(PageStoreSharing, FourSocketsProgrammedAlikeHoldOneCopy) {
  const NandGeometry g = large16(64);
  FourSockets f(g);
  for (auto& p : f.pkg) {
    Bus bus(*p);
    for (u32 page = 0; page < 16; ++page) bus.program(bus.row(page / 4, page % 4), pattern(g.page_bytes(), page));
  }
  EXPECT_EQ(f.store->stats().unique_pages, 16u);
  EXPECT_EQ(f.store->stats().bytes_held, 16u * g.page_bytes());

  // Copy on write: a second program on one socket changes that socket only.
  Bus bus1(*f.pkg[1]);
  auto changed = pattern(g.page_bytes(), 5);
  changed[0] = 0x00;
  bus1.program(bus1.row(1, 1), {0x00, 0xFF});
  EXPECT_EQ(bytes_of(f.pkg[1]->page(0, 1, 1)), changed);
  for (u32 i : {0u, 2u, 3u}) EXPECT_EQ(bytes_of(f.pkg[i]->page(0, 1, 1)), pattern(g.page_bytes(), 5)) << i;
  EXPECT_EQ(f.store->stats().unique_pages, 17u);

  // Erased pages hold nothing; pages are freed with the last socket that holds them.
  bus1.erase(1);
  EXPECT_EQ(f.store->stats().unique_pages, 16u);
  f.pkg[0].reset();
  f.pkg[2].reset();
  EXPECT_EQ(f.store->stats().unique_pages, 16u);
  f.pkg[3].reset();
  EXPECT_EQ(f.store->stats().unique_pages, 12u) << "socket 1 still holds blocks 0, 2 and 3";
  f.pkg[1].reset();
  EXPECT_EQ(f.store->stats().unique_pages, 0u);
  EXPECT_TRUE(f.checkers.empty());
}

TEST(PageStoreSharing, FactoryMarksAndRepeatedContentAreShared) {
  const NandGeometry g = large8(64);
  sim::SocketSetup setup;
  setup.bad_blocks = {1, 2, 40};
  FourSockets f(g, setup);
  EXPECT_EQ(f.store->stats().unique_pages, 1u) << "every mark page of every socket is one zero page";
  Bus bus(*f.pkg[0]);
  for (u32 page = 0; page < 64; ++page) bus.program(bus.row(10, page), pattern(g.page_bytes(), 77));
  EXPECT_EQ(f.store->stats().unique_pages, 2u);
}

// ---- Pages that refer to shared bytes (the host's image) ----

bool within(std::span<const u8> page, const std::vector<u8>& bytes) {
  return page.data() >= bytes.data() && page.data() < bytes.data() + bytes.size();
}

TEST(PageStoreSharing, PagesReferToSharedBytesUntilTheyDiffer) {
  const NandGeometry g = large16(64);
  const u32 n = g.page_bytes();
  // Six pages and a short tail: pattern pages, page 4 erased, and 100 more bytes.
  std::vector<u8> bytes;
  for (u32 k = 0; k < 6; ++k) {
    const auto page = k == 4 ? std::vector<u8>(n, 0xFF) : pattern(n, 100 + k);
    bytes.insert(bytes.end(), page.begin(), page.end());
  }
  bytes.insert(bytes.end(), 100, 0x3C);
  const std::vector<u8> original = bytes;
  auto image = std::make_shared<const std::vector<u8>>(std::move(bytes));
  auto page_of_image = [&](u32 k) { return std::vector<u8>(original.begin() + k * n, original.begin() + (k + 1) * n); };

  FourSockets f(g);
  sim::PageStore::Sharing sharing = sim::PageStore::share(f.store, image, n);
  for (auto& p : f.pkg) {
    Bus bus(*p);
    for (u32 k = 0; k < 4; ++k) bus.program(bus.row(0, k), page_of_image(k));
  }
  EXPECT_EQ(f.store->stats().unique_pages, 4u);
  EXPECT_EQ(f.store->stats().shared_pages, 4u);
  EXPECT_EQ(f.store->stats().bytes_held, 0u) << "four sockets programmed with the image hold no copy of it";
  for (u32 i = 0; i < 4; ++i)
    for (u32 k = 0; k < 4; ++k) {
      EXPECT_EQ(f.pkg[i]->page(0, 0, k).data(), image->data() + k * n) << i << " " << k;
      EXPECT_EQ(f.pkg[i]->program_count(0, 0, k), 1u);
    }

  // A page that differs from the image is a copy of its own, on that socket only.
  Bus bus2(*f.pkg[2]);
  bus2.program(bus2.row(0, 1), {0x00, 0x00});
  auto changed = page_of_image(1);
  changed[0] = changed[1] = 0x00;
  EXPECT_FALSE(within(f.pkg[2]->page(0, 0, 1), *image));
  EXPECT_EQ(bytes_of(f.pkg[2]->page(0, 0, 1)), changed);
  for (u32 i : {0u, 1u, 3u}) EXPECT_EQ(f.pkg[i]->page(0, 0, 1).data(), image->data() + n) << i;
  EXPECT_EQ(*image, original) << "the shared bytes never change";
  EXPECT_EQ(f.store->stats().bytes_held, n);

  // Content the image does not have (page 5 of another block, a tail) is copied; the
  // erased page 4 holds nothing.
  Bus bus0(*f.pkg[0]);
  bus0.program(bus0.row(1, 0), std::vector<u8>(original.end() - 100, original.end()));
  EXPECT_FALSE(within(f.pkg[0]->page(0, 1, 0), *image));
  bus0.program(bus0.row(1, 1), page_of_image(4));
  EXPECT_TRUE(f.pkg[0]->erased(0, 1, 1));

  // Once the sharing ends, new content is copied, and pages that refer to the bytes keep
  // them alive after their last other holder lets go.
  sharing.end();
  image.reset();
  bus0.program(bus0.row(1, 2), page_of_image(5));
  EXPECT_EQ(f.store->stats().shared_pages, 4u);
  EXPECT_EQ(f.store->stats().bytes_held, 3u * n);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(bytes_of(f.pkg[i]->page(0, 0, 3)), page_of_image(3)) << i;
  bus0.program(bus0.row(2, 0), page_of_image(0));
  // Sockets 1 to 3 took socket 0's four pages; block 2 takes page 0 as before the end.
  EXPECT_EQ(f.store->stats().shared_hits, 3u * 4 + 1);
  EXPECT_EQ(f.pkg[0]->page(0, 2, 0).data(), f.pkg[1]->page(0, 0, 0).data());

  for (auto& p : f.pkg) Bus(*p).erase(0);
  EXPECT_EQ(f.store->stats().shared_pages, 1u) << "socket 0's block 2 still refers to the bytes";
  f.pkg[0].reset();
  EXPECT_EQ(f.store->stats().shared_pages, 0u);
  EXPECT_EQ(f.store->stats().unique_pages, 0u);
  EXPECT_TRUE(f.checkers.empty());
}

TEST(PageStoreSharing, PackagesShareTheProcessStoreByDefault) {
  sim::Checkers checkers;
  sim::DeviceCycles c0, c1;
  const NandGeometry g = small8(8);
  NandPackage a(g, {}, checkers, c0, 0), b(g, {}, checkers, c1, 1);
  EXPECT_EQ(&a.store(), &b.store());
  EXPECT_EQ(&a.store(), sim::PageStore::process_store().get());
}

}  // namespace
}  // namespace nandtest
