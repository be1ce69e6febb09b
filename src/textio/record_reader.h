// Records from the bytes of one input. Every stream that is read has a reader of its own,
// which keeps that stream's read position: reading another stream never moves it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/io_system.h"

namespace ref2zem {

/// The first line feed in [from, end), or nullptr: 16 bytes at a time while 16 are left,
/// then byte by byte, reading no byte outside the range. Against memchr, converting 100,000
/// real-shaped entries takes 191.9 M instructions instead of 197.3 M, and 1,000,000 of them
/// 3 to 8% less time (median of 21 to 31 interleaved rounds, three measurements); synthetic
/// ones, whose lines are longer, 2 to 4% less time.
inline const char* find_line_feed(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  for (; end - from >= 16; from += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)));
    if (found != 0) return from + std::countr_zero(found);
  }
#endif
  for (; from != end; ++from)
    if (*from == '\n') return from;
  return nullptr;
}

class record_reader {
 public:
  record_reader() = default;
  record_reader(const record_reader&) = delete;
  record_reader& operator=(const record_reader&) = delete;

  /// The next record, without its line end, when it lies whole in the bytes read and ends
  /// with a line feed, and is not the end mark; otherwise false, and nothing is taken.
  /// Inline: the conversion reads most records this way. The byte after the record (its
  /// carriage return or line feed) may be read, as after every record taken.
  bool take_buffered(std::string_view& record) {
    const char* lf = find_line_feed(next_, end_);
    if (lf == nullptr) return false;
    std::size_t length = static_cast<std::size_t>(lf - next_);
    // A carriage return before the line feed is dropped (the bytes before the record are
    // not looked at).
    if (length != 0 && lf[-1] == '\r') --length;
    if (length == 1 && next_[0] == ctrl_z) return false;
    record = std::string_view(next_, length);
    next_ = lf + 1;
    return true;
  }

  enum class taken { record, none_left, more_needed };
  /// The next record from the bytes read: up to a line feed (a carriage return before it
  /// dropped), or what is left once the data has ended. none_left at the end of the data or
  /// at a record of Ctrl-Z alone, and from then on; more_needed when fill must read first.
  /// A line end follows every record taken, until the next fill: the byte after it is its
  /// carriage return or line feed, or, after the last record of data that does not end
  /// with a line feed, a line feed put there, so that a scan of the record may stop at a
  /// line-end byte instead of testing for its end.
  taken take(std::string_view& record);

  /// One read from fd into the room after the bytes not yet taken (the buffer grows when a
  /// record fills it); its result: the bytes read, 0 at the end of the data, or -errno.
  /// The records taken before are no longer valid.
  long fill(io_system& io, int fd);

 private:
  static constexpr char ctrl_z = 26;  // a record of this character alone ends the data
  static constexpr std::size_t first_size = 1 << 16;
  static constexpr char no_bytes[1] = {};  // what next_ and end_ point to before a read

  std::unique_ptr<char[]> buffer_;  // size_ bytes for the data, and one for a line end
  std::size_t size_ = 0;
  const char* next_ = no_bytes;  // the first byte not yet taken
  const char* end_ = no_bytes;   // the end of the bytes read
  bool data_ended_ = false;      // a read has returned 0
  bool at_end_ = false;          // no record is left
};

}  // namespace ref2zem
