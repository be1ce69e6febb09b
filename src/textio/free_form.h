// Free-form reading of real values from the records of a stream, as the six cell values of
// an entry are written: any spacing, spread over any number of lines.
//
// What a read accepts, item by item:
//  - Separators: blanks, tabs and line ends; a comma with blanks around it is one separator.
//    Empty and blank lines are skipped.
//  - A comma at the start of the read (even after blank lines), or a comma following another
//    comma, is a null value: the item keeps its value. A comma after a value only separates.
//  - A slash ends the read; the items not yet filled keep their values.
//  - r*c gives r copies of the value c, r* gives r null values (r digits only; 0* is a syntax
//    error; copies beyond the sixth item are dropped). A token starting with '*' is a
//    syntax error.
//  - T, t, F, f, .T, .t, .F, .f start a truth value: -1.0 for T, 0.0 for F; the rest of the
//    token is skipped.
//  - A quote or apostrophe starts a text, which is a conversion error for a real item.
//  - A parenthesised pair "(a, b)": '(' then a number, a comma, a second number and ')',
//    with blanks, tabs and line ends allowed around each part. Both numbers must pass the
//    number rules; the first is the value, the second is dropped. The token must end right
//    after ')'. Anything else inside (a null, a truth value, a text, a slash, a repeat
//    count) is a syntax error; the end of the file inside it is the end-of-file failure.
//  - Anything else is a number: digits, signs, at most one point and at most one exponent
//    letter (E, D or Q in either case, not first); any other character is a syntax error.
//    Its form is [sign] digits [. digits] [exponent], the exponent being a letter and an
//    optionally signed integer, or a sign and an integer right after the digits (1.5-3).
//    Missing exponent digits mean exponent 0; no digit before the exponent gives 0.0;
//    anything left over is a conversion error, as is a magnitude beyond the largest single.
//    The value is the correctly rounded double, then rounded to single.
// After the read the rest of the record holding the last item (or the slash) is skipped.
#pragma once

#include <array>
#include <string_view>

namespace ref2zem {

class streams;

/// out_of_memory: a token too long for the memory its conversion needs.
enum class number_status { ok, syntax_error, conversion_error, out_of_memory };

struct number_result {
  float value;
  number_status status;
};

/// Converts one number token: the character check first (syntax_error), then the form and
/// the range (conversion_error).
number_result convert_number(std::string_view token);

/// Reads one list of up to six values from the unit's records into values, replacing the
/// items the list gives, in order; null values, and the items after a slash, keep what
/// values holds (the previous list's). Every failure ends the run with its report: 59 for a
/// syntax error, 64 for a conversion error, 24 for the end of the file before the list is
/// complete. The values are read in place, not returned: a copy of the list, made of single
/// stores, read back whole would wait for every store.
void read_cell_values(streams& s, int unit, std::array<float, 6>& values);

}  // namespace ref2zem
