// The connected streams: the names their files go by, the opening of a file with the access
// its stream needs, the default files of first use, and the lookup by unit. Nothing here
// reports: a failed open is returned with its errno, for the caller to report.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textio/io_system.h"
#include "textio/record_reader.h"
#include "textio/record_writer.h"

namespace ref2zem {

namespace units {
inline constexpr int console_input = -4;   // "CONIN$", standard input
inline constexpr int console_output = -1;  // "CONOUT$", standard output
inline constexpr int diagnostics = 6;      // standard output unless DUXA6 names a file
inline constexpr int reference = 25;       // the reference file, read
inline constexpr int error_log = 26;       // written
inline constexpr int table = 27;           // written
}  // namespace units

/// A name as the stream layer opens it and shows it in reports.
struct resolved_name {
  std::string path;
  bool valid = true;  // false when the name holds a zero byte
};

/// How a connection went: the stream, or nullptr and the errno of the failure with the
/// path that failed.
struct connection {
  stream* s = nullptr;
  int error = 0;
  std::string path;
};

class connections {
 public:
  /// Console input and console output are connected from the start; output_block is the
  /// block size of every pending output.
  connections(io_system& io, std::size_t output_block);
  connections(const connections&) = delete;
  connections& operator=(const connections&) = delete;

  /// The name cut at 256 bytes, its blanks and trailing zero bytes trimmed, made absolute
  /// against the current folder (a relative name stays relative when the folder cannot be
  /// named) and folded textually.
  resolved_name resolve(std::string_view name) const;
  /// Whether the file system holds a file or folder of that (resolved) name.
  bool name_exists(std::string_view name) const;

  /// The connected stream of the unit, or nullptr.
  stream* find(int unit) const {
    if (const int slot = unit_slot(unit); slot >= 0)
      return by_unit_[static_cast<std::size_t>(slot)];
    return find_unindexed(unit);
  }
  /// The same for the units of the lookup by unit (-4 to 27); nullptr for any other.
  stream* find_indexed(int unit) const {
    const int slot = unit_slot(unit);
    return slot >= 0 ? by_unit_[static_cast<std::size_t>(slot)] : nullptr;
  }

  /// Opens the file for the unit: status "old" when must_exist, else "unknown"; a FIFO,
  /// device or socket with only the access the stream uses (read when for_read).
  connection open(int unit, const resolved_name& target, bool must_exist, bool for_read);
  /// First use: the file a DUXA<n> variable names, a standard stream (5, 6, 0) or duxa.<n>;
  /// a file must exist when for_read.
  connection connect_default(int unit, bool for_read);

  /// The descriptor that reports go to: the file DUXA0 names, opened for appending (created
  /// if missing), or standard error (2) when DUXA0 is not set or the file cannot be opened.
  /// The caller closes a descriptor other than 2.
  int open_report_output();

  /// Takes the stream of the unit out of the list and the lookup (after it was closed).
  void remove(int unit);
  /// The connected streams, console input and output first, then in connection order.
  const std::vector<std::unique_ptr<stream>>& all() const { return streams_; }
  /// The pending output of standard output: console output's, and stream 6's by default.
  output_buffer& standard_output() { return *stdout_; }

 private:
  static constexpr int first_indexed_unit = -4;
  static constexpr std::size_t indexed_units = 32;
  static int unit_slot(int unit) {
    const int slot = unit - first_indexed_unit;
    return slot >= 0 && slot < static_cast<int>(indexed_units) ? slot : -1;
  }
  stream* find_unindexed(int unit) const;
  stream* add(std::unique_ptr<stream> s);

  io_system& io_;
  std::size_t output_block_;
  std::unique_ptr<output_buffer> stdout_;
  std::vector<std::unique_ptr<stream>> streams_;
  // The connected streams of units -4 to 27 by unit, so that the reads and writes of every
  // entry find theirs without a search; other units are looked up in streams_.
  std::array<stream*, indexed_units> by_unit_{};
};

}  // namespace ref2zem
