// Numbered streams: connections to files and the console, record reading and writing with
// buffering, the failure reports, the math failure report, the console interrupt and the
// normal stop. Every end of the run goes through io_system::exit after all streams have
// been disconnected, so every file ends after a complete record.
#pragma once

#include <array>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/fixed_text.h"
#include "textio/io_system.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ref2zem {

namespace units {
inline constexpr int console_input = -4;   // "CONIN$", standard input
inline constexpr int console_output = -1;  // "CONOUT$", standard output
inline constexpr int diagnostics = 6;      // standard output unless DUXA6 names a file
inline constexpr int reference = 25;       // the reference file, read
inline constexpr int error_log = 26;       // written
inline constexpr int table = 27;           // written
}  // namespace units

/// Message numbers of the failure catalogue.
namespace messages {
inline constexpr int permission_denied = 9;
inline constexpr int end_of_file = 24;
inline constexpr int file_not_found = 29;
inline constexpr int open_failure = 30;
inline constexpr int write_error = 38;
inline constexpr int read_error = 39;
inline constexpr int no_such_device = 42;
inline constexpr int name_error = 43;
inline constexpr int syntax_error = 59;
inline constexpr int conversion_error = 64;
}  // namespace messages

class stream;
struct output_buffer;

namespace detail {
/// The signal number of a console interrupt that has arrived and not been acted on, or 0.
extern volatile std::sig_atomic_t interrupt_signal;
/// How many interrupt signals have arrived: a report's final flush gives up an output
/// whose write a signal interrupted since the report began.
extern volatile std::sig_atomic_t interrupt_arrivals;

/// The first line feed from `from` on. The search needs a line feed at end (a sentinel) and
/// may read up to 31 bytes past it; it returns end when [from, end) holds none. Lines are
/// short, so 32 bytes at a time inline is cheaper than a call that first sizes up the
/// search, and the sentinel spares a test of the end at every step.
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

class streams {
 public:
  /// Output goes to the system in blocks of this size: the kernel's cost per byte written
  /// to a file falls with the size of the write; 1 MiB costs it about two thirds of what
  /// 64 KiB does.
  static constexpr std::size_t default_output_block = 1 << 20;

  /// output_block: the size at which pending output is written; tests make it small to
  /// cross many block ends with little data.
  explicit streams(io_system& io, std::size_t output_block = default_output_block);
  ~streams();
  streams(const streams&) = delete;
  streams& operator=(const streams&) = delete;

  io_system& io() { return io_; }

  /// Connects the unit to the named file with open status "unknown" (an existing file is
  /// opened unchanged, a missing one created). A failure ends the run with its report.
  void connect_stream(int unit, std::string_view name);
  /// Writes out what is pending and closes; an unconnected unit is left alone.
  void disconnect_stream(int unit);
  bool is_connected(int unit) const;

  /// The full path a name given to connect_stream resolves to.
  std::string resolve_name(std::string_view name);
  /// Whether the file system holds a file or folder of that (resolved) name.
  bool name_exists(std::string_view name);

  /// Every record read may be read on for this many bytes past its end (what lies there
  /// has no meaning), so that it can be copied by whole moves.
  static constexpr std::size_t record_overread = 256;

  /// The next record of the unit, without its line end. The view stays valid until the
  /// next read of that unit. End of data ends the run with report 24, any other failure
  /// with its report. An unconnected unit is connected first (open status "old").
  std::string_view read_record(int unit) {
    std::string_view record;
    if (take_buffered(unit, record)) return record;
    return read_record_unbuffered(unit);
  }
  /// Status-returning read: 0 with the record, or nonzero at the end of the data or when the
  /// first-use connection fails, without a report. A failure of the read itself is still
  /// reported (39), so a broken file never passes for a complete one.
  int try_read_record(int unit, std::string_view& record) {
    if (take_buffered(unit, record)) return 0;
    return try_read_record_unbuffered(unit, record);
  }

