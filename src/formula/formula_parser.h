// The formula parser: reads the blank-separated element notation of a formula line
// ("Ca3 (P O4)2") from right to left and sums each element over the formula.
#pragma once

#include <span>

#include "textio/fixed_text.h"

namespace ref2zem {

inline constexpr int max_formula_elements = 30;
/// Groups nest up to this many levels.
inline constexpr int max_group_depth = 24;

using symbol_text = fixed_text<8>;

/// Reads formula_line and sets formula_status to the number of distinct elements (0..30)
/// or to an error code: -1 misplaced count, letter or parenthesis; -2 a character outside
/// the notation; -3 three letters in a row or a symbol not in the element table; -4 groups
/// unbalanced or nested deeper than 24; -5 a second decimal point in one count; -6 a 31st
/// distinct element. Of several faults the rightmost is reported.
///
/// On n > 0, symbols[0..n) hold the display symbols and counts[0..n) the total counts, in
/// output order; later slots, and every slot on 0 or an error, are left untouched. In every
/// case formula_line comes back left-justified and compacted (no blank before a digit or
/// '.', runs of blanks reduced to one). Keeps nothing between calls; allocates nothing.
void parse_formula(fixed_text<80>& formula_line,
                   std::span<symbol_text, max_formula_elements> symbols,
                   std::span<float, max_formula_elements> counts, int& formula_status);

/// parse_formula without changing formula_line: the same symbols, counts and status.
void parse_formula_line(const fixed_text<80>& formula_line,
                        std::span<symbol_text, max_formula_elements> symbols,
                        std::span<float, max_formula_elements> counts, int& formula_status);

namespace formula_detail {
/// The reading behind parse_formula_line for lines of the plain shapes: fields of "(", a
/// symbol, its count and ")" with theirs, one blank between fields, counts of at most seven
/// characters and two digits before a point. Returns false, with nothing written, for any
/// other line and for every line with a fault; parse_formula_line then reads it character
/// by character. On true the outputs are parse_formula_line's.
bool read_plain_formula(const fixed_text<80>& formula_line,
                        std::span<symbol_text, max_formula_elements> symbols,
                        std::span<float, max_formula_elements> counts, int& formula_status);
}  // namespace formula_detail

/// Moves the text left over its leading blanks and fills the freed tail with blanks.
void left_justify(std::span<char> text);

/// True for the digits 0 to 9 and the decimal point.
bool is_digit_or_point(char c);

}  // namespace ref2zem
