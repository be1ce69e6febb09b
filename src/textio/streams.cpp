#include "textio/streams.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace ref2zem {

streams::streams(io_system& io, std::size_t output_block)
    : io_(io), connections_(io, output_block), writer_(io, *this, output_block) {
  record_buffer_.reserve(132);
}

void streams::connect_stream(int unit, std::string_view name) {
  disconnect_stream(unit);
  // The reference file (and stream 5) are only read: a FIFO or device there is opened for
  // reading, so the program sees the end of its data.
  const bool for_read = unit == units::reference || unit == 5;
  const connection c = connections_.open(unit, connections_.resolve(name), false, for_read);
  if (c.s == nullptr) open_failed(unit, c.path, c.error);
}

void streams::open_failed(int unit, std::string_view path, int error) {
  // An open that waits (a FIFO without its other end) and is interrupted by a signal acts
  // on the signal now.
  if (error == EINTR) poll_interrupt();
  const open_failure_report r = open_failure_message(error);
  report_failure(unit, path, r.message, r.with_os_line ? error : 0);
}

stream* streams::stream_for(int unit, bool for_read, bool quiet) {
  if (stream* s = connections_.find(unit)) return s;
  const connection c = connections_.connect_default(unit, for_read);
  if (c.s != nullptr) return c.s;
  if (c.error == EINTR) poll_interrupt();
  if (quiet) return nullptr;
  open_failed(unit, c.path, c.error);
}

stream& streams::output_stream(int unit) {
  stream* s = stream_for(unit, false, false);
  if (s->out == nullptr) report_failure(unit, s->name, messages::write_error, EBADF);
  return *s;
}

void streams::write_record(int unit, std::string_view record, bool advance) {
  writer_.write_record(output_stream(unit), record, advance);
}

void streams::write_joined_apart(int unit, std::string_view bytes, std::size_t first_size) {
  if (writer_.write_joined(connections_.find_indexed(unit), bytes)) return;
  write_record(unit, bytes.substr(0, first_size));
  write_record(unit, bytes.substr(first_size + 2, bytes.size() - first_size - 4));
}

int streams::next_record(stream& s, std::string_view& record) {
  const bool console = s.fd == 0;
  if (console) flush_all();  // prompts reach the console before its reply is read
  for (;;) {
    switch (s.in.take(record)) {
      case record_reader::taken::record:
        poll_interrupt();
        if (!console) {
          buffered_unit_ = s.unit;
          buffered_ = &s.in;
        }
        return 0;
      case record_reader::taken::none_left:
        return 1;
      case record_reader::taken::more_needed:
        break;
    }
    const long n = s.in.fill(io_, s.fd);
    // Whatever the read returned: when the writer of a pipe dies of the same signal, the
    // end of the data and the signal come together.
    poll_interrupt();
    // A failing read is reported even in status-returning mode: a broken file must never
    // pass for a complete one. (EINTR comes here only without a signal of ours recorded.)
    if (n < 0) report_failure(s.unit, s.name, messages::read_error, static_cast<int>(-n));
  }
}

std::string_view streams::read_record_unbuffered(int unit) {
  stream* s = stream_for(unit, true, false);
  std::string_view record;
  if (next_record(*s, record) != 0) report_failure(unit, s->name, messages::end_of_file, 0);
  return record;
}

int streams::try_read_record_unbuffered(int unit, std::string_view& record) {
  stream* s = stream_for(unit, true, true);
  if (s == nullptr) return 1;
  return next_record(*s, record);
}

streams::flush_failure streams::flush_all() {
  flush_failure first;
  auto flush_one = [&](output_buffer& out) {
    if (out.pending.empty()) return;
    if (const int error = writer_.flush(out); error != 0 && first.error == 0) first = {&out, error};
  };
  flush_one(connections_.standard_output());
  for (const auto& s : connections_.all())
    if (s->own_out) flush_one(*s->own_out);
  return first;
}

