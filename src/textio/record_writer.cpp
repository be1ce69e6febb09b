#include "textio/record_writer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "textio/fixed_text.h"

namespace ref2zem {

namespace {

// Notes n bytes at from as delivered to the output's descriptor: what of the unfinished
// record reached a regular file, so that giving the output up can cut it back.
void delivered(output_buffer& out, const char* from, std::size_t n) {
  if (!out.regular) return;
  const std::size_t last_line_feed = std::string_view(from, n).rfind('\n');
  out.partial = last_line_feed == std::string_view::npos ? out.partial + n : n - last_line_feed - 1;
}

}  // namespace

void record_writer::write_record(stream& s, std::string_view record, bool advance) {
  output_buffer& out = *s.out;
  const std::size_t size = record.size() + (advance ? 2 : 0);
  if (out.pending.size() + size > block_) flush(out);
  out.pending.append_record(record, advance);
  record_added(s);
}

void record_writer::record_added(stream& s) {
  output_buffer& out = *s.out;
  if (s.first_pending || out.immediate || out.pending.size() >= block_) {
    flush(out);
    if (s.first_pending) {
      s.first_pending = false;
      if (s.cut_pending) {
        s.cut_pending = false;
        const long long at = io_.position(s.fd);
        const int error = at < 0 ? static_cast<int>(-at) : -io_.truncate(s.fd, at);
        if (error != 0) control_.stop_writing(&out, error);
      }
    }
  }
  if (pending_interrupt() != 0) control_.stop_writing(nullptr, 0);
}

void record_writer::end_record_at_block_end(std::size_t size) {
  stream& s = *building_;
  output_buffer& out = *s.out;
  const std::size_t before = out.pending.size();
  if (before + size + 2 > block_) {
    // write_record would have written the pending bytes before taking the record.
    flush(out);
    out.pending.move_to_front(before, size);
  }
  std::memcpy(out.pending.end() + size, "\r\n", 2);
  out.pending.commit(size + 2);
  if (s.first_pending || out.immediate || out.pending.size() >= block_ || pending_interrupt() != 0)
    record_added(s);
}

bool record_writer::write_joined(stream* s, std::string_view bytes) {
  const std::size_t size = bytes.size();
  output_buffer* out = joinable(s, size);
  if (out == nullptr || pending_interrupt() != 0) return false;
  fixed_detail::copy_forward(out->pending.end(), bytes.data(), size);
  out->pending.commit(size);
  if (pending_interrupt() != 0) control_.stop_writing(nullptr, 0);
  return true;
}

int record_writer::flush(output_buffer& out) {
  if (ending_ && further_interrupt()) abandon_all_ = true;
  if (out.broken || abandon_all_) {
    give_up(out);
    return 0;
  }
  std::size_t done = 0;
  while (done < out.pending.size()) {
    const long n = io_.write(out.fd, out.pending.data() + done, out.pending.size() - done);
    if (n > 0) {
      delivered(out, out.pending.data() + done, static_cast<std::size_t>(n));
      done += static_cast<std::size_t>(n);
      if (done == out.pending.size()) break;
    }
    // The write left the bytes incomplete: interrupted, cut short or failed.
    const bool interrupted = pending_interrupt() != 0;
    if (!ending_) {
      // The interrupt is acted on now instead of waiting in the next write, and the output
      // whose write it broke is not written again: its reader may never read. A write that
      // fails once an interrupt is recorded (a reader gone with the same control-C, a closed
      // terminal) is the interrupt's, not a failure to report.
      if (interrupted) {
        give_up(out);
        control_.stop_writing(&out, 0);
      }
      if (n < 0) {
        give_up(out);
        control_.stop_writing(&out, static_cast<int>(-n));
      }
      continue;  // cut short with no interrupt: the rest is written next
    }
    if (further_interrupt()) {
      abandon_all_ = true;
      give_up(out);
      return 0;
    }
    // The end began for another report and its first interrupt broke this write: the output
    // is given up, the others are still written, and the interrupt takes the report's place.
    if (interrupted && (n >= 0 || n == -EINTR)) {
      give_up(out);
      return 0;
    }
    if (n < 0) {
      give_up(out);
      return interrupted ? 0 : static_cast<int>(-n);
    }
  }
  out.pending.clear();
  return 0;
}

void record_writer::give_up(output_buffer& out) {
  out.broken = true;
  out.pending.clear();
  if (out.partial == 0) return;
  const long long at = io_.position(out.fd);
  if (at >= 0) io_.truncate(out.fd, at - static_cast<long long>(out.partial));
  out.partial = 0;
}

}  // namespace ref2zem
