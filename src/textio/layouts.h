// The record layouts of every line written after the dialogue and of the two texts composed
// in memory, each a constant edit_list, and the writes that hand them their values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/edit_list.h"
#include "textio/fixed_text.h"
#include "textio/flat_edit.h"
#include "textio/streams.h"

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

/// Writes the prompt to console output without a line end.
void write_prompt(streams& s, std::string_view prompt);

/// entry_id = the entry number right-justified in 7 characters, or 7 asterisks when it needs
/// more. Edited in place: returned by value, the text is stored in two parts and read back
/// whole at once, which waits for both stores; that took 2.8% of the profile samples of a
/// real-shaped conversion of 1,000,000 entries instead of 1.3%. Inline: converting 100,000
/// real-shaped entries takes 195.7 M instructions against 196.7 M with it called (synthetic
/// ones: 319.6 M against 320.4 M).
inline void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  flat_write<layouts::entry_number_items>(entry_id.data(), entry_id.capacity, entry_number);
}

/// One table line to stream 27. cell holds a, b, c, alpha, beta, gamma. The descriptor, the
/// formula text and the title are written exactly as given (the callers pass the descriptor
/// and the title at their trimmed lengths). Inline into the entry loop: converting 100,000
/// real-shaped entries takes 191.9 M instructions against 195.7 M with it called (synthetic
/// ones: 314.6 M against 319.6 M).
inline void write_table_line(streams& s, const fixed_text<7>& entry_id,
                             std::span<const float, 6> cell, float volume, int element_count,
                             std::string_view descriptor, std::string_view formula_text,
                             std::string_view title) {
  const std::string_view id = entry_id.view();
  const std::int32_t zero = 0;
  const std::int32_t count = element_count;
  const std::size_t bound = flat_record_bound<layouts::table_line_items>(
      id, zero, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], volume, count, descriptor,
      formula_text, title);
  char* const line = s.begin_record(units::table, bound);
  s.end_record(flat_write<layouts::table_line_items>(line, bound, id, zero, cell[0], cell[1],
                                                     cell[2], cell[3], cell[4], cell[5], volume,
                                                     count, descriptor, formula_text, title));
}

}  // namespace ref2zem
