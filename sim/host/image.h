// The job's image: pages of main and spare bytes, block after block, in the image file's
// byte order. Read from a file (a main-only file gets erased spare bytes), generated from a
// seed, or given by a test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board_config.h"
#include "job.h"
#include "nandtypes.h"

namespace sim {

class Image {
 public:
  Image() : Image(std::vector<u8>{}) {}
  explicit Image(std::vector<u8> bytes, std::string name = "memory image")
      : bytes_(std::make_shared<const std::vector<u8>>(std::move(bytes))), name_(std::move(name)) {}

  // The job's image. A file that cannot be read throws std::runtime_error.
  static Image from_source(const ImageSource& source, const NandGeometry& geometry);
  // blocks blocks of the geometry: main bytes pseudo-random from the seed, spare bytes
  // erased (0xFF). The same seed gives the same image on every host.
  static Image generate(u32 seed, u32 blocks, const NandGeometry& geometry);
  // Main bytes laid out in the geometry's pages: every page's spare bytes erased (0xFF),
  // the last page padded with 0xFF.
  static std::vector<u8> with_spare_bytes(const std::vector<u8>& main, const NandGeometry& geometry);

  u64 size() const { return bytes_->size(); }
  const std::vector<u8>& bytes() const { return *bytes_; }
  // The bytes, for holders that may outlive the image (the devices' pages refer to them).
  // They never change: copies of an image share them.
  const std::shared_ptr<const std::vector<u8>>& shared_bytes() const { return bytes_; }
  const std::string& name() const { return name_; }
  // Copies length bytes from offset; bytes beyond the image's end read 0xFF.
  void copy(u64 offset, u8* out, u64 length) const;

 private:
  std::shared_ptr<const std::vector<u8>> bytes_;
  std::string name_;
};

// Bytes of one block of the geometry, spare bytes included.
inline u64 block_bytes(const NandGeometry& g) { return static_cast<u64>(g.page_bytes()) * g.pages_per_block; }

}  // namespace sim
