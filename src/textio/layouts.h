// The record layouts of every line written after the dialogue and of the two texts composed
// in memory, each a constant edit_list, and the writes that hand them their values.
#pragma once

#include <array>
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

/// entry_id = the entry number in 7 characters, or 7 asterisks when it needs more.
void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number);

/// entry_id = the entry number in 7 characters, as edit_entry_id gives it, where entry_id
/// holds the text of entry_number - 1 (edit_entry_id's or next_entry_id's): a number from 1
/// to 9999999 is counted up in the text, any other is edited.
void next_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number);

/// One table line to stream 27. cell holds a, b, c, alpha, beta, gamma. The descriptor and
/// the title are written without their trailing blanks; formula_text at the length given
/// (squeeze_blanks), blanks included.
void write_table_line(streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell,
                      float volume, int element_count, std::string_view descriptor,
                      std::string_view formula_text, std::string_view title);

/// How many bytes of the formula text the entry loop's write_table_line may read, whatever
/// the text's length.
inline constexpr std::size_t table_formula_readable = 128;

namespace table_line_detail {

using flat_detail::put_fixed_fast;
using flat_detail::put_fixed_rounded;
using flat_detail::put_integer;
using flat_detail::scaled_rounded_pair;

// The characters of the table line besides the descriptor, formula text and title.
constexpr std::size_t table_line_fixed = 110;

// The element count of -9 to 99 between its blanks and the separator after them, as one
// 8-byte word in memory order: " 12 \";\"" and a last byte that the descriptor overwrites.
constexpr int count_low = -9;
constexpr auto count_fields = [] {
  std::array<std::uint64_t, 109> t{};
  for (int v = count_low; v <= 99; ++v) {
    const int m = v < 0 ? -v : v;
    const char text[8] = {blank,
                          m >= 10 ? static_cast<char>('0' + m / 10)
                          : v < 0 ? '-'
                                  : blank,
                          static_cast<char>('0' + m % 10),
                          blank,
                          '"',
                          ';',
                          '"',
                          blank};
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k)
      word = word << 8 | static_cast<unsigned char>(text[k]);
    t[static_cast<std::size_t>(v - count_low)] = word;
  }
  return t;
}();

// The separator in one 4-byte store: its fourth byte is where the line goes on, which is
// written after it (the line's space has slack for the last one).
inline void put_separator(char* p) {
  static_assert(layouts::separator.size() == 3);
  std::memcpy(p, "\";\"\"", 4);
}

// Copies n characters in whole moves: Head bytes in one, the rest in 32-byte moves, the
// last of them ending at n. from[0, max(n, Head)) may be read and to[0, max(n, Head))
// written.
template <std::size_t Head>
inline void copy_padded(char* to, const char* from, std::size_t n) {
  static_assert(Head >= 32);
  std::memcpy(to, from, Head);
  std::size_t i = Head;
  for (; i + 32 <= n; i += 32)
    std::memcpy(to + i, from + i, 32);
  if (i < n) std::memcpy(to + n - 32, from + n - 32, 32);
}

// The longest first move of the texts' copies: the table line's space has that much room
// past its bound.
constexpr std::size_t longest_head = 256;

// The copies for the entry loop's texts, whose first moves cover their usual lengths.
struct padded_copies {
  static constexpr std::size_t room = longest_head;
  static void descriptor(char* to, const char* from, std::size_t n) {
    copy_padded<fixed_text<32>::capacity>(to, from, n);
  }
  static void formula(char* to, const char* from, std::size_t n) {
    copy_padded<table_formula_readable>(to, from, n);
  }
  static void title(char* to, const char* from, std::size_t n) {
    static_assert(longest_head <= record_text<2000>::capacity);
    copy_padded<longest_head>(to, from, n);
  }
};
static_assert(fixed_text<32>::capacity <= longest_head && table_formula_readable <= longest_head);

// The line is built in place in the table's pending output, field after field, each at
// the position the layout gives it. The descriptor and the title come without their
// trailing blanks.
template <class Copies>
[[gnu::always_inline]] inline void build_table_line(streams& s, const fixed_text<7>& entry_id,
                                                    std::span<const float, 6> cell, float volume,
                                                    int element_count, std::string_view descriptor,
                                                    std::string_view formula_text,
                                                    std::string_view title) {
  const std::size_t bound =
      table_line_fixed + descriptor.size() + formula_text.size() + title.size();
  char* const line = s.begin_record(units::table, bound + Copies::room);
  char* p = line;
  p[0] = '"';
  std::memcpy(p + 1, entry_id.data(), 7);
  std::memcpy(p + 8, "\";\"0\";\"", 7);
  p += 15;
  // The cell values two at a time: a and b, c and alpha, beta and gamma.
  const float* const values = cell.data();
  const auto [a, b] = scaled_rounded_pair<4, 4>(values);
  put_fixed_rounded<9, 4, 4>(p, a, values);
  put_separator(p + 9);
  put_fixed_rounded<9, 4, 4>(p + 12, b, values + 1);
  put_separator(p + 21);
  const auto [c, alpha] = scaled_rounded_pair<4, 3>(values + 2);
  put_fixed_rounded<9, 4, 4>(p + 24, c, values + 2);
  put_separator(p + 33);
  put_fixed_rounded<7, 3, 3>(p + 36, alpha, values + 3);
  put_separator(p + 43);
  const auto [beta, gamma] = scaled_rounded_pair<3, 3>(values + 4);
  put_fixed_rounded<7, 3, 3>(p + 46, beta, values + 4);
  put_separator(p + 53);
  put_fixed_rounded<7, 3, 3>(p + 56, gamma, values + 5);
  put_separator(p + 63);
  put_fixed_fast<12, 2, 6>(p + 66, volume);
  put_separator(p + 78);
  p += 81;
  if (element_count >= count_low && element_count <= 99) {
    const std::uint64_t field = count_fields[static_cast<std::size_t>(element_count - count_low)];
    std::memcpy(p, &field, sizeof field);
  } else {
    p[0] = blank;
    put_integer(p + 1, 2, element_count);
    p[3] = blank;
    put_separator(p + 4);
  }
  p += 7;
  Copies::descriptor(p, descriptor.data(), descriptor.size());
  p += descriptor.size();
  put_separator(p);
  p += 3;
  Copies::formula(p, formula_text.data(), formula_text.size());
  p += formula_text.size();
  put_separator(p);
  p += 3;
  Copies::title(p, title.data(), title.size());
  p += title.size();
  p[0] = '"';
  s.end_record(static_cast<std::size_t>(p + 1 - line));
}

}  // namespace table_line_detail

/// write_table_line for the texts as the entry loop keeps them, read in whole moves past
/// their ends: the descriptor without its trailing blanks, the formula text's first
/// formula_length characters of formula_text, of which max(formula_length,
/// table_formula_readable) may be read, and the title's first title_length characters, its
/// length without trailing blanks. Inline, so that the entry loop builds the line with its
/// values where they are, without a call.
[[gnu::always_inline]] inline void write_table_line(
    streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell, float volume,
    int element_count, const fixed_text<32>& descriptor, const char* formula_text,
    std::size_t formula_length, const record_text<2000>& title, std::size_t title_length) {
  table_line_detail::build_table_line<table_line_detail::padded_copies>(
      s, entry_id, cell, volume, element_count, descriptor.trimmed(),
      {formula_text, formula_length}, {title.data(), title_length});
}

}  // namespace ref2zem
