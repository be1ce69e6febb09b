// The formula parser: reads the blank-separated element notation of a formula line
// ("Ca3 (P O4)2") from right to left and sums each element over the formula.
#pragma once

#include <array>
#include <span>

#include "textio/fixed_text.h"

namespace ref2zem {

/// A formula names at most this many distinct elements.
inline constexpr int max_formula_elements = 30;
/// Groups nest up to this many levels.
inline constexpr int max_group_depth = 24;

/// What parse_formula makes of a formula line.
struct formula_elements {
  /// formula_status: the number of distinct elements (0..30), or an error code: -1
  /// misplaced count, letter or parenthesis; -2 a character outside the notation; -3 three
  /// letters in a row or a symbol not in the element table; -4 groups unbalanced or nested
  /// deeper than 24; -5 a second decimal point in one count; -6 a 31st distinct element.
  int status = 0;
  /// The table index (1..106) and the total count of each element, in output order; only
  /// the first `status` slots are set, and only when status is positive.
  std::array<int, max_formula_elements> indices;
  std::array<float, max_formula_elements> counts;

  /// The number of elements found: status, or 0 for an error.
  std::size_t size() const { return status > 0 ? static_cast<std::size_t>(status) : 0; }
};

/// Reads a formula line. The line is read as if left-justified and compacted (no blank
/// before a digit or '.', runs of blanks reduced to one): a blank between a symbol and its
/// count, or inside a count, does not count. Of several faults the rightmost is reported.
/// Keeps nothing between calls; allocates nothing.
formula_elements parse_formula(const fixed_text<80>& formula_line);

}  // namespace ref2zem
