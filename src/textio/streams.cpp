#include "textio/streams.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "textio/block_memory.h"
#include "textio/reports.h"

namespace ref2zem {

namespace detail {
volatile std::sig_atomic_t interrupt_signal = 0;
volatile std::sig_atomic_t interrupt_arrivals = 0;
}  // namespace detail

namespace {

using detail::interrupt_arrivals;
using detail::interrupt_signal;

extern "C" void record_interrupt(int signal_number) {
  if (interrupt_signal == 0) interrupt_signal = signal_number;
  detail::interrupt_arrivals = detail::interrupt_arrivals + 1;
}

// Room past a full block for a record being built in place, so that no record of the
// program's layouts makes a block grow.
constexpr std::size_t output_headroom = 1 << 14;
static_assert(streams::default_output_block + output_headroom == block_memory::block_size);
constexpr std::size_t input_block = 1 << 16;

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// Message number for a failed open, and whether the report shows the system's text.
int open_failure_message(int error, bool& with_os_line) {
  with_os_line = false;
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return messages::file_not_found;
    case EACCES:
    case EPERM:
    case EROFS:
      return messages::permission_denied;
    case ENAMETOOLONG:
    case EINVAL:
      return messages::name_error;
    case ENXIO:
    case ENODEV:
      return messages::no_such_device;
    case EMFILE:
    case ENFILE:
      return messages::open_failure;
    default:
      with_os_line = true;
      return messages::open_failure;
  }
}

// Folds ".", ".." and repeated or trailing slashes of a path, textually. An absolute path
// stays absolute (".." above the root is the root); a relative one stays relative, and a
// ".." that has nothing before it to fold is kept.
std::string normalise_path(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string result;
  for (auto part : parts) {
    if (absolute || !result.empty()) result += '/';
    result += part;
  }
  if (result.empty()) return absolute ? "/" : ".";
  return result;
}

const char* interrupt_event(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "control-C";
    case SIGQUIT:
      return "control-BREAK";
    default:
      return "window-CLOSE";
  }
}

