// The normalised formula text of an entry, the element echo on the console and in the error
// log, and the notation hint for a formula whose fields are not separated by blanks.
#pragma once

#include <span>
#include <string_view>

#include "textio/fixed_text.h"
#include "textio/layouts.h"

namespace ref2zem {

class streams;

/// The most elements echoed and rendered; the element count is capped to it.
inline constexpr int max_rendered_elements = 24;

/// After the formula has been parsed: caps a positive formula_status at 24, echoes the
/// elements (symbols and counts in output order) on console output and then in the error
/// log, and renders formula_text as "- ", the pairs and " -". Status -1 writes the hint
/// lines instead; 0 and the other codes write nothing. formula_text is blank unless pairs
/// were rendered.
void render_formula(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                    std::span<const float> counts, fixed_text<255>& formula_text);

/// render_formula followed by squeeze_blanks, in one pass over the rendered text: the same
/// echo, status and formula_text, and squeeze_blanks' result.
int render_squeezed_formula(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                            std::span<const float> counts, fixed_text<255>& formula_text);

/// The bytes render_squeezed_text may write at its squeezed pointer; the table line may read
/// them all.
inline constexpr std::size_t squeezed_text_room = 256 + 16;
static_assert(squeezed_text_room >= table_formula_readable);

/// render_squeezed_formula with the squeezed text into a plain buffer of squeezed_text_room
/// bytes: squeezed[0, returned length) receives the characters that formula_text's first
/// returned length characters would hold; the bytes after them are left undefined.
int render_squeezed_text(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                         std::span<const float> counts, char* squeezed);

/// Shrinks every run of blanks inside formula_text to one blank and returns the length the
/// table line carries: the squeezed text and its closing two characters (2 for a blank text).
int squeeze_blanks(fixed_text<255>& formula_text);

/// The text as one line to stream 6, then as one line to the error log.
void write_message(streams& s, std::string_view text);

}  // namespace ref2zem
