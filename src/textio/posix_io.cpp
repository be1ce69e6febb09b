#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "textio/io_system.h"

namespace ref2zem {

namespace {

file_kind kind_from_mode(mode_t mode) {
  if (S_ISREG(mode)) return file_kind::regular;
  if (S_ISDIR(mode)) return file_kind::folder;
  return file_kind::other;
}

class posix_system final : public io_system {
 public:
  int open(const std::string& path, int flags, unsigned mode) override {
    // An open that waits (a FIFO without its other end) returns EINTR at a signal, which
    // the caller acts on: it is not retried.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return -errno;
    // Data files never take the place of a closed standard stream.
    if (fd <= 2) {
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      const int error = errno;
      ::close(fd);
      if (moved < 0) return -error;
      fd = moved;
    }
    return fd;
  }

  long read(int fd, char* buffer, std::size_t size) override {
    const ssize_t n = ::read(fd, buffer, size);
    return n < 0 ? -errno : static_cast<long>(n);
  }

  long write(int fd, const char* data, std::size_t size) override {
    const ssize_t n = ::write(fd, data, size);
    return n < 0 ? -errno : static_cast<long>(n);
  }

  int truncate(int fd, long long length) override {
    return ::ftruncate(fd, static_cast<off_t>(length)) < 0 ? -errno : 0;
  }

  long long position(int fd) override {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -errno : static_cast<long long>(at);
  }

  int close(int fd) override {
    // After EINTR the descriptor is already released on Linux; do not close it twice.
    if (::close(fd) < 0 && errno != EINTR) return -errno;
    return 0;
  }

  file_kind kind_of(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return file_kind::missing;
    return kind_from_mode(st.st_mode);
  }

  file_kind kind_of(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return file_kind::missing;
    return kind_from_mode(st.st_mode);
  }

  bool is_terminal(int fd) override { return ::isatty(fd) == 1; }
  bool can_write_now(int fd) override {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0;
  }

  const char* getenv(const char* name) override { return std::getenv(name); }

  std::string current_folder() override {
    std::string folder(256, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
      if (errno != ERANGE) return {};  // removed, or not reachable: it has no name
      folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return folder;
  }

 protected:
  void end_process(int status) override { ::_exit(status); }
};

}  // namespace

io_system& posix_io() {
  static posix_system system;
  return system;
}

}  // namespace ref2zem