int interrupt_status(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return 130;  // an aborted run must not look like a success
    case SIGQUIT:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

/// Bytes waiting to be written: a plain block that records are copied into whole.
class pending_bytes {
 public:
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  /// Drops the first n bytes, which have been written.
  void erase_front(std::size_t n) {
    std::memmove(bytes_.get(), bytes_.get() + n, size_ - n);
    size_ -= n;
  }
  /// Room for n more bytes after the pending ones; the block grows for a record longer
  /// than any before it.
  char* reserve(std::size_t n) {
    if (size_ + n > capacity_) return grow_for(n);
    return bytes_.get() + size_;
  }
  /// The position after the pending bytes.
  char* end() { return bytes_.get() + size_; }
  /// Whether n more bytes fit after the pending ones without growing the block.
  bool fits(std::size_t n) const { return size_ + n <= capacity_; }
  /// Takes n bytes written at reserve's pointer.
  void commit(std::size_t n) { size_ += n; }
  /// Moves the n bytes at position from (past the pending ones) to the front.
  void move_to_front(std::size_t from, std::size_t n) {
    std::memmove(bytes_.get(), bytes_.get() + from, n);
  }
  /// Appends the record and, when advance is set, CR LF; the block grows for a record
  /// longer than any before it.
  void append_record(std::string_view record, bool advance) {
    const std::size_t size = record.size() + (advance ? 2 : 0);
    if (size_ + size > capacity_) grow(size_ + size);
    char* at = bytes_.get() + size_;
    if (!record.empty()) std::memcpy(at, record.data(), record.size());
    if (advance) std::memcpy(at + record.size(), "\r\n", 2);
    size_ += size;
  }

 private:
  // Kept out of line, so that the reserves inlined on the way of every record stay short.
  [[gnu::noinline]] char* grow_for(std::size_t n) {
    grow(size_ + n);
    return bytes_.get() + size_;
  }
  void grow(std::size_t needed) {
    const std::size_t capacity = std::max({needed, capacity_ * 2, block_ + output_headroom});
    // The first block of a run's usual block size from the shared region, any other of its
    // own; either is written before it is read.
    char* fresh = capacity == block_memory::block_size ? block_memory::take() : nullptr;
    block bytes(fresh != nullptr ? fresh : new char[capacity]);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  struct block_release {
    void operator()(char* bytes) const {
      if (!block_memory::give_back(bytes)) delete[] bytes;
    }
  };
  using block = std::unique_ptr<char[], block_release>;
  block bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t block_ = streams::default_output_block;

 public:
  /// The size of the blocks written: the first allocation holds one and its headroom.
  void set_block(std::size_t block) { block_ = block; }
};

/// Pending output of one open descriptor. Standard output has one, shared by console output
/// and stream 6, so their records stay in program order.
struct output_buffer {
  int fd = -1;
  int unit = 0;  // the unit a failed write is reported for
  std::string name;
  bool immediate = false;  // deliver every record at once (a terminal)
  bool regular = false;    // a file, which a failed write may leave cut inside a record
  pending_bytes pending;
  bool broken = false;
};

class stream {
 public:
  int unit = 0;
  std::string name;
  int fd = -1;
  bool owns_fd = false;
  bool cut_pending = false;   // cut the file after its first record
  bool first_pending = true;  // the first record is delivered at once
  output_buffer* out = nullptr;
  std::unique_ptr<output_buffer> own_out;
  // Input: bytes [begin, end) of buffer are read but not yet taken.
  std::vector<char> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool data_ended = false;  // read(2) has returned 0
  bool at_end = false;      // no record is left
};

streams::streams(io_system& io, std::size_t output_block) : io_(io), output_block_(output_block) {
  stdout_ = std::make_unique<output_buffer>();
  stdout_->pending.set_block(output_block_);
  stdout_->fd = 1;
  stdout_->unit = units::console_output;
  stdout_->name = "CONOUT$";
  stdout_->immediate = io_.is_terminal(1);
  auto input = std::make_unique<stream>();
  input->unit = units::console_input;
  input->name = "CONIN$";
  input->fd = 0;
  add_stream(std::move(input));
  auto output = std::make_unique<stream>();
  output->unit = units::console_output;
  output->name = "CONOUT$";
  output->fd = 1;
  output->out = stdout_.get();
  add_stream(std::move(output));
  record_buffer_.reserve(132);
}

streams::~streams() = default;

namespace {
// The slot of a unit in the lookup by unit, or -1 outside it.
int unit_slot(int unit, int first, std::size_t slots) {
  const int slot = unit - first;
  return slot >= 0 && slot < static_cast<int>(slots) ? slot : -1;
}
}  // namespace

stream* streams::find(int unit) {
  if (const int slot = unit_slot(unit, first_indexed_unit, by_unit_.size()); slot >= 0)
    return by_unit_[static_cast<std::size_t>(slot)];
  for (auto& s : streams_)
    if (s->unit == unit) return s.get();
  return nullptr;
}

void streams::add_stream(std::unique_ptr<stream> s) {
  if (const int slot = unit_slot(s->unit, first_indexed_unit, by_unit_.size()); slot >= 0)
    by_unit_[static_cast<std::size_t>(slot)] = s.get();
  streams_.push_back(std::move(s));
}

bool streams::is_connected(int unit) const {
  for (auto& s : streams_)
    if (s->unit == unit) return true;
  return false;
}

streams::resolved streams::resolve(std::string_view name) {
  resolved result;
  name = name.substr(0, std::min<std::size_t>(name.size(), 256));
  const auto first = name.find_first_not_of(blank);
  name = first == std::string_view::npos ? std::string_view() : name.substr(first);
  while (!name.empty() && (name.back() == blank || name.back() == '\0'))
    name.remove_suffix(1);
  const auto zero = name.find('\0');
  if (zero != std::string_view::npos) {
    result.valid = false;
    name = name.substr(0, zero);
  }
  std::string path(name);
  // A current folder that cannot be named (it was removed) leaves a relative name relative:
  // it is opened as the system opens it there, never anywhere else.
  if (path.empty() || path[0] != '/') {
    if (const std::string folder = io_.current_folder(); !folder.empty())
      path = folder + "/" + path;
  }
  result.path = normalise_path(path);
  return result;
}

std::string streams::resolve_name(std::string_view name) {
  return resolve(name).path;
}

bool streams::name_exists(std::string_view name) {
  const resolved r = resolve(name);
  return r.valid && io_.kind_of(r.path) != file_kind::missing;
}

int streams::open_stream(int unit, const resolved& target, bool must_exist, bool for_read,
                         bool quiet) {
  auto failed = [&](int error) -> int {
    if (quiet) return error;
    bool with_os_line = false;
    const int message = open_failure_message(error, with_os_line);
    report_failure(unit, target.path, message, with_os_line ? error : 0);
  };
  if (!target.valid) {
    if (quiet) return EINVAL;
    report_failure(unit, target.path, messages::name_error, 0);
  }
  const int create = must_exist ? 0 : O_CREAT;
  const file_kind kind = io_.kind_of(target.path);
  int fd;
  bool writable = true;
  if (kind == file_kind::other) {
    // A FIFO, device or socket gets only the access its stream uses.
    writable = !for_read;
    fd = io_.open(target.path, for_read ? O_RDONLY : O_WRONLY, 0666);
  } else {
    fd = io_.open(target.path, O_RDWR | create, 0666);
    if (fd < 0 && is_permission_error(-fd)) {
      writable = false;
      fd = io_.open(target.path, O_RDONLY | create, 0666);
    }
  }
  // An open that waits (a FIFO without its other end) and is interrupted by a signal acts
  // on the signal now.
  if (fd == -EINTR) poll_interrupt();
  if (fd < 0) return failed(-fd);
  auto s = std::make_unique<stream>();
  s->unit = unit;
  s->name = target.path;
  s->fd = fd;
  s->owns_fd = true;
  s->cut_pending = writable && kind != file_kind::other;
  s->own_out = std::make_unique<output_buffer>();
  s->own_out->pending.set_block(output_block_);
  s->own_out->fd = fd;
  s->own_out->unit = unit;
  s->own_out->name = target.path;
  s->own_out->regular = kind != file_kind::other;
  s->out = s->own_out.get();
  add_stream(std::move(s));
  return 0;
}

void streams::connect_stream(int unit, std::string_view name) {
  disconnect_stream(unit);
  // The reference file (and stream 5) are only read: a FIFO or device there is opened for
  // reading, so the program sees the end of its data.
  const bool for_read = unit == units::reference || unit == 5;
  open_stream(unit, resolve(name), false, for_read, false);
}

// First use: the file a DUXA<n> variable names, a standard stream, or duxa.<n>.
int streams::connect_default(int unit, bool for_read, bool quiet) {
  const std::string variable = "DUXA" + std::to_string(unit);
  if (const char* value = io_.getenv(variable.c_str()))
    return open_stream(unit, resolve(value), for_read, for_read, quiet);
  if (unit == 5 || unit == 6 || unit == 0) {
    auto s = std::make_unique<stream>();
    s->unit = unit;
    s->fd = unit == 5 ? 0 : unit == 6 ? 1 : 2;
    s->name = unit == 5 ? "CONIN$" : "CONOUT$";
    if (unit == 6) {
      s->out = stdout_.get();
    } else if (unit == 0) {
      s->own_out = std::make_unique<output_buffer>();
      s->own_out->pending.set_block(output_block_);
      s->own_out->fd = 2;
      s->own_out->unit = 0;
      s->own_out->name = s->name;
      s->own_out->immediate = true;
      s->out = s->own_out.get();
    }
    add_stream(std::move(s));
    return 0;
  }
  return open_stream(unit, resolve("duxa." + std::to_string(unit)), for_read, for_read, quiet);
}

stream* streams::stream_for(int unit, bool for_read, bool quiet) {
  if (stream* s = find(unit)) return s;
  if (connect_default(unit, for_read, quiet) != 0) return nullptr;
  return find(unit);
}

int streams::flush(output_buffer& out) {
  std::size_t done = 0;
  int error = 0;
  while (done < out.pending.size() && !out.broken) {
    const long n = io_.write(out.fd, out.pending.data() + done, out.pending.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    if (done == out.pending.size()) break;
    if (ending_) {
      // A signal during a report's own flush gives up the rest of this output, so that the
      // report is written and the process ends even when the output's reader never reads.
      if (n == -EINTR || interrupt_arrivals != arrivals_at_end_) break;
    } else if (n == -EINTR || interrupt_signal != 0) {
      // The interrupt is acted on now instead of waiting in the next write; the part not
      // yet written stays pending for the report's flush. Only an EINTR without a signal of
      // ours recorded comes back, and fails as the write.
      out.pending.erase_front(done);
      done = 0;
      poll_interrupt();
    }
    if (n < 0) {
      error = static_cast<int>(-n);
      out.broken = true;
    }
  }
  if (error != 0) keep_whole_records(out, done);
  out.pending.clear();
  if (error != 0 && !ending_) report_failure(out.unit, out.name, messages::write_error, error);
  return error;
}

void streams::keep_whole_records(output_buffer& out, std::size_t written) {
  if (!out.regular) return;
  const std::string_view sent(out.pending.data(), written);
  const std::size_t whole = sent.rfind('\n') + 1;  // 0 when not even one record went out
  if (whole == written) return;
  const long long at = io_.position(out.fd);
  if (at >= 0) io_.truncate(out.fd, at - static_cast<long long>(written - whole));
}

streams::flush_failure streams::flush_all() {
  flush_failure first;
  auto flush_one = [&](output_buffer& out) {
    if (out.pending.empty()) return;
    if (const int error = flush(out); error != 0 && first.error == 0) first = {&out, error};
  };
  flush_one(*stdout_);
  for (auto& s : streams_)
    if (s->own_out) flush_one(*s->own_out);
  return first;
}

void streams::write_record(int unit, std::string_view record, bool advance) {
  stream* s = stream_for(unit, false, false);
  if (s->out == nullptr) report_failure(unit, s->name, messages::write_error, EBADF);
  output_buffer& out = *s->out;
  const std::size_t size = record.size() + (advance ? 2 : 0);
  if (out.pending.size() + size > output_block_) flush(out);
  out.pending.append_record(record, advance);
  record_added(*s);
}

void streams::record_added(stream& s) {
  output_buffer& out = *s.out;
  if (s.first_pending || out.immediate || out.pending.size() >= output_block_) {
    flush(out);
    if (s.first_pending) {
      s.first_pending = false;
      if (s.cut_pending) {
        s.cut_pending = false;
        const long long at = io_.position(s.fd);
        const int error = at < 0 ? static_cast<int>(-at) : -io_.truncate(s.fd, at);
        if (error != 0) report_failure(s.unit, s.name, messages::write_error, error);
      }
    }
  }
  if (interrupt_signal != 0) poll_interrupt();
}

output_buffer* streams::joinable(int unit, std::size_t size) {
  // Only the units of the lookup by unit are looked for; any other takes write_record's way,
  // as does a unit not yet connected, which write_record connects.
  const int slot = unit_slot(unit, first_indexed_unit, by_unit_.size());
  stream* s = slot >= 0 ? by_unit_[static_cast<std::size_t>(slot)] : nullptr;
  if (s == nullptr || s->out == nullptr || s->first_pending || s->out->immediate ||
      s->out->pending.size() + size >= output_block_ || !s->out->pending.fits(size + joined_head))
    return nullptr;
  return s->out;
}

void streams::write_records(int unit, std::string_view first, std::string_view second) {
  stream* s = stream_for(unit, false, false);
  const std::size_t size = first.size() + second.size() + 4;
  // While neither record is the stream's first, needs delivery at once or fills the block,
  // and no interrupt waits to be acted on after the first, both only join the pending output.
  if (s->out != nullptr && !s->first_pending && !s->out->immediate && interrupt_signal == 0 &&
      s->out->pending.size() + size < output_block_) {
    char* at = s->out->pending.reserve(size);
    fixed_detail::copy_forward(at, first.data(), first.size());
    at += first.size();
    std::memcpy(at, "\r\n", 2);
    fixed_detail::copy_forward(at + 2, second.data(), second.size());
    std::memcpy(at + 2 + second.size(), "\r\n", 2);
    s->out->pending.commit(size);
    if (interrupt_signal != 0) poll_interrupt();
    return;
  }
  write_record(unit, first);
  write_record(unit, second);
}

// One unit's delivery of write_joined_records, where the two units do not both join their
// pending output.
void streams::write_joined(int unit, std::string_view bytes, std::size_t first_size) {
  const std::size_t size = bytes.size();
  if (output_buffer* out = joinable(unit, size); out != nullptr && interrupt_signal == 0) {
    fixed_detail::copy_forward(out->pending.end(), bytes.data(), size);
    out->pending.commit(size);
    if (interrupt_signal != 0) poll_interrupt();
    return;
  }
  write_record(unit, bytes.substr(0, first_size));
  write_record(unit, bytes.substr(first_size + 2, size - first_size - 4));
}

namespace {

// The size bytes at from into a and into b, each of which has room for
// max(size, streams::joined_head) bytes; from[0, joined_head) may be read. The fixed first
// move covers most echoes without a branch on their length and is read once for both; then
// 32-byte moves, the last of them ending at the end of the bytes.
inline void copy_twice(char* a, char* b, const char* from, std::size_t size) {
  constexpr std::size_t head = streams::joined_head;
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

}  // namespace

void streams::write_joined_apart(int first_unit, int second_unit, std::string_view bytes,
                                 std::size_t first_size) {
  write_joined(first_unit, bytes, first_size);
  write_joined(second_unit, bytes, first_size);
}

void streams::write_joined_records(int first_unit, int second_unit, std::string_view bytes,
                                   std::size_t first_size) {
  static_assert(joined_head >= 32);
  const std::size_t size = bytes.size();
  // The checks have no effect, so both are made before either unit is written; two units of
  // one pending output (console output and stream 6) take the way of one unit after the
  // other. The usual way makes no call before its copies are done.
  output_buffer* const first = joinable(first_unit, size);
  output_buffer* const second = joinable(second_unit, size);
  if (first == nullptr || second == nullptr || first == second || interrupt_signal != 0)
      [[unlikely]]
    return write_joined_apart(first_unit, second_unit, bytes, first_size);
  copy_twice(first->pending.end(), second->pending.end(), bytes.data(), size);
  first->pending.commit(size);
  second->pending.commit(size);
  if (interrupt_signal != 0) [[unlikely]]
    poll_interrupt();
}

char* streams::begin_record(int unit, std::size_t max_size) {
  stream* s = find(unit);
  if (s == nullptr || s->out == nullptr) return begin_record_connecting(unit, max_size);
  building_ = s;
  return s->out->pending.reserve(max_size + record_slack);
}

char* streams::begin_record_connecting(int unit, std::size_t max_size) {
  stream* s = stream_for(unit, false, false);
  if (s->out == nullptr) report_failure(unit, s->name, messages::write_error, EBADF);
  building_ = s;
  return s->out->pending.reserve(max_size + record_slack);
}

void streams::end_record(std::size_t size) {
  stream& s = *building_;
  output_buffer& out = *s.out;
  // A record that fills the block or goes past it takes the longer way.
  if (out.pending.size() + size + 2 >= output_block_) return end_record_at_block_end(size);
  // begin_record reserved the room.
  std::memcpy(out.pending.end() + size, "\r\n", 2);
  out.pending.commit(size + 2);
  if (s.first_pending || out.immediate || interrupt_signal != 0) record_added(s);
}

void streams::end_record_at_block_end(std::size_t size) {
  stream& s = *building_;
  output_buffer& out = *s.out;
  const std::size_t before = out.pending.size();
  if (before + size + 2 > output_block_) {
    // write_record would have written the pending bytes before taking the record.
    flush(out);
    out.pending.move_to_front(before, size);
  }
  std::memcpy(out.pending.end() + size, "\r\n", 2);
  out.pending.commit(size + 2);
  if (s.first_pending || out.immediate || out.pending.size() >= output_block_ ||
      interrupt_signal != 0)
    record_added(s);
}

int streams::next_record(stream& s, std::string_view& record) {
  if (window_.unit == s.unit) {
    s.begin = static_cast<std::size_t>(window_.next - s.buffer.data());
    window_.unit = no_unit;
  }
  const int status = take_record(s, record);
  // The bytes left are where the next read of a file starts, without a call.
  if (status == 0 && s.fd != 0 && !s.buffer.empty()) {
    s.buffer[s.end] = '\n';  // the line search's sentinel, in the bytes never read into
    window_ = {s.unit, s.buffer.data() + s.begin, s.buffer.data() + s.end};
  }
  return status;
}

int streams::take_record(stream& s, std::string_view& record) {
  if (s.fd == 0) flush_all();  // prompts reach the console before its reply is read
  for (;;) {
    if (s.at_end) return 1;
    const char* data = s.buffer.data() + s.begin;
    const std::size_t available = s.end - s.begin;
    const void* lf = available ? std::memchr(data, '\n', available) : nullptr;
    std::size_t length = 0;
    bool found = false;
    if (lf != nullptr) {
      length = static_cast<std::size_t>(static_cast<const char*>(lf) - data);
      s.begin += length + 1;
      found = true;
      if (length > 0 && data[length - 1] == '\r') --length;
    } else if (s.data_ended) {
      // The data has ended: what is left is the last record, if anything.
      if (available == 0) {
        s.at_end = true;
        return 1;
      }
      length = available;
      s.begin = s.end;
      found = true;
    }
    if (found) {
      if (length == 1 && data[0] == ctrl_z) {
        s.at_end = true;
        return 1;
      }
      record = std::string_view(data, length);
      if (interrupt_signal != 0) poll_interrupt();
      return 0;
    }
    // Need more data: keep the partial record at the front, grow when it fills the buffer.
    if (s.begin > 0) {
      std::memmove(s.buffer.data(), s.buffer.data() + s.begin, available);
      s.end = available;
      s.begin = 0;
    }
    // The buffer ends in record_overread bytes that are never read into.
    if (s.buffer.size() == 0) s.buffer.resize(input_block + record_overread);
    if (std::size_t room = s.buffer.size() - record_overread; s.end == room)
      s.buffer.resize(room * 2 + record_overread);
    const long n =
        io_.read(s.fd, s.buffer.data() + s.end, s.buffer.size() - record_overread - s.end);
    // Whatever the read returned: when the writer of a pipe dies of the same signal, the end
    // of the data and the signal come together.
    if (interrupt_signal != 0) poll_interrupt();
    if (n > 0) {
      s.end += static_cast<std::size_t>(n);
    } else if (n == 0) {
      s.data_ended = true;
    } else {
      // A failing read is reported even in status-returning mode: a broken file must
      // never pass for a complete one.
      report_failure(s.unit, s.name, messages::read_error, static_cast<int>(-n));
    }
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

std::int32_t streams::read_integer(int unit) {
  std::string_view field = read_record(unit);
  field = field.substr(0, std::min<std::size_t>(field.size(), 12));
  field = field.substr(0, field.find(','));
  bool negative = false;
  bool seen = false;
  long long value = 0;
  for (char c : field) {
    if (c == blank) continue;
    if (!seen && (c == '+' || c == '-')) {
      negative = c == '-';
      seen = true;
      continue;
    }
    seen = true;
    if (c < '0' || c > '9') fail(unit, messages::conversion_error);
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) fail(unit, messages::conversion_error);
  return static_cast<std::int32_t>(value);
}

void streams::close_stream(stream& s) {
  if (window_.unit == s.unit) window_.unit = no_unit;
  if (s.own_out && !s.own_out->pending.empty()) flush(*s.own_out);
  if (s.out == stdout_.get() && !stdout_->pending.empty()) flush(*stdout_);
  if (s.owns_fd) {
    const int error = -io_.close(s.fd);
    s.owns_fd = false;
    if (error != 0 && !ending_ && s.out != nullptr)
      report_failure(s.unit, s.name, messages::write_error, error);
  }
}

void streams::disconnect_stream(int unit) {
  if (unit == units::console_input || unit == units::console_output) return;
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if ((*it)->unit == unit) {
      // The stream stays listed while it is closed: when its last write fails, the report
      // that ends the run disconnects it again and so still closes its descriptor.
      close_stream(**it);
      streams_.erase(it);
      if (const int slot = unit_slot(unit, first_indexed_unit, by_unit_.size()); slot >= 0)
        by_unit_[static_cast<std::size_t>(slot)] = nullptr;
      return;
    }
  }
}

void streams::disconnect_all() {
  while (streams_.size() > 2)
    disconnect_stream(streams_.back()->unit);
  flush_all();
}

void streams::stop_run() {
  poll_interrupt();
  disconnect_all();
  poll_interrupt();  // a signal that came while the files were written out and closed
  ending_ = true;
  io_.exit(0);
}

void streams::write_report(std::string_view text) {
  int fd = 2;
  bool own = false;
  if (const char* target = io_.getenv("DUXA0")) {
    const resolved r = resolve(target);
    const int opened = r.valid ? io_.open(r.path, O_WRONLY | O_APPEND | O_CREAT, 0666) : -1;
    if (opened >= 0) {
      fd = opened;
      own = true;
    }
  }
  // A signal while the report waits to be written (a reader that does not read) ends the
  // writing: the process then ends with the report's status.
  std::size_t done = 0;
  while (done < text.size()) {
    const long n = io_.write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
    if (done < text.size() && interrupt_arrivals != arrivals_at_end_) break;
  }
  if (own) io_.close(fd);
}

void streams::end_run(std::string report, int status) {
  ending_ = true;
  arrivals_at_end_ = interrupt_arrivals;
  // Everything written before the report is written out first. A write failure met there
  // came first in program order, so it is the report, unless a write failure is already
  // being reported.
  if (const flush_failure failed = flush_all();
      failed.error != 0 && status != messages::write_error) {
    report.clear();
    append_os_error_line(report, failed.error);
    append_failure_line(report, messages::write_error, failed.out->unit, failed.out->name);
    append_call_stack(report, 1);
    status = messages::write_error;
  }
  write_report(report);
  disconnect_all();
  io_.exit(status);
}

void streams::report_failure(int unit, std::string_view name, int message, int os_error) {
  if (ending_) io_.exit(message);
  poll_interrupt();  // an interrupt recorded before the report begins is acted on instead
  std::string report;
  if (os_error != 0) append_os_error_line(report, os_error);
  append_failure_line(report, message, unit, name);
  append_call_stack(report, 2);
  end_run(std::move(report), message);
}

void streams::fail(int unit, int message, int os_error) {
  stream* s = find(unit);
  std::string name = s ? s->name : resolve_name("duxa." + std::to_string(unit));
  report_failure(unit, name, message, os_error);
}

void streams::math_failure(std::string_view function) {
  if (ending_) io_.exit(3);
  poll_interrupt();
  std::string report = "\r\nrun-time error M6201: MATH\r\n- ";
  report += function;
  report += ": DOMAIN error\r\n";
  append_call_stack(report, 1);
  end_run(std::move(report), 3);
}

void streams::poll_interrupt() {
  const int signal_number = interrupt_signal;
  if (signal_number == 0 || ending_) return;
  std::string report = "pelvan: error (200): program aborting due to ";
  report += interrupt_event(signal_number);
  report += " event\r\n";
  end_run(std::move(report), interrupt_status(signal_number));
}

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = record_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns at once with EINTR
  for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
    sigaction(signal_number, &action, nullptr);
  // A write to a pipe whose reader has gone, or past a file-size limit, then fails with its
  // errno (EPIPE, EFBIG) and is reported as the write failure of its stream.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int pending_interrupt() {
  return interrupt_signal;
}

void set_pending_interrupt(int signal_number) {
  interrupt_signal = signal_number;
  if (signal_number != 0) interrupt_arrivals = interrupt_arrivals + 1;
}

}  // namespace ref2zem
