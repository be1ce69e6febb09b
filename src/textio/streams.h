// Numbered streams, as the other stages use them: the connections (connections.h), the
// record reader of each read stream (record_reader.h), the record writer (record_writer.h),
// the console interrupts (interrupts.h) and the reports that end a run (reports.h), put
// together. Every end of the run is decided here and goes through io_system::exit after
// all streams have been disconnected, so every file ends after a complete record. The one
// exception to the calls going down: the record writer ends the run from inside a write
// through its up-call run_control::stop_writing (a failed write, or an interrupt met
// there), which this class implements.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/connections.h"
#include "textio/fixed_text.h"
#include "textio/io_system.h"
#include "textio/record_reader.h"
#include "textio/record_writer.h"
#include "textio/reports.h"

namespace ref2zem {

class streams : private run_control {
 public:
  static constexpr std::size_t default_output_block = record_writer::default_output_block;
  static constexpr std::size_t record_slack = record_writer::record_slack;
  static constexpr std::size_t joined_head = record_writer::joined_head;

  /// output_block: the size at which pending output is written; tests make it small to
  /// cross many block ends with little data.
  explicit streams(io_system& io, std::size_t output_block = default_output_block);
  streams(const streams&) = delete;
  streams& operator=(const streams&) = delete;

  io_system& io() { return io_; }

  /// Connects the unit to the named file with open status "unknown" (an existing file is
  /// opened unchanged, a missing one created). A failure ends the run with its report.
  void connect_stream(int unit, std::string_view name);
  /// Writes out what is pending and closes; an unconnected unit is left alone.
  void disconnect_stream(int unit);

  /// The full path a name given to connect_stream resolves to.
  std::string resolve_name(std::string_view name) { return connections_.resolve(name).path; }
  /// Whether the file system holds a file or folder of that (resolved) name.
  bool name_exists(std::string_view name) { return connections_.name_exists(name); }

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
  /// Keeps part, a part of the record of the unit read last (or nothing), readable after
  /// further reads of the unit, until the next hold_record for it: held_record(unit) is
  /// where it is then. The unit has been read.
  void hold_record(int unit, std::string_view part) { reader_of(unit).hold(part); }
  std::string_view held_record(int unit) { return reader_of(unit).held(); }
  /// The record's first N characters into the text, blank-filled.
  template <std::size_t N>
  void read_line(int unit, fixed_text<N>& text) {
    text.assign(read_record(unit));
  }

  /// Delivers one record: its characters, then CR LF unless advance is false.
  void write_record(int unit, std::string_view record, bool advance = true);
  /// Two records already joined, delivered to one unit and then to another as
  /// write_record of each record to each unit in turn delivers them: bytes holds the first
  /// record (first_size characters), CR LF, the second record and CR LF, and
  /// bytes.data()[0, max(bytes.size(), joined_head)) may be read.
  void write_joined_records(int first_unit, int second_unit, std::string_view bytes,
                            std::size_t first_size) {
    // Only the units of the lookup by unit join; any other takes write_record's way, as does
    // a unit not yet connected, which write_record connects.
    if (writer_.write_joined(connections_.find_indexed(first_unit),
                             connections_.find_indexed(second_unit), bytes)) [[likely]]
      return;
    write_joined_apart(first_unit, bytes, first_size);
    write_joined_apart(second_unit, bytes, first_size);
  }
  /// A buffer for building a record before write_record; reused from call to call.
  std::string& record_buffer() { return record_buffer_; }

  /// Space to build one record of at most max_size characters in place, in the unit's
  /// pending output (max_size + record_slack bytes may be written). Nothing else may be
  /// written until end_record delivers it.
  char* begin_record(int unit, std::size_t max_size) {
    stream* s = connections_.find(unit);
    if (s == nullptr || s->out == nullptr) [[unlikely]]
      s = &output_stream(unit);
    return writer_.begin_record(*s, max_size);
  }
  /// Delivers the first size characters (at most max_size) built in begin_record's space,
  /// with CR LF: the same as write_record of those characters.
  void end_record(std::size_t size) { writer_.end_record(size); }

  /// The normal end: disconnects every stream, prints nothing, exits with status 0.
  [[noreturn]] void stop_run();
  /// Failure report for the unit: the operating-system line when os_error is nonzero, the
  /// report line, the call-stack listing; then every stream is disconnected and the run
  /// ends with the message number as exit status.
  [[noreturn]] void fail(int unit, int message, int os_error = 0);
  /// Math failure report naming "sqrt" or "acos"; exit status 3.
  [[noreturn]] void math_failure(std::string_view function);
  /// Acts on a console interrupt that has arrived: its report, then the end of the run.
  void poll_interrupt() {
    if (pending_interrupt() != 0) act_on_interrupt();
  }

 private:
  /// The next record of the unit when it is the file stream read last (not the console,
  /// whose reads flush the prompts first), its record lies whole in the bytes read and no
  /// interrupt is to be acted on; otherwise false, and nothing is taken. The position is
  /// the stream's own reader's. With every read by next_record instead, a conversion takes
  /// 1.08 and 1.16 times as long on the real-shaped input, 1.06 and 1.03 on the synthetic
  /// one (median of 21 rounds' ratios, two runs: make bench BENCH_SCALING=0
  /// BENCH_OUTPUTS=null BENCH_VARIANT=bench/variants/every-read-by-next-record.patch).
  bool take_buffered(int unit, std::string_view& record) {
    return unit == buffered_unit_ && pending_interrupt() == 0 && buffered_->take_buffered(record);
  }
  /// The reader of a unit that has been read.
  record_reader& reader_of(int unit) {
    if (unit == buffered_unit_) [[likely]]
      return *buffered_;
    return connections_.find(unit)->in;
  }
  std::string_view read_record_unbuffered(int unit);
  int try_read_record_unbuffered(int unit, std::string_view& record);
  /// The next record of the stream by its reader, reading as needed; 0, or 1 at the end.
  int next_record(stream& s, std::string_view& record);

  /// The connected stream, connecting it on first use; nullptr only when quiet.
  stream* stream_for(int unit, bool for_read, bool quiet);
  /// The stream to write the unit's records to; a stream that cannot be written is 38.
  stream& output_stream(int unit);
  [[noreturn]] void open_failed(int unit, std::string_view path, int error);
  void write_joined_apart(int unit, std::string_view bytes, std::size_t first_size);

  struct flush_failure {
    const output_buffer* out = nullptr;
    int error = 0;
  };
  /// Flushes every pending output; the first write failure a final flush met, if any.
  flush_failure flush_all();
  void close_stream(stream& s);
  void disconnect_all();

  void act_on_interrupt();
  [[noreturn]] void stop_writing(const output_buffer* failed, int error) override;
  [[noreturn]] void report_failure(int unit, std::string_view name, int message, int os_error);
  /// Flushes all output, writes the report (or in its place the interrupt's report of an
  /// interrupt recorded during that flush, or the report 38 of a write failure that the
  /// flush met, which came first), disconnects every stream and ends the process.
  /// for_interrupt: the report is the interrupt's own.
  [[noreturn]] void end_run(std::string report, int status, bool for_interrupt);
  void write_report(std::string_view text);

  static constexpr int no_unit = INT_MIN;

  io_system& io_;
  connections connections_;
  record_writer writer_;
  // The reader of the file stream read last, which take_buffered tries first.
  int buffered_unit_ = no_unit;
  record_reader* buffered_ = nullptr;
  std::string record_buffer_;
};

}  // namespace ref2zem
