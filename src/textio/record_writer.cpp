#include "textio/record_writer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "textio/connections.h"
#include "textio/fixed_text.h"

namespace ref2zem {

namespace {

// Room past a full block for a record being built in place, so that no record of the
// program's layouts makes a block grow.
constexpr std::size_t output_headroom = 1 << 14;

}  // namespace

char* pending_bytes::grow_for(std::size_t n) {
  const std::size_t capacity = std::max({size_ + n, capacity_ * 2, block_ + output_headroom});
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
  return bytes_.get() + size_;
}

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
        if (error != 0) control_.write_failed(out, error);
      }
    }
  }
  if (detail::interrupt_signal != 0) control_.act_on_interrupt();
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
  if (s.first_pending || out.immediate || out.pending.size() >= block_ ||
      detail::interrupt_signal != 0)
    record_added(s);
}

bool record_writer::write_joined(stream* s, std::string_view bytes) {
  const std::size_t size = bytes.size();
  output_buffer* out = joinable(s, size);
  if (out == nullptr || detail::interrupt_signal != 0) return false;
  fixed_detail::copy_forward(out->pending.end(), bytes.data(), size);
  out->pending.commit(size);
  if (detail::interrupt_signal != 0) control_.act_on_interrupt();
  return true;
}

int record_writer::flush(output_buffer& out) {
  std::size_t done = 0;
  int error = 0;
  while (done < out.pending.size() && !out.broken) {
    const long n = io_.write(out.fd, out.pending.data() + done, out.pending.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    if (done == out.pending.size()) break;
    if (final_flush_) {
      // A signal during a report's own flush gives up the rest of this output, so that the
      // report is written and the process ends even when the output's reader never reads.
      if (n == -EINTR || signalled_since_final_flush()) break;
    } else if (n == -EINTR || detail::interrupt_signal != 0) {
      // The interrupt is acted on now instead of waiting in the next write; the part not
      // yet written stays pending for the report's flush. Only an EINTR without a signal of
      // ours recorded comes back, and fails as the write.
      out.pending.erase_front(done);
      done = 0;
      control_.act_on_interrupt();
    }
    if (n < 0) {
      error = static_cast<int>(-n);
      out.broken = true;
    }
  }
  if (error != 0) keep_whole_records(out, done);
  out.pending.clear();
  if (error != 0 && !final_flush_) control_.write_failed(out, error);
  return error;
}

void record_writer::keep_whole_records(output_buffer& out, std::size_t written) {
  if (!out.regular) return;
  const std::string_view sent(out.pending.data(), written);
  const std::size_t whole = sent.rfind('\n') + 1;  // 0 when not even one record went out
  if (whole == written) return;
  const long long at = io_.position(out.fd);
  if (at >= 0) io_.truncate(out.fd, at - static_cast<long long>(written - whole));
}

}  // namespace ref2zem
