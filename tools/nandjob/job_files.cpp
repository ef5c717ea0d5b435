// Output files of the job runner: checks before the job, writing under a temporary name,
// the dumps and the read-back file.
#include "job_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "nand_package.h"

namespace fs = std::filesystem;

namespace {

// Reads errno, so it has to be called straight after the call that failed, before another library
// call can change the value.
std::string system_reason() { return std::strerror(errno); }

// Empty when a file can be made in the existing folder dir; else the system's reason.
std::string probe_folder(const fs::path& dir) {
  // mkstemp replaces the six X in place, so the name needs a writable buffer, and the unlink below
  // removes the file under its real name.
  std::string name = (dir / ".nandjob-probe-XXXXXX").string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return system_reason();
  ::close(fd);
  ::unlink(name.c_str());
  return {};
}

// A bare name such as "out.bin" has no parent path. Taking "." keeps the temporary file and the
// folder checks in the current folder, where the file will end up.
fs::path folder_of(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : fs::path("."); }

std::string dump_name(int socket) { return "socket" + std::to_string(socket) + ".bin"; }

// Swaps bytes 0 and 1, 2 and 3 and so on: 12 34 56 78 becomes 34 12 78 56. A last byte without a
// partner stays as it is, and an empty vector is left alone.
void exchange_pairs(std::vector<u8>& bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace

// Empty when dir exists as a folder that takes a file, or can be made: the nearest
// folder that exists takes it. Else what is wrong, in the system's words.
std::string folder_problem(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) return std::strerror(ENOTDIR);
    return probe_folder(dir);
  }
  fs::path existing = dir;
  // Climbs towards the root until something exists: for "a/b/c" with only "a" present it stops at
  // "a". The comparison with its own parent ends the loop at the root, whose parent is itself.
  while (!fs::exists(existing, ec) && existing.has_parent_path() && existing.parent_path() != existing)
    existing = existing.parent_path();
  // A relative path of which no part exists yet would be made under the current folder, so that
  // one is probed.
  if (!fs::exists(existing, ec)) existing = ".";
  if (!fs::is_directory(existing, ec)) return std::strerror(ENOTDIR);
  return probe_folder(existing);
}

std::string dump_dir_problem(const std::string& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) return dir + " is a file, not a folder";
  const std::string why = folder_problem(dir);
  return why.empty() ? why : "cannot write in " + dir + ": " + why;
}

std::string read_file_problem(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // The job's end renames a finished file onto this path. A folder would make that rename fail
  // only after the whole job had run, and a device node would be replaced by a plain file.
  if (fs::is_directory(status)) return path + " is a folder";
  if (fs::exists(status) && !fs::is_regular_file(status)) return path + " is not a regular file";
  const std::string why = folder_problem(folder_of(path));
  return why.empty() ? why : "cannot write " + path + ": " + why;
}

OutputFile::OutputFile(fs::path path) : path_(std::move(path)) {
  std::string name = path_.filename().string();
  name.insert(0, 1, '.');
  name.append(".partial-XXXXXX");
  // The temporary file sits in the target's own folder because rename cannot move a file across
  // file systems. For "out/socket1.bin" it is "out/.socket1.bin.partial-" with six characters
  // chosen by mkstemp.
  temp_ = (folder_of(path_) / name).string();
  // mkstemp creates the file for its owner alone, hence the wider mode set once it is open.
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) {
    error_ = system_reason();
    // An empty temp_ means there is nothing to unlink, which the destructor relies on.
    temp_.clear();
    return;
  }
  ::fchmod(fd_, 0644);
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool OutputFile::write(const u8* data, std::size_t size) {
  if (fd_ < 0) return false;
  // One call may take only part of the data, so the loop moves on by what was accepted. A signal
  // that interrupts the call before it wrote anything just repeats it.
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? system_reason() : "nothing written";
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::commit() {
  if (fd_ < 0) return false;
  const int fd = fd_;
  // Cleared first, so that the destructor does not close the descriptor again and a later write()
  // or commit() returns false.
  fd_ = -1;
  // A full disk can show only when the data reaches it.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    error_ = system_reason();
    return false;
  }
  // On failure temp_ keeps its name, and the destructor then removes the temporary file.
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = system_reason();
    return false;
  }
  temp_.clear();
  return true;
}

