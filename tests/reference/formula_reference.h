// The formula stage as stated step by step, for the tests to check the program's one-pass
// forms against: the parse that left-justifies and compacts its line in place, reads it a
// character at a time and hands back display symbols, the rendering of the echo and of the
// blank-padded formula text by the walk of their layouts, and the squeeze of that text position by
// position.
#pragma once

#include <span>

#include "formula/formula_parser.h"
#include "textio/fixed_text.h"

namespace ref2zem {
class streams;
}

namespace ref2zem::reference {

using symbol_text = fixed_text<8>;

/// True for the eleven characters of "0123456789.".
bool is_digit_or_point(char c);

/// Moves the text left over its leading blanks, one character at a time, and fills the
/// freed tail with blanks.
void left_justify(std::span<char> text);

/// Drops every blank that is the last character of the line or stands before a blank, a
/// digit or a decimal point; the kept characters close up and blanks fill the tail.
void compact_blanks(fixed_text<80>& formula_line);

/// Reads a left-justified, compacted formula line (as compact_blanks leaves it) one
/// character at a time from its right end, each character by the notation's rules, and
/// orders the elements found by a stable sort on their output places: the statuses, indices
/// and counts parse_formula gives for the line as it stands.
formula_elements read_compacted_formula(const fixed_text<80>& compacted_line);

/// Left-justifies and compacts formula_line, reads it with read_compacted_formula and sets
/// formula_status; on n > 0 symbols[0, n) receive the display symbols and counts[0, n) the
/// counts in output order, and the later slots, like every slot on 0 or an error, are left
/// untouched.
void parse_formula_in_place(fixed_text<80>& formula_line,
                            std::span<symbol_text, max_formula_elements> symbols,
                            std::span<float, max_formula_elements> counts, int& formula_status);

/// Caps a positive formula_status at 24, writes the element echo by the walk of its layout
/// to console output and then to the error log, and formula_text as "- ", the pairs and
/// " -" followed by blanks; status -1 writes the three hint lines by write_message; any
/// other status writes nothing. formula_text is blank unless pairs were rendered.
void render_formula(streams& s, int& formula_status, std::span<const symbol_text> symbols,
                    std::span<const float> counts, fixed_text<255>& formula_text);

/// Shrinks every run of blanks inside formula_text to one blank (the last two characters of
/// its content kept as they are) and returns the length the table line carries.
int squeeze_blanks(fixed_text<255>& formula_text);

}  // namespace ref2zem::reference
