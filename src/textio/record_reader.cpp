#include "textio/record_reader.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

namespace ref2zem {

record_reader::taken record_reader::take(std::string_view& record) {
  if (at_end_) return taken::none_left;
  if (take_buffered(record)) return taken::record;
  const std::size_t available = static_cast<std::size_t>(end_ - next_);
  if (find_line_feed(next_, end_) != nullptr ||
      (data_ended_ && available == 1 && next_[0] == ctrl_z)) {
    // The end mark, a record of Ctrl-Z alone: nothing after it is read by either way of
    // taking records.
    at_end_ = true;
    next_ = end_;
    return taken::none_left;
  }
  if (!data_ended_) return taken::more_needed;
  if (available == 0) {
    at_end_ = true;
    return taken::none_left;
  }
  record = std::string_view(next_, available);  // the last record, without a line feed
  next_ = end_;
  return taken::record;
}

long record_reader::fill(io_system& io, int fd) {
  const std::size_t kept = static_cast<std::size_t>(end_ - next_);
  const std::size_t held = held_size_;
  if (buffer_ == nullptr || held + kept == size_) {
    // The first buffer, or a record longer than the buffer: twice the room. A record longer
    // than the memory allows is a failed read of its stream, never the end of the program.
    // The slack is zeroed with the rest, so that no byte read beyond a record is one that
    // was never written.
    const std::size_t size = buffer_ == nullptr ? first_size : size_ * 2;
    std::unique_ptr<char[]> grown(new (std::nothrow) char[slack_before + size + slack_after]());
    if (grown == nullptr) return -ENOMEM;
    char* const data = grown.get() + slack_before;
    if (held != 0) std::memcpy(data, held_, held);
    if (kept != 0) std::memcpy(data + held, next_, kept);
    buffer_ = std::move(grown);
    size_ = size;
  } else if (held_ != data() || next_ != data() + held) {
    // The part held, then the partial record, to the front. The part lies before the
    // partial record, so its move leaves the partial record as it is.
    if (held != 0) std::memmove(data(), held_, held);
    std::memmove(data() + held, next_, kept);
  }
  held_ = data();
  next_ = data() + held;
  const long n = io.read(fd, data() + held + kept, size_ - held - kept);
  if (n == 0) data_ended_ = true;
  end_ = next_ + kept + static_cast<std::size_t>(n > 0 ? n : 0);
  return n;
}

}  // namespace ref2zem
