#include "textio/layouts.h"

#include <array>
#include <iterator>

#include "textio/flat_edit.h"
#include "textio/streams.h"

namespace ref2zem {

using namespace flat_detail;

namespace {
static_assert(is_flat(layouts::entry_number) && value_field_count(layouts::entry_number) == 1);
static_assert(is_flat(layouts::table_line) && value_field_count(layouts::table_line) == 13);

constexpr bool same_item(const edit_item& a, const edit_item& b) {
  return a.kind == b.kind && a.plain == b.plain && a.width == b.width && a.decimals == b.decimals &&
         a.text == b.text;
}

// The table line as write_table_line lays it out, field by field.
// clang-format off
constexpr edit_item table_line_as_written[] = {
    literal_text("\""), text_field(7), literal_text("\";\""), integer_field(1),
    literal_text("\";\""), fixed_field(9, 4), literal_text("\";\""), fixed_field(9, 4),
    literal_text("\";\""), fixed_field(9, 4), literal_text("\";\""), fixed_field(7, 3),
    literal_text("\";\""), fixed_field(7, 3), literal_text("\";\""), fixed_field(7, 3),
    literal_text("\";\""), fixed_field(12, 2), literal_text("\";\""), blank_skip(1),
    integer_field(2), blank_skip(1), literal_text("\";\""), text_field(),
    literal_text("\";\""), text_field(), literal_text("\";\""), text_field(),
    literal_text("\""),
};
// clang-format on

constexpr bool table_line_is_as_written() {
  if (std::size(layouts::table_line_items) != std::size(table_line_as_written)) return false;
  for (std::size_t i = 0; i < std::size(table_line_as_written); ++i)
    if (!same_item(layouts::table_line_items[i], table_line_as_written[i])) return false;
  return true;
}
static_assert(table_line_is_as_written(), "write_table_line writes the table line item by item");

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

std::string_view without_trailing_blanks(std::string_view text) {
  if (text.empty() || text.back() != blank) return text;  // as the driver passes them
  return text.substr(0, static_cast<std::size_t>(trimmed_length(text)));
}
}  // namespace

void write_prompt(streams& s, std::string_view prompt) {
  const auto items = layouts::prompt(prompt);
  edited_write(s, units::console_output, items, {});
}

void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  if (entry_number >= 0 && entry_number < 10000000) {
    // The first digit, then three pairs, each pair from the table for whether a digit
    // stands before it.
    const auto n = static_cast<std::uint32_t>(entry_number);
    const std::uint32_t first = n / 1000000;
    const std::uint32_t second = n / 10000 % 100;
    const std::uint32_t third = n / 100 % 100;
    const std::uint32_t last = n % 100;
    char text[7];
    text[0] = first != 0 ? static_cast<char>('0' + first) : blank;
    std::memcpy(text + 1, (first != 0 ? digit_pairs : lead_pairs.data()) + 2 * second, 2);
    std::memcpy(text + 3, ((first | second) != 0 ? digit_pairs : lead_pairs.data()) + 2 * third, 2);
    std::memcpy(text + 5,
                ((first | second | third) != 0 ? digit_pairs : last_pairs.data()) + 2 * last, 2);
    entry_id.assign({text, sizeof text});
    return;
  }
  const edit_value values[] = {edit_value::integer(entry_number)};
  char text[16];  // room for the widest short copy, so no bound check is needed
  const std::size_t n = flat_write<layouts::entry_number_items>(text, sizeof text, values);
  entry_id.assign({text, n == record_too_long ? 0 : n});
}

void next_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  if (entry_number >= 1 && entry_number <= 9999999) {
    // The text of a number from 0 to 9999998 plus one: the trailing nines become zeros and
    // the digit before them, or the blank before them, counts up. Not every digit is a 9.
    char* t = entry_id.data();
    std::size_t i = 6;
    while (t[i] == '9')
      t[i--] = '0';
    t[i] = t[i] == blank ? '1' : static_cast<char>(t[i] + 1);
    return;
  }
  edit_entry_id(entry_id, entry_number);
}

namespace {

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

// The exact copies, for texts that may not be read past their ends.
struct exact_copies {
  static constexpr std::size_t room = 0;
  static void descriptor(char* to, const char* from, std::size_t n) { copy_forward(to, from, n); }
  static void formula(char* to, const char* from, std::size_t n) { copy_forward(to, from, n); }
  static void title(char* to, const char* from, std::size_t n) { copy_forward(to, from, n); }
};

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
    static_assert(longest_head <= fixed_text<2000>::capacity);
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
  put_fixed_fast<9, 4, 4>(p, cell[0]);
  put_separator(p + 9);
  put_fixed_fast<9, 4, 4>(p + 12, cell[1]);
  put_separator(p + 21);
  put_fixed_fast<9, 4, 4>(p + 24, cell[2]);
  put_separator(p + 33);
  put_fixed_fast<7, 3, 3>(p + 36, cell[3]);
  put_separator(p + 43);
  put_fixed_fast<7, 3, 3>(p + 46, cell[4]);
  put_separator(p + 53);
  put_fixed_fast<7, 3, 3>(p + 56, cell[5]);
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

}  // namespace

void write_table_line(streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell,
                      float volume, int element_count, std::string_view descriptor,
                      std::string_view formula_text, std::string_view title) {
  build_table_line<exact_copies>(s, entry_id, cell, volume, element_count,
                                 without_trailing_blanks(descriptor), formula_text,
                                 without_trailing_blanks(title));
}

void write_table_line(streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell,
                      float volume, int element_count, const fixed_text<32>& descriptor,
                      const char* formula_text, std::size_t formula_length,
                      const fixed_text<2000>& title, std::size_t title_length) {
  build_table_line<padded_copies>(s, entry_id, cell, volume, element_count, descriptor.trimmed(),
                                  {formula_text, formula_length},
                                  title.view().substr(0, title_length));
}

}  // namespace ref2zem
