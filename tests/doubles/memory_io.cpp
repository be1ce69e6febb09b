/*
 * Serves a run's files and standard streams from strings, and wraps such a system to make chosen
 * calls fail or come up short. Opening a file records its path, access and offset under a new
 * number; later reads, writes and truncations find the bytes through that path, so descriptors on
 * one path share contents but not offsets. Failed opens, reads and writes return a negated errno.
 * The wrapper settles the fault first, then forwards the call if there is none, and last shows the
 * result to the watchers.
 */
#include "doubles/memory_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ref2zem {

namespace {
// Gives "/mem" for "/mem/a.ref". For "/f" the cut would leave an empty text, so the root is
// returned instead.
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

// Registers the default folder. A folder assigned later is not in this set, so opening a file
// there gives ENOENT until the test adds it.
memory_io::memory_io() {
  folders = {"/", folder};
}

int memory_io::open(const std::string& path, int flags, unsigned) {
  if (path.size() > 4095) return -ENAMETOOLONG;
  // A relative name is looked up in a current folder that has no name (removed): nothing is
  // there.
  if (path.empty() || path[0] != '/') return -ENOENT;
  const int access = flags & O_ACCMODE;
  if (folders.count(path)) return access == O_RDONLY ? -EISDIR : -EISDIR;
  if (!folders.count(parent_of(path))) return -ENOENT;
  auto it = files.find(path);
  if (it == files.end()) {
    if (!(flags & O_CREAT)) return -ENOENT;
    it = files.emplace(path, std::string()).first;
  }
  if (access != O_RDONLY && read_only.count(path)) return -EACCES;
  if (static_cast<int>(open_.size()) >= 64) return -EMFILE;
  open_file f;
  f.path = path;
  f.readable = access != O_WRONLY;
  f.writable = access != O_RDONLY;
  f.append = (flags & O_APPEND) != 0;
  // Numbers start at 3 and are not reused, so a descriptor used after its close is not found and
  // cannot reach a newer file.
  const int fd = next_fd_++;
  open_[fd] = f;
  return fd;
}

// Null means an unknown descriptor or a path no longer in files. The callers test this before
// using their own iterator, which is valid whenever the result is not null.
std::string* memory_io::content(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return nullptr;
  auto file = files.find(it->second.path);
  return file == files.end() ? nullptr : &file->second;
}

long memory_io::read(int fd, char* buffer, std::size_t size) {
  size = std::min(size, max_read);
  if (fd == 0) {
    if (!standard_input_open) return -EBADF;
    const std::size_t left = standard_input.size() - static_cast<std::size_t>(stdin_offset_);
    const std::size_t n = std::min(size, left);
    std::memcpy(buffer, standard_input.data() + stdin_offset_, n);
    stdin_offset_ += static_cast<long long>(n);
    return static_cast<long>(n);
  }
  auto it = open_.find(fd);
  std::string* data = content(fd);
  if (!data || !it->second.readable) return -EBADF;
  auto& offset = it->second.offset;
  // The offset can lie past the end after a truncation; returning here keeps the unsigned
  // subtraction below from wrapping.
  if (offset >= static_cast<long long>(data->size())) return 0;
  const std::size_t n = std::min(size, data->size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, data->data() + offset, n);
  offset += static_cast<long long>(n);
  return static_cast<long>(n);
}

long memory_io::write(int fd, const char* data, std::size_t size) {
  if (fd == 1) {
    standard_output.append(data, size);
    return static_cast<long>(size);
  }
  if (fd == 2) {
    standard_error.append(data, size);
    return static_cast<long>(size);
  }
  auto it = open_.find(fd);
  std::string* text = content(fd);
  if (!text || !it->second.writable) return -EBADF;
  auto& offset = it->second.offset;
  // In append mode each write goes to the current end, even if another descriptor has lengthened
  // the file.
  if (it->second.append) offset = static_cast<long long>(text->size());
  const auto at = static_cast<std::size_t>(offset);
  // A gap is filled with zero bytes: with offset 10 in a file cut to 4, writing 3 bytes makes it
  // 13 long, bytes 4 to 9 being zero.
  if (text->size() < at + size) text->resize(at + size);
  std::memcpy(text->data() + at, data, size);
  offset += static_cast<long long>(size);
  return static_cast<long>(size);
}

int memory_io::truncate(int fd, long long length) {
  auto it = open_.find(fd);
  std::string* text = content(fd);
  if (!text || !it->second.writable) return -EINVAL;
  // Offsets stay where they are, so a later write without append continues at its old place.
  text->resize(static_cast<std::size_t>(length));
  return 0;
}

long long memory_io::position(int fd) {
  auto it = open_.find(fd);
  return it == open_.end() ? -EBADF : it->second.offset;
}

int memory_io::close(int fd) {
  if (fd <= 2) return 0;
  return open_.erase(fd) ? 0 : -EBADF;
}

file_kind memory_io::kind_of(const std::string& path) {
  if (folders.count(path)) return file_kind::folder;
  return files.count(path) ? file_kind::regular : file_kind::missing;
}

file_kind memory_io::kind_of(int fd) {
  if (fd <= 2) return file_kind::other;
  return open_.count(fd) ? file_kind::regular : file_kind::missing;
}

bool memory_io::is_terminal(int fd) {
  return terminal && fd <= 2;
}

const char* memory_io::getenv(const char* name) {
  auto it = environment.find(name);
  return it == environment.end() ? nullptr : it->second.c_str();
}

std::string memory_io::current_folder() {
  return folder;
}

// The exception unwinds to run_with, which returns the status.
void memory_io::end_process(int status) {
  throw run_ended{status};
}

int faulty_io::injected(operation op, int fd) {
  int error = 0;
  for (auto& f : faults_) {
    if (f.op != op || (f.fd >= 0 && f.fd != fd)) continue;
    // Counting goes on after an error is chosen, so later faults keep their count; the first one
    // due wins. With nth 3, calls 1 and 2 pass, the third fails and the fourth passes again.
    if (++f.calls == f.nth && error == 0) error = f.error;
  }
  return error;
}

long faulty_io::watched(operation op, int fd, long result) {
  for (auto& w : watchers_)
    if (w.op == op) w.action(fd, result);
  return result;
}

int faulty_io::open(const std::string& path, int flags, unsigned mode) {
  const int e = injected(operation::open);
  return static_cast<int>(watched(operation::open, -1, e ? -e : inner_.open(path, flags, mode)));
}
long faulty_io::read(int fd, char* buffer, std::size_t size) {
  const int e = injected(operation::read, fd);
  return watched(operation::read, fd, e ? -e : inner_.read(fd, buffer, size));
}
long faulty_io::write(int fd, const char* data, std::size_t size) {
  // The size is cut before the fault check, so a write that is due for both fails and nothing of
  // it reaches the inner system.
  for (auto& w : short_writes_)
    if (w.fd == fd && ++w.calls == w.nth) size = std::min(size, w.bytes);
  const int e = injected(operation::write, fd);
  return watched(operation::write, fd, e ? -e : inner_.write(fd, data, size));
}
int faulty_io::truncate(int fd, long long length) {
  const int e = injected(operation::truncate, fd);
  return static_cast<int>(watched(operation::truncate, fd, e ? -e : inner_.truncate(fd, length)));
}
int faulty_io::close(int fd) {
  const int e = injected(operation::close, fd);
  return static_cast<int>(watched(operation::close, fd, e ? -e : inner_.close(fd)));
}

}  // namespace ref2zem
