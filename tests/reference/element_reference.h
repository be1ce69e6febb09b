// Element lookups that the tests build formulas and read results with: the index of a code
// and the symbol an index shows, from the element table's own arrays.
#pragma once

#include <string_view>

#include "formula/element_table.h"
#include "textio/fixed_text.h"

namespace ref2zem::reference {

/// The table index 1..106 of a two-character upper-case code (a one-letter symbol padded
/// with a blank), or 0 when the code is not in the table. A lower-case code is never found.
int find_element(std::string_view code);

/// The display code of an element index in an 8-character field: index 16 gives
/// "Ca      ", index 15 "C       "; an index outside 1..106 gives blanks.
fixed_text<8> display_symbol(int index);

}  // namespace ref2zem::reference
