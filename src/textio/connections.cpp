/*
 * Keeps the list of connected streams and decides which descriptor and output buffer each unit
 * gets. Names pass through resolve, which yields one absolute, folded path, and open turns that
 * path into a descriptor wrapped in a stream; connect_default picks the name or standard
 * descriptor for a unit that has not been opened explicitly. New streams enter through add and
 * leave through remove, which keep the owning list and the by-unit table in step. Units -1 and 6
 * can share the one standard output buffer, which belongs to the class and not to a stream.
 */
#include "textio/connections.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "textio/fixed_text.h"

namespace ref2zem {

namespace {

bool is_permission_error(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// Folds ".", ".." and repeated or trailing slashes of a path, textually. An absolute path
// stays absolute (".." above the root is the root); a relative one stays relative, and a
// ".." that has nothing before it to fold is kept.
std::string normalise_path(std::string_view path) {
  // For example "/a/./b//../c" collects a and b, drops b at the "..", adds c and gives "/a/c",
  // while the relative "../../x" comes back unchanged.
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  // The test includes the end, so an empty path or one ending in a slash makes one more pass with
  // an empty part, which is skipped.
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

}  // namespace

connections::connections(io_system& io, std::size_t output_block)
    : io_(io), output_block_(output_block) {
  // The buffer must exist before the console output stream below takes a pointer to it.
  stdout_ = std::make_unique<output_buffer>(1, units::console_output, "CONOUT$", output_block_);
  stdout_->immediate = io_.is_terminal(1);
  auto input = std::make_unique<stream>();
  input->unit = units::console_input;
  input->name = "CONIN$";
  input->fd = 0;
  add(std::move(input));
  auto output = std::make_unique<stream>();
  output->unit = units::console_output;
  output->name = "CONOUT$";
  output->fd = 1;
  output->out = stdout_.get();
  add(std::move(output));
}

stream* connections::find_unindexed(int unit) const {
  for (auto& s : streams_)
    if (s->unit == unit) return s.get();
  return nullptr;
}

stream* connections::add(std::unique_ptr<stream> s) {
  // The pointer is taken before the move and stays good while the list grows, because the list
  // moves only the owning pointers.
  stream* added = s.get();
  if (const int slot = unit_slot(s->unit); slot >= 0)
    by_unit_[static_cast<std::size_t>(slot)] = added;
  streams_.push_back(std::move(s));
  return added;
}

void connections::remove(int unit) {
  const auto it = std::find_if(streams_.begin(), streams_.end(),
                               [&](const auto& s) { return s->unit == unit; });
  if (it == streams_.end()) return;
  // Erasing destroys the stream, so its table slot must be cleared as well, or find would return a
  // dangling pointer.
  streams_.erase(it);
  if (const int slot = unit_slot(unit); slot >= 0)
    by_unit_[static_cast<std::size_t>(slot)] = nullptr;
}

resolved_name connections::resolve(std::string_view name) const {
  resolved_name result;
  // The cut comes before the trimming, so leading blanks count towards the 256 bytes.
  name = name.substr(0, std::min<std::size_t>(name.size(), 256));
  const auto first = name.find_first_not_of(blank);
  name = first == std::string_view::npos ? std::string_view() : name.substr(first);
  while (!name.empty() && (name.back() == blank || name.back() == '\0'))
    name.remove_suffix(1);
  // Trailing zero bytes are gone by now, so one found here has other characters after it. The part
  // before it is still resolved, which gives a failed open a path to report.
  const auto zero = name.find('\0');
  if (zero != std::string_view::npos) {
    result.valid = false;
    name = name.substr(0, zero);
  }
  std::string path(name);
  // A current folder that cannot be named (it was removed) leaves a relative name relative:
  // it is opened as the system opens it there, never anywhere else.
  if (path.empty() || path[0] != '/') {
    // A blank name becomes the current folder itself, since the slash added here is folded away
    // again.
    if (const std::string folder = io_.current_folder(); !folder.empty())
      path = folder + "/" + path;
  }
  result.path = normalise_path(path);
  return result;
}

bool connections::name_exists(std::string_view name) const {
  const resolved_name r = resolve(name);
  return r.valid && io_.kind_of(r.path) != file_kind::missing;
}

connection connections::open(int unit, const resolved_name& target, bool must_exist,
                             bool for_read) {
  // A zero byte inside the name: the name the system would reject as invalid.
  if (!target.valid) return {nullptr, EINVAL, target.path};
  const int create = must_exist ? 0 : O_CREAT;
  // Asked before opening, because the open may create the file; a missing name takes the
  // regular-file branch.
  const file_kind kind = io_.kind_of(target.path);
  int fd;
  bool writable = true;
  if (kind == file_kind::other) {
    // A FIFO, device or socket gets only the access its stream uses.
    writable = !for_read;
    fd = io_.open(target.path, for_read ? O_RDONLY : O_WRONLY, 0666);
  } else {
    fd = io_.open(target.path, O_RDWR | create, 0666);
    // A file that refuses writing is tried once more for reading only, whatever for_read says;
    // other errors are returned at once. io_.open hands back a negated errno, hence the sign
    // changes.
    if (fd < 0 && is_permission_error(-fd)) {
      writable = false;
      fd = io_.open(target.path, O_RDONLY | create, 0666);
    }
  }
  if (fd < 0) return {nullptr, -fd, target.path};
  auto s = std::make_unique<stream>();
  s->unit = unit;
  s->name = target.path;
  s->fd = fd;
  s->owns_fd = true;
  s->cut_pending = writable && kind != file_kind::other;
  s->own_out = std::make_unique<output_buffer>(fd, unit, target.path, output_block_);
  s->own_out->regular = kind != file_kind::other;
  s->out = s->own_out.get();
  return {add(std::move(s)), 0, {}};
}

int connections::open_report_output() {
  const char* target = io_.getenv("DUXA0");
  if (target == nullptr) return 2;
  const resolved_name r = resolve(target);
  // An invalid name gives -1 without an attempt to open it, and so ends at descriptor 2 like a
  // failed open.
  const int fd = r.valid ? io_.open(r.path, O_WRONLY | O_APPEND | O_CREAT, 0666) : -1;
  return fd >= 0 ? fd : 2;
}

connection connections::connect_default(int unit, bool for_read) {
  const std::string variable = "DUXA" + std::to_string(unit);
  // The variable wins even over the standard streams: with DUXA6 set, unit 6 gets its own file and
  // buffer. for_read is passed twice, first as must_exist, so only a unit opened for writing may
  // create its file.
  if (const char* value = io_.getenv(variable.c_str()))
    return open(unit, resolve(value), for_read, for_read);
  if (unit == 5 || unit == 6 || unit == 0) {
    auto s = std::make_unique<stream>();
    s->unit = unit;
    s->fd = unit == 5 ? 0 : unit == 6 ? 1 : 2;
    s->name = unit == 5 ? "CONIN$" : "CONOUT$";
    if (unit == 6) {
      // Borrowing the console output buffer keeps the text of units 6 and -1 in the order written;
      // two buffers on descriptor 1 could interleave it differently.
      s->out = stdout_.get();
    } else if (unit == 0) {
      s->own_out = std::make_unique<output_buffer>(2, 0, s->name, output_block_);
      s->own_out->immediate = true;
      s->out = s->own_out.get();
    }
    return {add(std::move(s)), 0, {}};
  }
  return open(unit, resolve("duxa." + std::to_string(unit)), for_read, for_read);
}

}  // namespace ref2zem
