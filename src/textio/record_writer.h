// Records written to the streams: the rules of when a stream's pending output is
// delivered, records built in place in it, and two records joined once and delivered to
// two streams.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/interrupts.h"
#include "textio/io_system.h"
#include "textio/stream.h"

namespace ref2zem {

/// What the writer needs from the run it writes for: a way to end it from inside a write.
class run_control {
 public:
  /// Ends the run while it goes on: with the interrupt's report when an interrupt is
  /// pending, else with the write failure report (38) of failed for the errno.
  [[noreturn]] virtual void stop_writing(const output_buffer* failed, int error) = 0;

 protected:
  ~run_control() = default;
};

class record_writer {
 public:
  /// Output goes to the system in blocks of this size.
  static constexpr std::size_t default_output_block = 1 << 20;
  /// Bytes that may be written past the max_size characters of begin_record's space.
  static constexpr std::size_t record_slack = 32;
  /// write_joined reads and writes its bytes in one move of this many bytes, whatever
  /// their number, and then in moves of 32. 64 holds the echo of up to four elements, which
  /// most real entries have.
  static constexpr std::size_t joined_head = 64;

  record_writer(io_system& io, run_control& control, std::size_t output_block)
      : io_(io), control_(control), block_(output_block) {}

  /// Delivers one record to the stream: its characters, then CR LF unless advance is false.
  void write_record(stream& s, std::string_view record, bool advance);

  /// Space for one record of at most max_size characters in the stream's pending output.
  inline char* begin_record(stream& s, std::size_t max_size);
  /// Delivers the first size characters built in begin_record's space, with CR LF.
  inline void end_record(std::size_t size);

  /// Joins the bytes (whole records with their line ends, bytes.data() readable for
  /// max(size, joined_head) bytes) to the pending output of both streams, as write_record of
  /// each record to one and then the other delivers them. False, with nothing written,
  /// where that is not so: a stream missing or not joinable, or both with one pending output.
  /// With the formula echo written by write_record of each record to each stream instead, a
  /// conversion takes 1.21 and 1.21 times as long on the real-shaped input, 1.14 and 1.11
  /// on the synthetic one (median of 21 rounds' ratios, two runs: make bench
  /// BENCH_SCALING=0 BENCH_OUTPUTS=null
  /// BENCH_VARIANT=bench/variants/echo-by-write-record.patch).
  inline bool write_joined(stream* first, stream* second, std::string_view bytes);
  /// The same for one stream.
  bool write_joined(stream* s, std::string_view bytes);

  /// Writes out the pending bytes. While the run goes on, a failed write ends it with the
  /// report 38, and an interrupt recorded when a write is left incomplete (interrupted, cut
  /// short or failed) is acted on, the output given up. Once the end has begun, returns the
  /// errno of a failed write that no interrupt explains (0 when none): an output whose write
  /// the interrupt broke is given up and the others are written; after a further interrupt
  /// every output is given up without writing.
  int flush(output_buffer& out);

  /// From now on every flush is part of the run's end: the flush before a report, or that of
  /// the normal end's exit. for_interrupt: the end is an interrupt's.
  void start_end(bool for_interrupt) {
    ending_ = true;
    interrupts_before_further_ = for_interrupt || pending_interrupt() != 0 ? 1 : 2;
    arrivals_at_end_ = interrupt_arrivals();
  }
  bool ending() const { return ending_; }
  /// Whether an interrupt has arrived since the end began beyond the one it acts on (the
  /// first to arrive, when the end began for another report): every pending output is
  /// then given up, so that such an interrupt always ends the process.
  bool further_interrupt() const {
    return interrupt_arrivals() - arrivals_at_end_ >= interrupts_before_further_;
  }

 private:
  /// The delivery rules after a record has been added to the stream's pending output: the
  /// first record after a connection and every record to a terminal at once (the first then
  /// cuts the file after it), a full block written.
  [[gnu::noinline]] void record_added(stream& s);
  /// end_record where the record fills the block or does not fit in it (the rare way, out of
  /// line).
  [[gnu::noinline]] void end_record_at_block_end(std::size_t size);
  /// Writes nothing more to the output: its pending bytes are dropped, and a regular file
  /// that ends inside a record is cut back to its last whole record.
  void give_up(output_buffer& out);
  /// The stream's pending output when size bytes of whole records may join it straight away:
  /// connected for output, its first record delivered, not delivering every record at once,
  /// and room in the block for size and past it for the first move of joined_head bytes;
  /// else nullptr.
  inline output_buffer* joinable(stream* s, std::size_t size) const;

  io_system& io_;
  run_control& control_;
  std::size_t block_;
  stream* building_ = nullptr;  // the stream of begin_record's space
  bool ending_ = false;
  bool abandon_all_ = false;  // a further interrupt came during the end: nothing more is written
  std::sig_atomic_t interrupts_before_further_ = 1;
  std::sig_atomic_t arrivals_at_end_ = 0;
};

// The record writer's ways taken for every entry, inline, with the unit lookups of
// begin_record and of the joined echo.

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
  if (s.first_pending || out.immediate || pending_interrupt() != 0) record_added(s);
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
  if (a == nullptr || b == nullptr || a == b || pending_interrupt() != 0) [[unlikely]]
    return false;
  writer_detail::copy_twice(a->pending.end(), b->pending.end(), bytes.data(), size);
  a->pending.commit(size);
  b->pending.commit(size);
  if (pending_interrupt() != 0) [[unlikely]]
    control_.stop_writing(nullptr, 0);
  return true;
}

}  // namespace ref2zem
