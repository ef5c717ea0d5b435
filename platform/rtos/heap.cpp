// The general heap, with the bytes and blocks in use counted so that tests can find leaks.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "rtos.h"

namespace rtos {
namespace {

struct Heap {
  std::mutex mutex;
  std::unordered_map<void*, std::size_t> blocks;  // block -> requested size
  std::size_t bytes = 0;
};

// Requests above this size fail (0: none fails); set by tests.
std::atomic<std::size_t> fail_above{0};

// Never destroyed: a process killed at program exit may still give blocks back.
Heap& heap() {
  static Heap* const instance = new Heap;
  return *instance;
}

}  // namespace

void* heap_alloc(std::size_t size) {
  // A zero-byte request still yields a distinct block that must be given back.
  if (fail_above != 0 && size > fail_above) return nullptr;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  Heap& h = heap();
  std::lock_guard lock(h.mutex);
  h.blocks.emplace(p, size);
  h.bytes += size;
  return p;
}

void heap_free(void* p) {
  if (p == nullptr) return;
  Heap& h = heap();
  {
    std::lock_guard lock(h.mutex);
    const auto it = h.blocks.find(p);
    if (it != h.blocks.end()) {
      h.bytes -= it->second;
      h.blocks.erase(it);
      std::free(p);
      return;
    }
  }
  fault("heap_free: %p is not a block of the heap\n", p);
}

void heap_fail_above(std::size_t bytes) { fail_above = bytes; }

std::size_t heap_in_use() {
  Heap& h = heap();
  std::lock_guard lock(h.mutex);
  return h.bytes;
}

std::size_t heap_blocks_in_use() {
  Heap& h = heap();
  std::lock_guard lock(h.mutex);
  return h.blocks.size();
}

}  // namespace rtos
