// The record layouts of every line written after the dialogue, of the two texts composed in
// memory and of the prompts, each a constant edit_list: the data the writers of the program
// are checked against (their static_asserts here and in the writers, the walk in the
// tests). The entry id and the table line are written in driver/table_line.h, the element
// echo, the formula text and the hint lines in formula/formula_text.cpp, the prompts in
// driver/setup.h.
#pragma once

#include <array>
#include <string_view>

#include "textio/edit_list.h"

namespace ref2zem {

namespace layouts {

inline constexpr std::string_view quote = "\"";
inline constexpr std::string_view separator = "\";\"";

inline constexpr edit_item entry_number_items[] = {integer_field(7)};
/// entry_id: the entry number right-justified in 7 characters.
inline constexpr edit_list entry_number{entry_number_items};

/// One element: two characters of its symbol, a blank, the count with two decimals, a blank.
inline constexpr edit_item element_pair[] = {text_field(2), blank_skip(1), fixed_field(6, 2),
                                             blank_skip(1)};

inline constexpr edit_item element_echo_items[] = {
    literal_text(" Chemical formula::"),
    record_break(),
    repeat_group(24, element_pair),
};
/// Two records: the heading, then the pairs (values: symbol, count, symbol, count...).
inline constexpr edit_list element_echo{element_echo_items};

inline constexpr edit_item formula_text_items[] = {
    text_field(2),
    repeat_group(24, element_pair),
    text_field(2),
};
/// Values: "- ", the symbols and counts, " -". Fewer than 24 pairs leave the closing text to
/// the symbol field of the next pair, which gives the same characters.
inline constexpr edit_list formula_text{formula_text_items};

inline constexpr edit_item hint_line_items[] = {text_field()};
/// A line holding exactly its one text.
inline constexpr edit_list hint_line{hint_line_items};

// clang-format off
inline constexpr edit_item table_line_items[] = {
    literal_text(quote),
    text_field(7),            // entry_id
    literal_text(separator),
    integer_field(1),         // the constant 0
    literal_text(separator),
    fixed_field(9, 4),        // a
    literal_text(separator),
    fixed_field(9, 4),        // b
    literal_text(separator),
    fixed_field(9, 4),        // c
    literal_text(separator),
    fixed_field(7, 3),        // alpha
    literal_text(separator),
    fixed_field(7, 3),        // beta
    literal_text(separator),
    fixed_field(7, 3),        // gamma
    literal_text(separator),
    fixed_field(12, 2),       // volume
    literal_text(separator),
    blank_skip(1),
    integer_field(2),         // element count or error code
    blank_skip(1),
    literal_text(separator),
    text_field(),             // descriptor
    literal_text(separator),
    text_field(),             // formula text
    literal_text(separator),
    text_field(),             // title
    literal_text(quote),
};
// clang-format on
/// One table line: 110 characters plus the descriptor, formula and title.
inline constexpr edit_list table_line{table_line_items};

/// A dialogue prompt: the text, and no line end.
constexpr std::array<edit_item, 2> prompt(std::string_view text) {
  return {literal_text(text), no_advance()};
}

}  // namespace layouts

}  // namespace ref2zem