void streams::close_stream(stream& s) {
  if (buffered_unit_ == s.unit) buffered_unit_ = no_unit;
  if (s.own_out && !s.own_out->pending.empty()) writer_.flush(*s.own_out);
  output_buffer& console = connections_.standard_output();
  if (s.out == &console && !console.pending.empty()) writer_.flush(console);
  if (s.owns_fd) {
    const int error = -io_.close(s.fd);
    s.owns_fd = false;
    if (error != 0 && !writer_.ending() && s.out != nullptr)
      report_failure(s.unit, s.name, messages::write_error, error);
  }
}

void streams::disconnect_stream(int unit) {
  if (unit == units::console_input || unit == units::console_output) return;
  if (stream* s = connections_.find(unit)) {
    // The stream stays listed while it is closed: when its last write fails, the report
    // that ends the run disconnects it again and so still closes its descriptor.
    close_stream(*s);
    connections_.remove(unit);
  }
}

void streams::disconnect_all() {
  while (connections_.all().size() > 2)
    disconnect_stream(connections_.all().back()->unit);
  flush_all();
}

void streams::stop_run() {
  poll_interrupt();
  disconnect_all();
  poll_interrupt();  // a signal that came while the files were written out and closed
  writer_.start_end(false);
  io_.exit(0);
}

void streams::write_report(std::string_view text) {
  const int fd = connections_.open_report_output();
  // A signal while the report waits to be written (a reader that does not read) ends the
  // writing: the process then ends with the report's status. After a further interrupt the
  // report no longer waits at all.
  std::size_t done = 0;
  while (done < text.size()) {
    if (writer_.further_interrupt() && !io_.can_write_now(fd)) break;
    const long n = io_.write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (fd != 2) io_.close(fd);
}

void streams::end_run(std::string report, int status, bool for_interrupt) {
  writer_.start_end(for_interrupt);
  // Everything written before the report is written out first. That flush is not yet the
  // report: an interrupt recorded during it is acted on in the report's place. Otherwise a
  // write failure met there came first in program order, so it is the report, unless a
  // write failure is already being reported.
  const flush_failure failed = flush_all();
  if (const int signal_number = pending_interrupt(); !for_interrupt && signal_number != 0) {
    report = interrupt_report(signal_number);
    status = interrupt_status(signal_number);
  } else if (!for_interrupt && failed.error != 0 && status != messages::write_error) {
    report =
        failure_report(messages::write_error, failed.out->unit, failed.out->name, failed.error, 1);
    status = messages::write_error;
  }
  write_report(report);
  disconnect_all();
  io_.exit(status);
}

void streams::report_failure(int unit, std::string_view name, int message, int os_error) {
  if (writer_.ending()) io_.exit(message);
  poll_interrupt();  // an interrupt recorded before the report begins is acted on instead
  end_run(failure_report(message, unit, name, os_error, 1), message, false);
}

void streams::stop_writing(const output_buffer* failed, int error) {
  // The writer stops only while the run goes on, so the interrupt's end follows.
  if (pending_interrupt() != 0 || failed == nullptr) act_on_interrupt();
  if (failed == nullptr) io_.exit(interrupt_status(pending_interrupt()));
  report_failure(failed->unit, failed->name, messages::write_error, error);
}

void streams::fail(int unit, int message, int os_error) {
  const stream* s = connections_.find(unit);
  const std::string name = s ? s->name : resolve_name("duxa." + std::to_string(unit));
  report_failure(unit, name, message, os_error);
}

void streams::math_failure(std::string_view function) {
  if (writer_.ending()) io_.exit(3);
  poll_interrupt();
  end_run(math_report(function, 0), 3, false);
}

void streams::act_on_interrupt() {
  const int signal_number = pending_interrupt();
  if (signal_number == 0 || writer_.ending()) return;
  end_run(interrupt_report(signal_number), interrupt_status(signal_number), true);
}

}  // namespace ref2zem
