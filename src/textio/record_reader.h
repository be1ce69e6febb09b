// Records from the bytes of one input. Every stream that is read has a reader of its own,
// which keeps that stream's read position: reading another stream never moves it.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "textio/io_system.h"

namespace ref2zem {

/// The first line feed in [from, end), or nullptr. A search of our own, 16 bytes at a time,
/// bought less than 5%: with memchr, 1,000,000 real-shaped entries took 1.003 to 1.030
/// times as long (median of 21 interleaved rounds, three measurements), synthetic ones 1.021
/// times. Nor did one search of the bytes read for the positions of their next 512 line
/// feeds, 64 bytes at a time (SSE2), that records are then taken by: with memchr the
/// real-shaped input took 1.025 times as long, the synthetic one 0.972 (median of 21 rounds'
/// ratios, every output to /dev/null; make bench JOBS=4 BENCH_VARIANT=<that change as a
/// patch> BENCH_SCALING=0 BENCH_OUTPUTS=null). Nor a search 32 bytes at a time that reads
/// into the buffer's slack past the bytes read: measured with it in place against memchr,
/// memchr took 1.020 and 1.017 times as long on the real-shaped input, 1.032 and 1.012 on
/// the synthetic one (two runs; the search is
/// bench/tried/records-found-32-bytes-at-a-time.patch).
inline const char* find_line_feed(const char* from, const char* end) {
  return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

class record_reader {
 public:
  /// Every record taken lies in a buffer that may be read from slack_before bytes before
  /// the record's first byte to slack_after bytes past its end, so that a reader of
  /// records may load whole words at any place of a short record without testing its
  /// ends. What those bytes hold is left open (other records, or zeros).
  static constexpr std::size_t slack_before = 16;
  static constexpr std::size_t slack_after = 64;

  record_reader() = default;
  record_reader(const record_reader&) = delete;
  record_reader& operator=(const record_reader&) = delete;

  /// The next record, without its line end, when it lies whole in the bytes read and ends
  /// with a line feed, and is not the end mark; otherwise false, and nothing is taken.
  /// Inline: the conversion reads most records this way.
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

  /// Keeps part, a part of the record taken last (or nothing), readable whatever is read
  /// after it, until the next hold: a fill moves it with the bytes not yet taken. held()
  /// tells where it is now.
  void hold(std::string_view part) {
    held_ = part.data();
    held_size_ = part.size();
  }
  std::string_view held() const { return {held_, held_size_}; }

  enum class taken { record, none_left, more_needed };
  /// The next record from the bytes read: up to a line feed (a carriage return before it
  /// dropped), or what is left once the data has ended. none_left at the end of the data or
  /// at a record of Ctrl-Z alone, and from then on; more_needed when fill must read first.
  taken take(std::string_view& record);

  /// One read from fd into the room after the part held and the bytes not yet taken (the
  /// buffer grows when they fill it); its result: the bytes read, 0 at the end of the data,
  /// or -errno (-ENOMEM, reading nothing, when the buffer cannot grow).
  /// The records taken before are no longer valid, the part held excepted.
  long fill(io_system& io, int fd);

 private:
  static constexpr char ctrl_z = 26;  // a record of this character alone ends the data
  static constexpr std::size_t first_size = 1 << 16;
  static constexpr char no_bytes[1] = {};  // what next_ and end_ point to before a read

  char* data() const { return buffer_.get() + slack_before; }

  std::unique_ptr<char[]> buffer_;  // slack_before bytes, size_ bytes of data, slack_after
  std::size_t size_ = 0;
  const char* next_ = no_bytes;  // the first byte not yet taken
  const char* end_ = no_bytes;   // the end of the bytes read
  const char* held_ = no_bytes;  // the part held: held_size_ bytes before next_
  std::size_t held_size_ = 0;
  bool data_ended_ = false;  // a read has returned 0
  bool at_end_ = false;      // no record is left
};

}  // namespace ref2zem