  /// The record's first N characters into the text, blank-filled.
  template <std::size_t N>
  void read_line(int unit, fixed_text<N>& text) {
    text.assign_overread(read_record(unit));
  }
  /// The integer rule of the dialogue: the first 12 characters up to a comma, blanks
  /// ignored, an optional sign; anything else is report 64.
  std::int32_t read_integer(int unit);

  /// Delivers one record: its characters, then CR LF unless advance is false.
  void write_record(int unit, std::string_view record, bool advance = true);
  /// Two records, as write_record(unit, first) then write_record(unit, second) deliver them.
  void write_records(int unit, std::string_view first, std::string_view second);
  /// write_joined_records reads and writes its bytes in one move of this many bytes,
  /// whatever their number, and then in moves of 32.
  static constexpr std::size_t joined_head = 160;
  /// Two records already joined, delivered to one unit and then to another as write_records
  /// to each in turn delivers them: bytes holds the first record (first_size characters),
  /// CR LF, the second record and CR LF, and bytes.data()[0, max(bytes.size(), joined_head))
  /// may be read. Each unit's copy is one reserve and whole moves while neither record
  /// needs more than joining the pending output.
  void write_joined_records(int first_unit, int second_unit, std::string_view bytes,
                            std::size_t first_size);
  /// A buffer for building a record before write_record; reused from call to call.
  std::string& record_buffer() { return record_buffer_; }

  /// Bytes that may be written past the max_size characters of begin_record's space.
  static constexpr std::size_t record_slack = 32;
  /// Space to build one record of at most max_size characters in place, in the unit's
  /// pending output (max_size + record_slack bytes may be written). Nothing else may be
  /// written until end_record delivers it.
  char* begin_record(int unit, std::size_t max_size);
  /// Delivers the first size characters (at most max_size) built in begin_record's space,
  /// with CR LF: the same as write_record of those characters.
  void end_record(std::size_t size);

  /// The normal end: disconnects every stream, prints nothing, exits with status 0.
  [[noreturn]] void stop_run();
  /// Failure report for the unit: the operating-system line when os_error is nonzero, the
  /// report line, the call-stack listing; then every stream is disconnected and the run
  /// ends with the message number as exit status.
  [[noreturn]] void fail(int unit, int message, int os_error = 0);
  /// Math failure report naming "sqrt" or "acos"; exit status 3.
  [[noreturn]] void math_failure(std::string_view function);
  /// Acts on a console interrupt that has arrived: its report, then the end of the run.
  void poll_interrupt();

 private:
  /// Takes the next record of the unit when it lies whole in the bytes already read from a
  /// file (not the console, whose reads flush the prompts first) and nothing else is due: no
  /// interrupt to act on and no end-of-file mark. Otherwise false, and nothing is taken.
  bool take_buffered(int unit, std::string_view& record) {
    if (unit != window_.unit) return false;
    const char* next = window_.next;
    const char* lf = detail::find_line_feed(next, window_.end);
    if (lf == window_.end || detail::interrupt_signal != 0) return false;
    std::size_t length = static_cast<std::size_t>(lf - next);
    // A carriage return before the line feed is dropped; for an empty record the byte
    // looked at is the line feed itself, so nothing before the record is read.
    length -= static_cast<std::size_t>(lf[-static_cast<std::ptrdiff_t>(length != 0)] == '\r');
    if (length == 1 && next[0] == ctrl_z) return false;
    window_.next = lf + 1;
    record = std::string_view(next, length);
    return true;
  }
  std::string_view read_record_unbuffered(int unit);
  int try_read_record_unbuffered(int unit, std::string_view& record);

  static constexpr char ctrl_z = 26;  // a record of this character alone ends the data
  static constexpr int no_unit = INT_MIN;
  /// The bytes read but not yet taken of the file stream read last: what take_buffered
  /// looks at. The stream's own position is brought up to date from it before any other
  /// use of the stream's input.
  struct read_window {
    int unit = no_unit;
    const char* next = nullptr;
    const char* end = nullptr;
  };
  read_window window_;

