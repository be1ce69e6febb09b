#include "textio/record_reader.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ref2zem {

namespace {

static_assert(line_feed_block == 64, "a block's line feeds are one 64-bit mask");

/// The line feeds of the 64 bytes at block: bit k is set when block[k] is one.
inline std::uint64_t line_feed_mask(const char* block) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * k);
  }
#else
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: the high bit of each byte that is zero after the exclusive or
    // with line feeds (exact: no carry crosses a byte), then those eight bits gathered into
    // one byte by a multiplication.
    constexpr std::uint64_t line_feeds = 0x0a0a0a0a0a0a0a0a;
    constexpr std::uint64_t low_bits = 0x7f7f7f7f7f7f7f7f;
    for (int k = 0; k < 8; ++k) {
      std::uint64_t word;
      std::memcpy(&word, block + 8 * k, 8);
      word ^= line_feeds;
      const std::uint64_t zero_bytes = ~(((word & low_bits) + low_bits) | word) & ~low_bits;
      mask |= ((zero_bytes >> 7) * 0x0102040810204080u >> 56) << (8 * k);
    }
  } else {
    for (int k = 0; k < 64; ++k)
      mask |= static_cast<std::uint64_t>(block[k] == '\n') << k;
  }
#endif
  return mask;
}

}  // namespace

std::size_t find_line_feeds(const char* from, const char* end, std::size_t wanted, const char** out,
                            const char** scanned) {
  std::size_t count = 0;
  const char* block = from;
  while (block < end) {
    const auto left = static_cast<std::size_t>(end - block);
    std::uint64_t mask;
    if (left >= line_feed_block) {
      mask = line_feed_mask(block);
    } else {
      // The last, shorter block is searched in a copy: nothing past end is read.
      char last[line_feed_block] = {};
      std::memcpy(last, block, left);
      mask = line_feed_mask(last);
    }
    // One position a line feed, the loop ending with the mask. (Eight positions written
    // whatever the count, without a branch on it, took longer: 24 to 28 against 18 to 21 ns a
    // record over the synthetic benchmark file's records in a 64 KiB buffer.)
    for (; mask != 0; mask &= mask - 1)
      out[count++] = block + std::countr_zero(mask);
    if (left <= line_feed_block) {
      block = end;
      break;
    }
    block += line_feed_block;
    if (count >= wanted) break;
  }
  *scanned = block;
  return count;
}

bool record_reader::find_more_line_feeds() {
  if (scanned_ == end_) return false;
  line_ = 0;
  line_count_ = find_line_feeds(scanned_, end_, lines_at_once, line_feeds_.data(), &scanned_);
  return line_count_ != 0;
}

record_reader::taken record_reader::take(std::string_view& record) {
  if (at_end_) return taken::none_left;
  for (;;) {
    if (take_buffered(record)) return taken::record;
    // A line feed found and not taken ends the end mark, a record of Ctrl-Z alone.
    if (line_ != line_count_) break;
    if (find_more_line_feeds()) continue;
    // No line feed is left in the bytes read.
    const std::size_t available = static_cast<std::size_t>(end_ - next_);
    if (!data_ended_) return taken::more_needed;
    if (available == 0) {
      at_end_ = true;
      return taken::none_left;
    }
    if (available == 1 && next_[0] == ctrl_z) break;
    record = std::string_view(next_, available);  // the last record, without a line feed
    next_ = end_;
    return taken::record;
  }
  // The end mark: nothing after it is read by either way of taking records.
  at_end_ = true;
  next_ = end_;
  forget_line_feeds(end_);
  return taken::none_left;
}

long record_reader::fill(io_system& io, int fd) {
  const std::size_t kept = static_cast<std::size_t>(end_ - next_);
  const std::size_t held = held_size_;
  if (buffer_ == nullptr || held + kept == size_) {
    // The first buffer, or a record longer than the buffer: twice the room. A record longer
    // than the memory allows is a failed read of its stream, never the end of the program.
    const std::size_t size = buffer_ == nullptr ? first_size : size_ * 2;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[size]);
    if (grown == nullptr) return -ENOMEM;
    if (held != 0) std::memcpy(grown.get(), held_, held);
    if (kept != 0) std::memcpy(grown.get() + held, next_, kept);
    buffer_ = std::move(grown);
    size_ = size;
  } else if (held_ != buffer_.get() || next_ != buffer_.get() + held) {
    // The part held, then the partial record, to the front. The part lies before the
    // partial record, so its move leaves the partial record as it is.
    if (held != 0) std::memmove(buffer_.get(), held_, held);
    std::memmove(buffer_.get() + held, next_, kept);
  }
  held_ = buffer_.get();
  next_ = buffer_.get() + held;
  const long n = io.read(fd, buffer_.get() + held + kept, size_ - held - kept);
  if (n == 0) data_ended_ = true;
  end_ = next_ + kept + static_cast<std::size_t>(n > 0 ? n : 0);
  forget_line_feeds(next_);
  return n;
}

}  // namespace ref2zem
