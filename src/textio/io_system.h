// The one interface through which the program reaches the operating system: files, the
// standard streams, the environment, the current folder and the end of the process.
// The stream layer is written against it only, so tests and fuzzers can run a whole
// conversion in memory, or make any chosen open, read or write fail.
#pragma once

#include <cstddef>
#include <string>

namespace ref2zem {

enum class file_kind { missing, regular, folder, other };

/// Calls return a non-negative result, or the negated errno value on failure.
class io_system {
 public:
  virtual ~io_system() = default;

  /// open(2) with the given flags and mode; the descriptor is 3 or above. An open that a
  /// signal interrupts returns -EINTR.
  virtual int open(const std::string& path, int flags, unsigned mode) = 0;
  virtual long read(int fd, char* buffer, std::size_t size) = 0;
  virtual long write(int fd, const char* data, std::size_t size) = 0;
  /// Cuts the file at length bytes (ftruncate).
  virtual int truncate(int fd, long long length) = 0;
  /// The current file offset (lseek with SEEK_CUR).
  virtual long long position(int fd) = 0;
  virtual int close(int fd) = 0;
  /// What the name is, following symbolic links; any error counts as missing.
  virtual file_kind kind_of(const std::string& path) = 0;
  virtual file_kind kind_of(int fd) = 0;
  virtual bool is_terminal(int fd) = 0;
  /// Whether a write to fd would go ahead now instead of waiting (poll for POLLOUT with no
  /// wait); a descriptor the check fails on counts as not ready.
  virtual bool can_write_now(int fd) = 0;
  /// The variable's value, or nullptr when it is not set.
  virtual const char* getenv(const char* name) = 0;
  /// The current folder's full path, or an empty text when it cannot be named (removed).
  virtual std::string current_folder() = 0;
  /// Ends the process with the status. The stream layer has written out everything first.
  [[noreturn]] void exit(int status) {
    end_process(status);
    __builtin_unreachable();
  }

 protected:
  /// Ends the process (or the simulated run); never returns.
  virtual void end_process(int status) = 0;
};

/// The real operating system.
io_system& posix_io();

}  // namespace ref2zem