  struct resolved {
    std::string path;
    bool valid = true;  // false when the name holds a zero byte
  };
  resolved resolve(std::string_view name);
  stream* find(int unit);
  /// Takes a newly connected stream into the list and the lookup by unit.
  void add_stream(std::unique_ptr<stream> s);
  /// The connected stream, connecting it on first use; nullptr only when quiet.
  stream* stream_for(int unit, bool for_read, bool quiet);
  int connect_default(int unit, bool for_read, bool quiet);
  int open_stream(int unit, const resolved& target, bool must_exist, bool for_read, bool quiet);
  int next_record(stream& s, std::string_view& record);
  int take_record(stream& s, std::string_view& record);
  /// Writes out the pending bytes. While the run goes on, a failed write is the report 38
  /// and an interrupt is acted on; while a report ends the run, returns the errno of a
  /// failed write (0 when none) and gives up the rest at a signal.
  int flush(output_buffer& out);
  /// After a failed write of a file: cuts off the part of a record that reached it.
  void keep_whole_records(output_buffer& out, std::size_t written);
  struct flush_failure {
    output_buffer* out = nullptr;
    int error = 0;
  };
  /// Flushes every pending output; the first write failure met, if any.
  flush_failure flush_all();
  /// The delivery rules after a record has been added to the stream's pending output.
  [[gnu::noinline]] void record_added(stream& s);
  /// The pending output that size bytes of whole records may join straight away, as
  /// write_records joins them (while no interrupt waits to be acted on): the unit connected
  /// for output, its first record delivered, not delivering every record at once, and room
  /// in the block for size and past it for the first move of joined_head bytes (more than
  /// max(size, joined_head) needs, in one comparison); else nullptr.
  inline output_buffer* joinable(int unit, std::size_t size);
  [[gnu::noinline]] void write_joined(int unit, std::string_view bytes, std::size_t first_size);
  /// write_joined_records by write_joined for each unit in turn.
  [[gnu::noinline]] void write_joined_apart(int first_unit, int second_unit, std::string_view bytes,
                                            std::size_t first_size);
  /// end_record where the record fills the block or does not fit in it: out of line, so
  /// that end_record's usual way is short.
  [[gnu::noinline]] void end_record_at_block_end(std::size_t size);
  /// begin_record for a unit not yet connected or not written: out of line, likewise.
  [[gnu::noinline]] char* begin_record_connecting(int unit, std::size_t max_size);
  void close_stream(stream& s);
  void disconnect_all();
  [[noreturn]] void report_failure(int unit, std::string_view name, int message, int os_error);
  /// Flushes all output, writes the report (or the report 38 of a write failure that the
  /// flush met), disconnects every stream and ends the process.
  [[noreturn]] void end_run(std::string report, int status);
  void write_report(std::string_view text);

  io_system& io_;
  std::size_t output_block_;
  std::unique_ptr<output_buffer> stdout_;
  std::vector<std::unique_ptr<stream>> streams_;
  // The connected streams of units -4 to 27 by unit, so that the reads and writes of every
  // entry find theirs without a search; other units are looked up in streams_.
  static constexpr int first_indexed_unit = -4;
  std::array<stream*, 32> by_unit_{};
  std::string record_buffer_;
  stream* building_ = nullptr;             // the stream of begin_record's space
  bool ending_ = false;                    // a report is ending the run
  std::sig_atomic_t arrivals_at_end_ = 0;  // interrupt_arrivals when the report began
};

/// Installs the handlers of SIGINT, SIGQUIT, SIGHUP and SIGTERM (without SA_RESTART) and
/// ignores SIGPIPE and SIGXFSZ. The handlers only record the event; poll_interrupt acts on it.
void install_interrupt_handlers();
/// The pending interrupt's signal number, or 0. Tests set it to simulate a signal (a
/// nonzero one counts as an arrival, as the handler counts it) or clear it with 0.
int pending_interrupt();
void set_pending_interrupt(int signal_number);

}  // namespace ref2zem
