#include "textio/layouts.h"

#include <array>
#include <iterator>

#include "textio/flat_edit.h"
#include "textio/streams.h"

namespace ref2zem {

using namespace flat_detail;
using namespace table_line_detail;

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

// The exact copies, for texts that may not be read past their ends.
struct exact_copies {
  static constexpr std::size_t room = 0;
  static void descriptor(char* to, const char* from, std::size_t n) { copy_forward(to, from, n); }
  static void formula(char* to, const char* from, std::size_t n) { copy_forward(to, from, n); }
  static void title(char* to, const char* from, std::size_t n) { copy_forward(to, from, n); }
};

}  // namespace

void write_table_line(streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell,
                      float volume, int element_count, std::string_view descriptor,
                      std::string_view formula_text, std::string_view title) {
  build_table_line<exact_copies>(s, entry_id, cell, volume, element_count,
                                 without_trailing_blanks(descriptor), formula_text,
                                 without_trailing_blanks(title));
}

}  // namespace ref2zem
