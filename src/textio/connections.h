// The connected streams: the names their files go by, the opening of a file with the access
// its stream needs, the default files of first use, and the lookup by unit. Nothing here
// reports: a failed open is returned with its errno, for the caller to report.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/io_system.h"
#include "textio/record_reader.h"
#include "textio/record_writer.h"

namespace ref2zem {

namespace units {
inline constexpr int console_input = -4;   // "CONIN$", standard input
inline constexpr int console_output = -1;  // "CONOUT$", standard output
inline constexpr int diagnostics = 6;      // standard output unless DUXA6 names a file
inline constexpr int reference = 25;       // the reference file, read
inline constexpr int error_log = 26;       // written
inline constexpr int table = 27;           // written
}  // namespace units

/// A connected stream.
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

/// A name as the stream layer opens it and shows it in reports.
struct resolved_name {
  std::string path;
  bool valid = true;  // false when the name holds a zero byte
};

/// How a connection went: the stream, or nullptr and the errno of the failure with the
/// path that failed.
struct connection {
  stream* s = nullptr;
  int error = 0;
  std::string path;
};

class connections {
 public:
  /// Console input and console output are connected from the start; output_block is the
  /// block size of every pending output.
  connections(io_system& io, std::size_t output_block);
  connections(const connections&) = delete;
  connections& operator=(const connections&) = delete;

  /// The name cut at 256 bytes, its blanks and trailing zero bytes trimmed, made absolute
  /// against the current folder (a relative name stays relative when the folder cannot be
  /// named) and folded textually.
  resolved_name resolve(std::string_view name) const;
  /// Whether the file system holds a file or folder of that (resolved) name.
  bool name_exists(std::string_view name) const;

  /// The connected stream of the unit, or nullptr.
  stream* find(int unit) const {
    if (const int slot = unit_slot(unit); slot >= 0)
      return by_unit_[static_cast<std::size_t>(slot)];
    return find_unindexed(unit);
  }
  /// The same for the units of the lookup by unit (-4 to 27); nullptr for any other.
  stream* find_indexed(int unit) const {
    const int slot = unit_slot(unit);
    return slot >= 0 ? by_unit_[static_cast<std::size_t>(slot)] : nullptr;
  }

  /// Opens the file for the unit: status "old" when must_exist, else "unknown"; a FIFO,
  /// device or socket with only the access the stream uses (read when for_read).
  connection open(int unit, const resolved_name& target, bool must_exist, bool for_read);
  /// First use: the file a DUXA<n> variable names, a standard stream (5, 6, 0) or duxa.<n>;
  /// a file must exist when for_read.
  connection connect_default(int unit, bool for_read);

  /// Takes the stream of the unit out of the list and the lookup (after it was closed).
  void remove(int unit);
  /// The connected streams, console input and output first, then in connection order.
  const std::vector<std::unique_ptr<stream>>& all() const { return streams_; }
  /// The pending output of standard output: console output's, and stream 6's by default.
  output_buffer& standard_output() { return *stdout_; }

 private:
  static constexpr int first_indexed_unit = -4;
  static constexpr std::size_t indexed_units = 32;
  static int unit_slot(int unit) {
    const int slot = unit - first_indexed_unit;
    return slot >= 0 && slot < static_cast<int>(indexed_units) ? slot : -1;
  }
  stream* find_unindexed(int unit) const;
  stream* add(std::unique_ptr<stream> s);
  std::unique_ptr<output_buffer> new_output(int fd, int unit, const std::string& name) const;

  io_system& io_;
  std::size_t output_block_;
  std::unique_ptr<output_buffer> stdout_;
  std::vector<std::unique_ptr<stream>> streams_;
  // The connected streams of units -4 to 27 by unit, so that the reads and writes of every
  // entry find theirs without a search; other units are looked up in streams_.
  std::array<stream*, indexed_units> by_unit_{};
};

// The record writer's ways taken for every entry, inline here where the stream they look at
// is defined. Inline with the unit lookups of begin_record and of the joined echo, converting
// 100,000 real-shaped entries takes 202.0 M instructions against 209.5 M with them called
// (synthetic ones: 322.4 M against 329.5 M).

inline char* record_writer::begin_record(stream& s, std::size_t max_size) {
  building_ = &s;
  return s.out->pending.reserve(max_size + record_slack);
}

inline void record_writer::end_record(std::size_t size) {
  stream& s = *building_;
  output_buffer& out = *s.out;
  // A record that fills the block or goes past it takes the longer way.
  if (out.pending.size() + size + 2 >= block_) return end_record_at_block_end(size);
  // begin_record reserved the room.
  std::memcpy(out.pending.end() + size, "\r\n", 2);
  out.pending.commit(size + 2);
  if (s.first_pending || out.immediate || detail::interrupt_signal != 0) record_added(s);
}

inline output_buffer* record_writer::joinable(stream* s, std::size_t size) const {
  if (s == nullptr || s->out == nullptr || s->first_pending || s->out->immediate ||
      s->out->pending.size() + size >= block_ || !s->out->pending.fits(size + joined_head))
    return nullptr;
  return s->out;
}

namespace writer_detail {

// The size bytes at from into a and into b, each of which has room for
// max(size, joined_head) bytes; from[0, joined_head) may be read. The fixed first move
// covers most echoes without a branch on their length and is read once for both; then
// 32-byte moves, the last of them ending at the end of the bytes.
inline void copy_twice(char* a, char* b, const char* from, std::size_t size) {
  constexpr std::size_t head = record_writer::joined_head;
  static_assert(head >= 32);
#if defined(__SSE2__)
  static_assert(head % 16 == 0);
  [&]<std::size_t... k>(std::index_sequence<k...>) {
    const __m128i words[] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k))...};
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(a + 16 * k), words[k]), ...);
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(b + 16 * k), words[k]), ...);
  }
  (std::make_index_sequence<head / 16>());
#else
  std::memcpy(a, from, head);
  std::memcpy(b, from, head);
#endif
  std::size_t i = head;
  for (; i + 32 <= size; i += 32) {
    std::memcpy(a + i, from + i, 32);
    std::memcpy(b + i, from + i, 32);
  }
  if (i < size) {
    std::memcpy(a + size - 32, from + size - 32, 32);
    std::memcpy(b + size - 32, from + size - 32, 32);
  }
}

}  // namespace writer_detail

inline bool record_writer::write_joined(stream* first, stream* second, std::string_view bytes) {
  const std::size_t size = bytes.size();
  // The checks have no effect, so both are made before either stream is written; two
  // streams of one pending output (console output and stream 6) take the way of one stream
  // after the other.
  output_buffer* const a = joinable(first, size);
  output_buffer* const b = joinable(second, size);
  if (a == nullptr || b == nullptr || a == b || detail::interrupt_signal != 0) [[unlikely]]
    return false;
  writer_detail::copy_twice(a->pending.end(), b->pending.end(), bytes.data(), size);
  a->pending.commit(size);
  b->pending.commit(size);
  if (detail::interrupt_signal != 0) [[unlikely]]
    control_.act_on_interrupt();
  return true;
}

}  // namespace ref2zem
