// A connected stream's state: the records read from it, and the pending output of the
// descriptor it writes to. connections makes streams and keeps the invariants written
// below; the record writer and the record reader change them only as these say.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "textio/record_reader.h"

namespace ref2zem {

/// Bytes waiting to be written: a plain block that records are copied into whole.
class pending_bytes {
 public:
  explicit pending_bytes(std::size_t block) : block_(block) {}
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  /// Drops the first n bytes, which have been written.
  void erase_front(std::size_t n) {
    std::memmove(bytes_.get(), bytes_.get() + n, size_ - n);
    size_ -= n;
  }
  /// Room for n more bytes after the pending ones; the block grows for a record longer
  /// than any before it.
  char* reserve(std::size_t n) {
    if (size_ + n > capacity_) return grow_for(n);
    return bytes_.get() + size_;
  }
  /// The position after the pending bytes.
  char* end() { return bytes_.get() + size_; }
  /// Whether n more bytes fit after the pending ones without growing the block.
  bool fits(std::size_t n) const { return size_ + n <= capacity_; }
  /// Takes n bytes written at reserve's pointer.
  void commit(std::size_t n) { size_ += n; }
  /// Moves the n bytes at position from (past the pending ones) to the front.
  void move_to_front(std::size_t from, std::size_t n) {
    std::memmove(bytes_.get(), bytes_.get() + from, n);
  }
  /// Appends the record and, when advance is set, CR LF.
  void append_record(std::string_view record, bool advance) {
    const std::size_t size = record.size() + (advance ? 2 : 0);
    char* at = reserve(size);
    if (!record.empty()) std::memcpy(at, record.data(), record.size());
    if (advance) std::memcpy(at + record.size(), "\r\n", 2);
    size_ += size;
  }

 private:
  // The rare way of reserve, out of line.
  [[gnu::noinline]] char* grow_for(std::size_t n);

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t block_;  // the size of the blocks written
};

/// Pending output of one open descriptor. Standard output has one, shared by console output
/// and stream 6, so their records stay in program order.
struct output_buffer {
  output_buffer(int fd_, int unit_, std::string name_, std::size_t block)
      : fd(fd_), unit(unit_), name(std::move(name_)), pending(block) {}
  int fd;
  int unit;  // the unit a failed write is reported for
  std::string name;
  bool immediate = false;  // deliver every record at once (a terminal)
  bool regular = false;    // a file, which a failed write may leave cut inside a record
  bool broken = false;     // given up (a failed or interrupted write): nothing more is written
  /// Bytes of an unfinished record that have reached a regular file: what giving the output
  /// up cuts off, so that the file ends after its last whole record.
  std::size_t partial = 0;
  pending_bytes pending;
};

/// A connected stream. Only connections makes streams, and it keeps these true:
/// - out is nullptr for a stream that is only read (the reference file, stream 5 and
///   console input); otherwise it points at own_out (a file the stream opened, or standard
///   error for unit 0) or at the one standard-output buffer that connections owns (console
///   output, and stream 6 when no file names it), so that their records keep program order.
/// - owns_fd is set only for a descriptor that connections opened; closing the stream
///   closes it. The standard streams are never closed.
/// - cut_pending is set only for a regular file opened for writing, whose old contents
///   after the records this run writes are cut off: it is cleared when the first record has
///   been delivered and the file cut after it. first_pending is set until that delivery.
struct stream {
  int unit = 0;
  std::string name;  // the full path, or "CONIN$" / "CONOUT$"
  int fd = -1;
  bool owns_fd = false;
  bool cut_pending = false;      // cut the file after its first record
  bool first_pending = true;     // the first record is delivered at once
  output_buffer* out = nullptr;  // nullptr: not connected for writing
  std::unique_ptr<output_buffer> own_out;
  record_reader in;
};

}  // namespace ref2zem
