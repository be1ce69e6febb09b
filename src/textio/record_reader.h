// Records from the bytes of one input. Every stream that is read has a reader of its own,
// which keeps that stream's read position: reading another stream never moves it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "textio/io_system.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ref2zem {

namespace detail {

/// How many bytes find_line_feed may read past the end of its span: the sentinel and 31.
inline constexpr std::size_t line_search_slack = 32;

/// The first line feed from `from` on. The search needs a line feed at end (a sentinel), and
/// reads whole 32-byte steps, so it may read up to 31 bytes past the sentinel; it returns
/// end when [from, end) holds none.
inline const char* find_line_feed(const char* from, [[maybe_unused]] const char* end) {
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const auto hits_at = [&](const char* p) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)));
  };
  for (;; from += 32) {
    if (const unsigned hits = hits_at(from) | hits_at(from + 16) << 16; hits != 0)
      return from + __builtin_ctz(hits);
  }
#else
  return static_cast<const char*>(
      std::memchr(from, '\n', static_cast<std::size_t>(end - from) + 1));
#endif
}

}  // namespace detail

class record_reader {
 public:
  record_reader() = default;
  record_reader(const record_reader&) = delete;
  record_reader& operator=(const record_reader&) = delete;

  /// The next record, without its line end, when it lies whole in the bytes read and ends
  /// with a line feed, and is not the end mark; otherwise false, and nothing is taken.
  bool take_buffered(std::string_view& record) {
    const char* lf = detail::find_line_feed(next_, end_);
    if (lf == end_) return false;
    std::size_t length = static_cast<std::size_t>(lf - next_);
    // A carriage return before the line feed is dropped; for an empty record the byte
    // looked at is the line feed itself, so nothing before the record is read.
    length -= static_cast<std::size_t>(lf[-static_cast<std::ptrdiff_t>(length != 0)] == '\r');
    if (length == 1 && next_[0] == ctrl_z) return false;
    record = std::string_view(next_, length);
    next_ = lf + 1;
    return true;
  }

  enum class taken { record, none_left, more_needed };
  /// The next record from the bytes read: up to a line feed (a carriage return before it
  /// dropped), or what is left once the data has ended. none_left at the end of the data or
  /// at a record of Ctrl-Z alone, and from then on; more_needed when fill must read first.
  taken take(std::string_view& record);

  /// One read from fd into the room after the bytes not yet taken (the buffer grows when a
  /// record fills it); its result: the bytes read, 0 at the end of the data, or -errno.
  /// The records taken before are no longer valid.
  long fill(io_system& io, int fd);

 private:
  static constexpr char ctrl_z = 26;  // a record of this character alone ends the data
  static constexpr std::size_t first_size = 1 << 16;
  /// What next_ and end_ point to before the first read: a sentinel and its search slack.
  static constexpr char no_bytes[detail::line_search_slack] = {'\n'};

  /// The buffer holds size_ bytes of data and, after the data's end, a line feed and the
  /// rest of the line search's slack.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  const char* next_ = no_bytes;  // the first byte not yet taken
  const char* end_ = no_bytes;   // the end of the bytes read, where the sentinel stands
  bool data_ended_ = false;      // a read has returned 0
  bool at_end_ = false;          // no record is left
};

}  // namespace ref2zem