WriteResult write_dumps(const sim::Board& board, const sim::Job& job, const std::string& dir, bool write,
                        const std::function<bool()>& stop, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (write) {
    fs::create_directories(dir, ec);
    if (ec) {
      err << "nandjob: --dump: cannot create " << dir << ": " << ec.message() << '\n';
      return WriteResult::failed;
    }
  }
  // Host socket 1 is DUT 3.
  for (int socket = 1; socket <= 4; ++socket) {
    const sim::NandPackage* package = board.socket(4 - socket);
    const fs::path path = fs::path(dir) / dump_name(socket);
    if (package == nullptr || !write) {
      // remove answers false when there was no such file, so the message appears only for a dump
      // that was really there.
      if (fs::remove(path, ec)) out << "dump: removed " << path.string() << " of an earlier run\n";
      continue;
    }
    const sim::NandGeometry& g = package->geometry();
    const bool swapped = job.byte_swap && g.bus_width == 16;
    OutputFile file(path);
    // A device with no used block gives 0: neither loop runs and an empty file is committed.
    const u32 blocks = package->used_blocks();
    std::vector<u8> page;
    bool ok = file.error().empty();
    for (u32 b = 0; b < blocks && ok; ++b) {
      // Leaving here destroys file, which removes the unfinished dump. Dumps already committed for
      // earlier sockets stay until the caller calls again with write false.
      if (stop && stop()) return WriteResult::stopped;
      for (u32 p = 0; p < g.pages_per_block && ok; ++p) {
        const auto bytes = package->device_page(b, p);
        page.assign(bytes.begin(), bytes.end());
        if (swapped) exchange_pairs(page);
        ok = file.write(page.data(), page.size());
      }
    }
    if (!ok || !file.commit()) {
      err << "nandjob: --dump: cannot write " << path.string() << ": " << file.error() << '\n';
      return WriteResult::failed;
    }
    out << "dump: " << path.string() << " (" << blocks << " blocks)\n";
  }
  return WriteResult::written;
}

WriteResult write_read_back(const std::vector<u8>& pages, const sim::Job& job, const std::string& path,
                            const std::function<bool()>& stop, std::ostream& out, std::ostream& err) {
  const sim::NandGeometry& g = job.geometry();
  const bool main_only = job.image.layout == sim::ImageLayout::main && !job.image.file.empty();
  const std::size_t step = g.page_bytes();
  // The buffer holds whole pages, so the loop advances by step but writes take bytes. With 2048
  // main and 64 spare bytes, step is 2112 and take 2048: ten pages, 21120 bytes, give a file of
  // 20480.
  const std::size_t take = main_only ? g.main_bytes : step;
  std::error_code ec;
  // The error code is not looked at here: if the folder is missing, the temporary file cannot be
  // made and file.error() says why.
  fs::create_directories(folder_of(path), ec);
  OutputFile file(path);
  bool ok = file.error().empty();
  std::size_t written = 0;
  for (std::size_t at = 0; at < pages.size() && ok; at += step) {
    if (stop && stop()) return WriteResult::stopped;
    const std::size_t n = std::min(take, pages.size() - at);
    ok = file.write(pages.data() + at, n);
    written += n;
  }
  if (!ok || !file.commit()) {
    err << "nandjob: --read: cannot write " << path << ": " << file.error() << '\n';
    return WriteResult::failed;
  }
  out << "read back: " << path << " (" << written << " bytes)\n";
  return WriteResult::written;
}
