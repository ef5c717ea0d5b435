// Image sources: file, seeded generator, bytes in memory.
#include "image.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sim {

// Turns an ImageSource into one byte vector and serves ranges of it. from_source tests the random
// flag first, then the file name, and falls back to the bytes in memory; a main-only file passes
// through with_spare_bytes, while a page-layout file is kept as read. Such a file may end inside a
// page, because copy answers 0xFF past the end.
Image Image::from_source(const ImageSource& source, const NandGeometry& geometry) {
  if (source.random) return generate(source.seed, source.blocks, geometry);
  if (!source.file.empty()) {
    std::ifstream in(source.file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read image file " + source.file);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read image file " + source.file);
    if (source.layout == ImageLayout::main) bytes = with_spare_bytes(bytes, geometry);
    return Image(std::move(bytes), source.file);
  }
  return Image(source.bytes);
}

std::vector<u8> Image::with_spare_bytes(const std::vector<u8>& main, const NandGeometry& geometry) {
  // Rounds up: 5000 main bytes at 4096 + 128 a page make 2 pages, the second taking 904 bytes at
  // offset 4224 and keeping the 0xFF fill after them.
  const u64 pages = (main.size() + geometry.main_bytes - 1) / geometry.main_bytes;
  std::vector<u8> bytes(pages * geometry.page_bytes(), 0xFF);
  for (u64 p = 0; p < pages; ++p) {
    const u64 from = p * geometry.main_bytes;
    const u64 n = std::min<u64>(geometry.main_bytes, main.size() - from);
    std::memcpy(bytes.data() + p * geometry.page_bytes(), main.data() + from, n);
  }
  return bytes;
}

Image Image::generate(u32 seed, u32 blocks, const NandGeometry& geometry) {
  std::vector<u8> bytes(block_bytes(geometry) * blocks, 0xFF);
  // splitmix64: fast, and its sequence is fixed by its definition.
  u64 state = 0x9E3779B97F4A7C15ull * (static_cast<u64>(seed) + 1);
  auto next = [&state] {
    u64 z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  const u64 pages = static_cast<u64>(blocks) * geometry.pages_per_block;
  for (u64 p = 0; p < pages; ++p) {
    u8* page = bytes.data() + p * geometry.page_bytes();
    for (u32 i = 0; i < geometry.main_bytes; i += 8) {
      const u64 r = next();
      // Shifts put the highest byte of each draw first, so the image does not depend on the host's
      // byte order.
      for (u32 k = 0; k < 8 && i + k < geometry.main_bytes; ++k) page[i + k] = static_cast<u8>(r >> (56 - 8 * k));
    }
  }
  return Image(std::move(bytes), "random image (seed " + std::to_string(seed) + ", " + std::to_string(blocks) +
                                     " blocks)");
}

void Image::copy(u64 offset, u8* out, u64 length) const {
  u64 n = 0;
  const std::vector<u8>& bytes = *bytes_;
  if (offset < bytes.size()) {
    n = std::min<u64>(length, bytes.size() - offset);
    std::memcpy(out, bytes.data() + offset, n);
  }
  // With 10 bytes held, offset 8 and length 4 copy 2 bytes and fill 2; an offset at or past the
  // end fills all of out.
  std::memset(out + n, 0xFF, length - n);
}

}  // namespace sim
