// In-memory and fault-injecting implementations of io_system, for tests and fuzzers: a
// whole run reads its replies and files from memory, its output is captured, and the end of
// the run throws run_ended instead of ending the process.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "textio/io_system.h"
#include "textio/streams.h"

namespace ref2zem {

/// Thrown by memory_io::exit: the run ended with this status.
struct run_ended {
  int status;
};

/// Runs body against a fresh stream layer over io and returns the exit status the run ended
/// with, or -1 when body returned without ending the run.
template <class Body>
int run_with(io_system& io, Body body) {
  try {
    streams s(io);
    body(s);
  } catch (const run_ended& end) {
    return end.status;
  }
  return -1;
}

class memory_io : public io_system {
 public:
  memory_io();

  std::string standard_input;
  std::string standard_output;
  std::string standard_error;
  bool standard_input_open = true;
  bool terminal = false;
  std::string folder = "/mem";
  /// Files by full path, and the folders that exist ("/" and the current folder at first).
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  /// Files that refuse opening for writing (EACCES), as a read-only file does.
  std::set<std::string> read_only;
  std::map<std::string, std::string> environment;
  /// Descriptors whose writes would wait (a reader that does not read), as can_write_now
  /// tells; their writes themselves still go through.
  std::set<int> blocked_outputs;
  /// Largest read(2) result, to exercise record reassembly across short reads.
  std::size_t max_read = 1 << 16;

  int open(const std::string& path, int flags, unsigned mode) override;
  long read(int fd, char* buffer, std::size_t size) override;
  long write(int fd, const char* data, std::size_t size) override;
  int truncate(int fd, long long length) override;
  long long position(int fd) override;
  int close(int fd) override;
  file_kind kind_of(const std::string& path) override;
  file_kind kind_of(int fd) override;
  bool is_terminal(int fd) override;
  bool can_write_now(int fd) override { return !blocked_outputs.count(fd); }
  const char* getenv(const char* name) override;
  std::string current_folder() override;

  /// Descriptors still open (for leak checks in tests).
  std::size_t open_descriptors() const { return open_.size(); }

 protected:
  void end_process(int status) override;

 private:
  struct open_file {
    std::string path;
    long long offset = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;
  };
  std::string* content(int fd);
  std::map<int, open_file> open_;
  int next_fd_ = 3;
  long long stdin_offset_ = 0;
};

/// Forwards to another io_system, but makes the n-th call (counting from 1) of a chosen
/// operation fail with a chosen errno.
class faulty_io : public io_system {
 public:
  enum class operation { open, read, write, truncate, close };
  explicit faulty_io(io_system& inner) : inner_(inner) {}

  /// With fd given, only the calls on that descriptor are counted for this fault.
  void fail(operation op, int nth, int error, int fd = -1) {
    faults_.push_back({op, nth, error, fd, 0});
  }
  /// Cuts the n-th write on fd short: at most bytes of it reach the file, and the call
  /// returns their number (a file-size limit reached, or a signal in a pipe's write).
  void shorten(int nth, std::size_t bytes, int fd) { short_writes_.push_back({nth, bytes, fd, 0}); }
  /// Runs action after every call of the operation, with its descriptor (-1 for open) and
  /// its result, before the result is returned: what a signal arriving at that moment
  /// would do, such as record an interrupt together with the end of the data.
  void watch(operation op, std::function<void(int fd, long result)> action) {
    watchers_.push_back({op, std::move(action)});
  }

  int open(const std::string& path, int flags, unsigned mode) override;
  long read(int fd, char* buffer, std::size_t size) override;
  long write(int fd, const char* data, std::size_t size) override;
  int truncate(int fd, long long length) override;
  long long position(int fd) override { return inner_.position(fd); }
  int close(int fd) override;
  file_kind kind_of(const std::string& path) override { return inner_.kind_of(path); }
  file_kind kind_of(int fd) override { return inner_.kind_of(fd); }
  bool is_terminal(int fd) override { return inner_.is_terminal(fd); }
  bool can_write_now(int fd) override { return inner_.can_write_now(fd); }
  const char* getenv(const char* name) override { return inner_.getenv(name); }
  std::string current_folder() override { return inner_.current_folder(); }

 protected:
  void end_process(int status) override { inner_.exit(status); }

 private:
  struct fault {
    operation op;
    int nth;
    int error;
    int fd;
    int calls;
  };
  struct watcher {
    operation op;
    std::function<void(int, long)> action;
  };
  /// The errno to fail this call with, or 0.
  int injected(operation op, int fd = -1);
  /// Runs the watchers of the call; returns its result.
  long watched(operation op, int fd, long result);
  io_system& inner_;
  std::vector<fault> faults_;
  struct short_write {
    int nth;
    std::size_t bytes;
    int fd;
    int calls;
  };
  std::vector<short_write> short_writes_;
  std::vector<watcher> watchers_;
};

}  // namespace ref2zem
