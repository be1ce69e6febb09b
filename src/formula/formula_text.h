// The normalised formula text of an entry, the element echo on the console and in the error
// log, and the notation hint for a formula whose fields are not separated by blanks.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "formula/formula_parser.h"
#include "textio/streams.h"

namespace ref2zem {

/// The most elements echoed and rendered; the element count the table line shows is capped
/// to it.
inline constexpr int max_rendered_elements = 24;

/// The formula text as the table line carries it: "- ", each element's symbol and count
/// with two decimals, " -", every run of blanks shrunk to one blank; two blanks when no
/// element is rendered.
class squeezed_formula {
 public:
  /// The longest text: the opening, 24 pairs of ten characters, the closing.
  static constexpr std::size_t longest = 2 + 10 * max_rendered_elements + 2;

  /// The parse status as the table line shows it: an element count above 24 becomes 24.
  int element_count = 0;
  std::string_view text() const { return {characters_.data(), length_}; }

 private:
  friend squeezed_formula render_formula(streams& s, const formula_elements& formula);
  std::array<char, longest> characters_;
  std::size_t length_ = 0;
};

/// After the formula has been parsed: echoes the first 24 elements on console output and
/// then in the error log (" Chemical formula::" and a line of the pairs), and returns the
/// formula text and the element count. Status -1 writes the notation hint to stream 6 and
/// the error log instead; 0 and the other codes write nothing.
squeezed_formula render_formula(streams& s, const formula_elements& formula);

/// The text as one line to stream 6, then as one line to the error log.
inline void write_message(streams& s, std::string_view text) {
  s.write_record(units::diagnostics, text);
  s.write_record(units::error_log, text);
}

}  // namespace ref2zem
