#include "textio/record_reader.h"

#include <algorithm>

namespace ref2zem {

record_reader::taken record_reader::take(std::string_view& record) {
  if (at_end_) return taken::none_left;
  const char* data = next_;
  const std::size_t available = static_cast<std::size_t>(end_ - next_);
  const void* lf = available != 0 ? std::memchr(data, '\n', available) : nullptr;
  std::size_t length = 0;
  if (lf != nullptr) {
    length = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    next_ = data + length + 1;
    if (length > 0 && data[length - 1] == '\r') --length;
  } else if (data_ended_ && available != 0) {
    length = available;  // the last record, without a line feed
    next_ = end_;
  } else if (data_ended_) {
    at_end_ = true;
    return taken::none_left;
  } else {
    return taken::more_needed;
  }
  if (length == 1 && data[0] == ctrl_z) {
    // Nothing after the mark is read, by either way of taking records.
    at_end_ = true;
    next_ = end_;
    return taken::none_left;
  }
  record = std::string_view(data, length);
  return taken::record;
}

long record_reader::fill(io_system& io, int fd) {
  const std::size_t kept = static_cast<std::size_t>(end_ - next_);
  if (buffer_ == nullptr || kept == size_) {
    // The first buffer, or a record longer than the buffer: twice the room.
    const std::size_t size = buffer_ == nullptr ? first_size : size_ * 2;
    auto grown = std::make_unique<char[]>(size + detail::line_search_slack);
    if (kept != 0) std::memcpy(grown.get(), next_, kept);
    buffer_ = std::move(grown);
    size_ = size;
  } else if (next_ != buffer_.get()) {
    std::memmove(buffer_.get(), next_, kept);  // the partial record to the front
  }
  char* at = buffer_.get() + kept;
  const long n = io.read(fd, at, size_ - kept);
  if (n > 0) at += n;
  if (n == 0) data_ended_ = true;
  *at = '\n';  // the line search's sentinel, in the slack past the data
  next_ = buffer_.get();
  end_ = at;
  return n;
}

}  // namespace ref2zem
