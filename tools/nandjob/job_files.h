// The job runner's output files. Each is written under a temporary name in its own folder
// and renamed when complete, so that a full disk, a write error or Ctrl-C never leaves a
// short file under the final name.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "board.h"
#include "job.h"

// Empty when DIR can take the dumps (an existing folder we can write in, or a folder that
// can be made); else the reason, in the system's words where it gave them.
std::string dump_dir_problem(const std::string& dir);
// The same for the read-back file FILE.
std::string read_file_problem(const std::string& path);

// A file under a temporary name beside path until commit() renames it to path. A file
// never committed is removed when the object goes.
class OutputFile {
 public:
  explicit OutputFile(std::filesystem::path path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool write(const u8* data, std::size_t size);
  bool commit();
  // Why the file could not be made, written or renamed ("No space left on device").
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path path_;
  std::string temp_;
  int fd_ = -1;
  std::string error_;
};

// Why the writing of outputs ended: all written, a file could not be written, or stop()
// answered true.
enum class WriteResult { written, failed, stopped };

// --dump DIR: socketN.bin of every populated socket, its pages with their spare bytes,
// block after block, up to its last block that is not erased, in the image file's byte
// order (pairs exchanged back where the job swapped 16-bit words). socketN.bin of a
// socket that holds no device is removed, as is every dump when write is false (a stopped
// job). Messages go to out (each file written) and err (problems).
WriteResult write_dumps(const sim::Board& board, const sim::Job& job, const std::string& dir, bool write,
                        const std::function<bool()>& stop, std::ostream& out, std::ostream& err);

// --read FILE: the pages read back, in the image file's layout (main bytes only for a
// main-layout image).
WriteResult write_read_back(const std::vector<u8>& pages, const sim::Job& job, const std::string& path,
                            const std::function<bool()>& stop, std::ostream& out, std::ostream& err);
